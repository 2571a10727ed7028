#include "controller_model.h"

#include "byte_view.h"

#include "crc.h"
#include "frame.h"

#include <algorithm>
#include <span>

namespace qmx::sim {

namespace {

bool crcHolds(const QByteArray &frame) {
    const auto bytes = byteSpan(frame);
    const Crc c = crcOf(bytes.first(bytes.size() - 2));
    return c.hi == bytes[bytes.size() - 2] && c.lo == bytes[bytes.size() - 1];
}

void putWord(QByteArray &b, std::uint16_t v) {
    b.append(static_cast<char>(v >> 8));
    b.append(static_cast<char>(v & 0xFF));
}

std::uint8_t u8(const QByteArray &b, int i) {
    return static_cast<std::uint8_t>(b.at(i));
}

constexpr std::uint8_t CloseOnto1 = 0, CloseOnto2 = 1, Automatic = 3, Manual = 4;

} // namespace

QByteArray withCrc(QByteArray body) {
    const Crc c = crcOf(byteSpan(body));
    body.append(static_cast<char>(c.hi));
    body.append(static_cast<char>(c.lo));
    return body;
}

ControllerModel::ControllerModel(std::uint32_t seed) : m_random(seed) {
    m_clock.start();
    m_volts[0] = {226, 224, 228, 225};
    m_volts[1] = {222, 223, 221, 222};
    restoreFactoryItems();
}

void ControllerModel::restoreFactoryItems() {
    m_items.fill(0);
    m_items[1] = 3;  // priority: source I main
    m_items[2] = 1;  // AC system: 3 phase, 4 wire
    m_items[3] = 1;  // generator contact: normally closed
    m_items[6] = 5;  // source I abnormal delay
    m_items[7] = 5;  // source II abnormal delay
    m_items[8] = 60; // generator stop delay
    m_items[9] = 264;
    m_items[10] = 172;
    for (int i = FirstCorrectionItem; i < FirstCorrectionItem + 6; ++i)
        m_items[i] = 220;
    m_items[17] = 1; // switch delay
    m_items[18] = 0; // over-close delay
    m_items[19] = 0; // phase-loss detection off
    changed();
}

std::uint16_t ControllerModel::item(int number) const {
    return number >= FirstItem && number <= LastItem ? m_items[number] : 0;
}

void ControllerModel::setItem(int number, std::uint16_t value) {
    if (number < FirstItem || number > LastItem)
        return;
    m_items[number] = value;
    // The priority decides which source the controller treats as main.
    if (number == 1)
        m_status.mainSource = static_cast<std::uint8_t>(value & 0xFF);
    changed();
}

void ControllerModel::setStoreOffset(int item, int delta) {
    if (item >= FirstItem && item <= LastItem)
        m_storeOffsets[item] = delta;
}

int ControllerModel::storeOffset(int item) const {
    return item >= FirstItem && item <= LastItem ? m_storeOffsets[item] : 0;
}

void ControllerModel::setStatus(const ControllerStatus &status) {
    m_status = status;
    changed();
}

void ControllerModel::setDelays(const std::array<std::uint8_t, 3> &delays) {
    m_delays = delays;
}

SourceVoltages ControllerModel::voltages(int source) const {
    return m_volts[source == 2 ? 1 : 0];
}

void ControllerModel::setVoltages(int source, const SourceVoltages &v) {
    m_volts[source == 2 ? 1 : 0] = v;
}

void ControllerModel::resetInterleavedCount() {
    m_interleaved = 0;
    changed();
}

void ControllerModel::changed() {
    if (m_onChange)
        m_onChange();
}

std::optional<QByteArray> ControllerModel::respond(const QByteArray &request) {
    return respond(request, m_clock.elapsed());
}

std::optional<QByteArray> ControllerModel::respond(const QByteArray &request, qint64 arrivalMs) {
    noteArrival(request, arrivalMs);
    auto reply = answer(request);
    if (reply)
        ++m_answered;
    else
        ++m_ignored;
    return reply;
}

void ControllerModel::noteArrival(const QByteArray &request, qint64 arrivalMs) {
    if (m_quietUntilMs >= 0 && arrivalMs < m_quietUntilMs) {
        ++m_interleaved;
        changed();
    }
    // The tool waits after every frame it sends, answered or not; frames it never sends (wrong
    // shape) open no wait.
    if (request.size() < 2)
        return;
    const std::uint8_t f = u8(request, 1);
    if (request.size() == qsizetype(RequestFrameLength) && isReadFunction(f)) {
        const int wait = f == std::uint8_t(Func::ReadStatus) ? StatusWaitMs : ReadWaitMs;
        m_quietUntilMs = arrivalMs + wait - WaitSlackMs;
        m_echoWait = false;
        m_readReplyLength = qsizetype(replyLength(static_cast<Func>(f)));
        m_readBytes = 0;
    } else if (request.size() == qsizetype(CommandFrameLength) &&
               (f == std::uint8_t(Func::Write) || f == std::uint8_t(Func::Command))) {
        // Without an echo the tool waits out its timer; replyDelivered shortens this.
        m_quietUntilMs = arrivalMs + EchoWaitMs - WaitSlackMs;
        m_echoWait = true;
        m_echoBytes = 0;
        m_readReplyLength = 0;
    }
}

void ControllerModel::replyDelivered(qint64 atMs, qsizetype deliveredLength) {
    if (m_readReplyLength > 0 && atMs < m_quietUntilMs) {
        m_readBytes += deliveredLength;
        if (m_readBytes == m_readReplyLength)
            m_quietUntilMs = std::min(m_quietUntilMs, atMs + ReplyGapMs);
        else if (m_readBytes > m_readReplyLength)
            m_readReplyLength = 0; // too long: the tool waits out its timer
        return;
    }
    if (!m_echoWait || atMs >= m_quietUntilMs)
        return;
    m_echoBytes += deliveredLength;
    if (m_echoBytes == qsizetype(CommandFrameLength))
        m_quietUntilMs = atMs;
    // Past 8 the count never equals 8 again: the tool waits out its timer.
    if (m_echoBytes >= qsizetype(CommandFrameLength))
        m_echoWait = false;
}

std::optional<QByteArray> ControllerModel::answer(const QByteArray &request) {
    if (request.size() != qsizetype(RequestFrameLength) &&
        request.size() != qsizetype(CommandFrameLength))
        return std::nullopt;
    if (u8(request, 0) != ControllerAddress || !crcHolds(request))
        return std::nullopt;
    const std::uint8_t f = u8(request, 1);

    if (request.size() == qsizetype(RequestFrameLength)) {
        if (!isReadFunction(f))
            return std::nullopt;
        if (m_drift && f == std::uint8_t(Func::ReadSource1))
            drift(m_volts[0]);
        if (m_drift && f == std::uint8_t(Func::ReadSource2))
            drift(m_volts[1]);
        return dataReply(f);
    }

    const int number = u8(request, 2) << 8 | u8(request, 3);
    const std::uint16_t value = static_cast<std::uint16_t>(u8(request, 4) << 8 | u8(request, 5));
    if (f == std::uint8_t(Func::Write)) {
        if (number < FirstItem || number > LastItem)
            return std::nullopt;
        const int kept = std::clamp(int(value) + m_storeOffsets[number], 0, 32767);
        setItem(number, static_cast<std::uint16_t>(kept));
        return request;
    }
    if (f == std::uint8_t(Func::Command)) {
        if (number != CloseOnto1 && number != CloseOnto2 && number != Automatic && number != Manual)
            return std::nullopt;
        runCommand(static_cast<std::uint8_t>(number));
        return request;
    }
    return std::nullopt;
}

void ControllerModel::runCommand(std::uint8_t command) {
    switch (command) {
    case CloseOnto1:
        m_status.switch1 = 0;
        m_status.switch2 = 1;
        break;
    case CloseOnto2:
        m_status.switch1 = 1;
        m_status.switch2 = 0;
        break;
    case Automatic:
        m_status.mode = 0;
        break;
    case Manual:
        m_status.mode = 1;
        break;
    }
    changed();
}

void ControllerModel::drift(SourceVoltages &v) {
    std::uniform_int_distribution<int> step(-1, 1);
    for (auto &x : v) {
        const int d = step(m_random);
        if ((d < 0 && x <= VoltageLow) || (d > 0 && x >= VoltageHigh))
            continue;
        x = static_cast<std::uint16_t>(x + d);
    }
}

QByteArray ControllerModel::dataReply(std::uint8_t function) const {
    const auto f = static_cast<Func>(function);
    const auto n = static_cast<int>(replyLength(f));
    QByteArray b;
    b.append(char(ControllerAddress));
    b.append(static_cast<char>(function));
    b.append(char(0));
    b.append(static_cast<char>(n - 6)); // number of data bytes
    const auto byteItem = [this](int i) { return static_cast<char>(m_items[i] & 0xFF); };
    switch (f) {
    case Func::ReadOptions:
        b.append(byteItem(1));
        b.append(byteItem(2));
        b.append(byteItem(3));
        break;
    case Func::ReadParams:
        b.append(byteItem(6));
        b.append(byteItem(7));
        b.append(byteItem(8));
        for (int i : {9, 10, 17, 18, 19})
            putWord(b, m_items[i]);
        break;
    case Func::ReadDelays:
        for (std::uint8_t d : m_delays)
            b.append(static_cast<char>(d));
        break;
    case Func::ReadCorrections:
        for (int i = FirstCorrectionItem; i < FirstCorrectionItem + 6; ++i)
            putWord(b, m_items[i]);
        break;
    case Func::ReadSource1:
    case Func::ReadSource2:
        for (std::uint16_t v : m_volts[f == Func::ReadSource1 ? 0 : 1])
            putWord(b, v);
        break;
    case Func::ReadStatus:
        for (std::uint8_t s :
             {m_status.mainSource, m_status.mode, m_status.state1, m_status.state2,
              m_status.switch1, m_status.switch2, m_status.genStart, m_status.version})
            b.append(static_cast<char>(s));
        break;
    case Func::Write:
    case Func::Command:
        return {};
    }
    return withCrc(b);
}

} // namespace qmx::sim
