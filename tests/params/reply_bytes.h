#pragma once
// Controller replies for the parameter tests, with their CRC appended high byte first.

#include "crc.h"

#include <QByteArray>

#include <vector>

inline QByteArray withCrc(QByteArray body) {
    const std::vector<std::uint8_t> b(body.begin(), body.end());
    const qmx::Crc c = qmx::crcOf(b);
    body.append(static_cast<char>(c.hi));
    body.append(static_cast<char>(c.lo));
    return body;
}

// Function 1 reply: priority code, AC index, generator contact.
inline QByteArray optionsReply(quint8 priority, quint8 acIndex, quint8 gen) {
    QByteArray b = QByteArray::fromHex("01010000");
    b.append(char(priority)).append(char(acIndex)).append(char(gen));
    return withCrc(b);
}

struct ParamsBody {
    quint8 abnormal1 = 5, abnormal2 = 5, stopDelay = 60;
    quint16 overVolt = 264, belowVolt = 172, switchDelay = 1, overClose = 0, missPhase = 0;
};

// Function 3 reply with the given fields.
inline QByteArray paramsReply(const ParamsBody &p) {
    QByteArray b = QByteArray::fromHex("01030000");
    b.append(char(p.abnormal1)).append(char(p.abnormal2)).append(char(p.stopDelay));
    for (quint16 v : {p.overVolt, p.belowVolt, p.switchDelay, p.overClose, p.missPhase})
        b.append(char(v >> 8)).append(char(v & 0xFF));
    return withCrc(b);
}

// The same reply with another address and function byte, closed by a correct CRC: a well-formed
// answer to some other request.
inline QByteArray asAnswerOf(const QByteArray &reply, quint8 address, quint8 function) {
    QByteArray b = reply.left(reply.size() - 2);
    b[0] = char(address);
    b[1] = char(function);
    return withCrc(b);
}

inline std::vector<std::uint8_t> bytesOf(const QByteArray &b) {
    return {b.begin(), b.end()};
}
