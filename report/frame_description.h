#pragma once
// What one frame on the line means, for the bus monitor and its export: the request's function,
// item and value; a reply's fields by name, decoded by the link's own decoders (a reply the link
// would not take shows no fields); the CRC as received and as computed; an echo's differences
// byte by byte; the round trip; and what became of the bytes. Pure: no widgets, no state.

#include "language.h"
#include "link.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx {

struct NamedValue {
    QString name;
    QString value;
    bool operator==(const NamedValue &) const = default;
};

struct FrameDescription {
    bool sent = false;
    // The function of the request; for received bytes, of the request they answer.
    std::optional<std::uint8_t> function;
    QString functionName;
    // The request's item and value, or the reply's fields by name.
    std::vector<NamedValue> fields;
    QString note; // a reply to another request, or a field where decoding stopped
    // The CRC, both high byte first: the frame's last two bytes, and the CRC of the bytes before.
    std::optional<quint16> crcReceived;
    std::optional<quint16> crcComputed;
    bool crcModbusOrder = false; // the received bytes are the computed ones, low byte first
    QStringList echoDifferences; // an echo that is not the frame sent, byte by byte
    std::optional<qint64> roundTripMs;
    std::optional<RxFate> fate; // received bytes only

    // The text of each column of the bus monitor, in the language asked.
    QString direction;
    QString hex;     // "01 0A 00 00 DA 21"
    QString meaning; // note, fields and echo differences in one line
    QString crc;     // "DA 21 / DA 21", with the Modbus remark when so
    QString outcome; // what became of received bytes
};

FrameDescription describeFrame(const WireEvent &event, Language l);

// What became of received bytes, in words: the bus monitor's, the export's and the trace's.
QString outcomeText(RxFate fate, Language l);

// The name of a function code ("read 1# voltages"), also for codes the tool does not send.
QString functionName(std::uint8_t code, Language l);

} // namespace qmx
