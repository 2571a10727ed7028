/*
 * Simulates the controller at the other end of the link. respond advances the simulated unit to a
 * request's arrival time, answers reads from the items, delays, voltages and status, and carries
 * out writes and commands. In fixture mode the model also acts as a controller: followVoltages
 * derives each source's state and normal or abnormal timestamp from its voltages, nextAction finds
 * the earliest due transfer, switch close or generator change, and settle and advanceTo carry
 * these out in time order, mixed with scheduled fixture inputs. Each status change passes through
 * recordStatus, which keeps a bounded history and calls the status hook. noteArrival and
 * replyDelivered follow the tool's waiting window and count requests that arrive inside it.
 */
#include "controller_model.h"

#include "byte_view.h"

#include "crc.h"
#include "frame.h"

#include <algorithm>
#include <span>

namespace qmx::sim {

namespace {

// Compares the last two bytes, high first, with the CRC of all bytes before them; callers check
// the frame's length before calling.
bool crcHolds(const QByteArray &frame) {
    const auto bytes = byteSpan(frame);
    const Crc c = crcOf(bytes.first(bytes.size() - 2));
    return c.hi == bytes[bytes.size() - 2] && c.lo == bytes[bytes.size() - 1];
}

// High byte first: 264 (0x0108) is appended as 0x01, 0x08.
void putWord(QByteArray &b, std::uint16_t v) {
    b.append(static_cast<char>(v >> 8));
    b.append(static_cast<char>(v & 0xFF));
}

std::uint8_t u8(const QByteArray &b, int i) {
    return static_cast<std::uint8_t>(b.at(i));
}

// Numbers that the Command function accepts; answer returns no reply for any other number.
constexpr std::uint8_t CloseOnto1 = 0, CloseOnto2 = 1, Automatic = 3, Manual = 4;
// Source states of the status reply.
constexpr std::uint8_t UnderVoltage = 0, Normal = 1, OverVoltage = 2, PhaseLoss = 3;
// Switch bytes of the status reply, and the generator-start output.
constexpr std::uint8_t SwitchClosed = 0, SwitchOpen = 1, GeneratorActive = 1;

// Delays held in seconds become the unit clock's milliseconds: seconds(60) is 60000.
constexpr qint64 seconds(int s) {
    return qint64(s) * 1000;
}

} // namespace

// High byte then low, the order crcHolds checks.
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
    // Items not set below stay 0; the calls after the list derive state from the restored limits
    // and carry out whatever is then due.
    m_items.fill(0);
    m_items[1] = 3;  // priority: source I main
    m_items[2] = 1;  // AC system: 3 phase, 4 wire
    m_items[3] = 1;  // generator contact: normally closed
    m_items[6] = 5;  // source I abnormal delay
    m_items[7] = 5;  // source II abnormal delay
    m_items[8] = 60; // generator stop delay
    // Item 9 is the over-voltage limit and item 10 the under-voltage limit, as sourceState reads
    // them.
    m_items[9] = 264;
    m_items[10] = 172;
    for (int i = FirstCorrectionItem; i < FirstCorrectionItem + 6; ++i)
        m_items[i] = 220;
    m_items[17] = 1; // switch delay
    m_items[18] = 0; // over-close delay
    m_items[19] = 0; // phase-loss detection off
    followVoltages();
    settle();
    changed();
}

std::uint16_t ControllerModel::item(int number) const {
    return number >= FirstItem && number <= LastItem ? m_items[number] : 0;
}

void ControllerModel::setItem(int number, std::uint16_t value) {
    if (number < FirstItem || number > LastItem)
        return;
    const ControllerStatus before = m_status;
    // Only the low byte becomes mainSource, which mainSource() reads as 3 for source I, 2 for
    // source II, and anything else as none.
    m_items[number] = value;
    // The priority decides which source the controller treats as main.
    if (number == 1)
        m_status.mainSource = static_cast<std::uint8_t>(value & 0xFF);
    // Limits, phases and delays take effect at once on a fixture.
    followVoltages();
    settle();
    recordStatus(before);
    changed();
}

// answer adds the offset to each written value: 220 written with an offset of -3 is stored as 217.
void ControllerModel::setStoreOffset(int item, int delta) {
    if (item >= FirstItem && item <= LastItem)
        m_storeOffsets[item] = delta;
}

int ControllerModel::storeOffset(int item) const {
    return item >= FirstItem && item <= LastItem ? m_storeOffsets[item] : 0;
}

void ControllerModel::setStatus(const ControllerStatus &status) {
    const ControllerStatus before = m_status;
    m_status = status;
    // A unit put into a state starts its timers from there; its source states still follow the
    // voltages.
    m_timers.arrivedMs = m_unitMs;
    m_timers.automaticMs = m_unitMs;
    m_timers.closingOnto = 0;
    followVoltages();
    settle();
    recordStatus(before);
    changed();
}

void ControllerModel::setDelays(const std::array<std::uint8_t, 3> &delays) {
    FixtureInput input;
    // Only the delays are filled in; the input's voltages stay unset, so applyNow leaves them as
    // they are.
    for (std::size_t i = 0; i < delays.size(); ++i)
        input.delays[i] = delays[i];
    apply(input);
}

SourceVoltages ControllerModel::voltages(int source) const {
    // Any number other than 2 reads source I.
    return m_volts[source == 2 ? 1 : 0];
}

void ControllerModel::setVoltages(int source, const SourceVoltages &v) {
    FixtureInput input;
    const std::size_t first = source == 2 ? 4 : 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        input.volts[first + i] = v[i];
    apply(input);
}

void ControllerModel::setFixture(bool on) {
    const ControllerStatus before = m_status;
    m_fixture = on;
    // -1 marks a timer whose condition has not yet been seen, so followVoltages stamps the current
    // states at m_unitMs rather than at an old time.
    m_timers = {};
    m_timers.abnormalSince = {-1, -1};
    m_timers.normalSince = {-1, -1};
    m_timers.arrivedMs = m_unitMs;
    m_timers.automaticMs = m_unitMs;
    followVoltages();
    settle();
    recordStatus(before);
    changed();
}

void ControllerModel::apply(const FixtureInput &input) {
    const ControllerStatus before = m_status;
    applyNow(input);
    settle();
    recordStatus(before);
    changed();
}

void ControllerModel::applyNow(const FixtureInput &input) {
    for (std::size_t i = 0; i < input.volts.size(); ++i)
        if (input.volts[i])
            m_volts[i / 4][i % 4] = *input.volts[i];
    for (std::size_t i = 0; i < input.delays.size(); ++i)
        if (input.delays[i])
            m_delays[i] = *input.delays[i];
    followVoltages();
}

void ControllerModel::schedule(qint64 atMs, const FixtureInput &input) {
    // upper_bound places an input after any already scheduled for the same time, so inputs for one
    // instant are applied in the order they were scheduled.
    const auto later = std::upper_bound(
        m_scheduled.begin(), m_scheduled.end(), atMs,
        [](qint64 t, const std::pair<qint64, FixtureInput> &s) { return t < s.first; });
    m_scheduled.insert(later, {atMs, input});
}

std::optional<qint64> ControllerModel::nextDueMs() const {
    std::optional<qint64> due;
    if (!m_scheduled.empty())
        due = m_scheduled.front().first;
    // The earliest of the next scheduled input and the next controller action.
    if (const auto action = nextAction(); action && (!due || action->atMs < *due))
        due = action->atMs;
    return due;
}

void ControllerModel::advanceTo(qint64 atMs) {
    bool moved = false;
    for (;;) {
        const auto action = nextAction();
        // An input due at the same instant as an action goes first, and the action is found again
        // on the next pass from the state the input left.
        const bool input = !m_scheduled.empty() && m_scheduled.front().first <= atMs &&
                           (!action || m_scheduled.front().first <= action->atMs);
        if (!input && (!action || action->atMs > atMs))
            break;
        const ControllerStatus before = m_status;
        if (input) {
            // The clock never goes back: an input scheduled in the past is applied at the present
            // time.
            m_unitMs = std::max(m_unitMs, m_scheduled.front().first);
            const FixtureInput in = m_scheduled.front().second;
            m_scheduled.erase(m_scheduled.begin());
            applyNow(in);
        } else {
            m_unitMs = action->atMs;
            // One event per pass, because carrying it out can change which action comes next and
            // when.
            carryOut(*action);
        }
        recordStatus(before);
        moved = true;
    }
    // The clock reaches atMs even when nothing happened; the change hook fires only if something
    // did.
    m_unitMs = std::max(m_unitMs, atMs);
    if (moved)
        changed();
}

int ControllerModel::closedSource() const {
    // Switch 1 is looked at first, so with both closed the answer is 1.
    if (m_status.switch1 == SwitchClosed)
        return 1;
    return m_status.switch2 == SwitchClosed ? 2 : 0;
}

int ControllerModel::mainSource() const {
    return m_status.mainSource == 3 ? 1 : m_status.mainSource == 2 ? 2 : 0;
}

std::uint8_t ControllerModel::sourceState(int source) const {
    const SourceVoltages &v = m_volts[source == 2 ? 1 : 0];
    // Single phase, two wire (AC system 0) has phase A alone.
    const int phases = m_items[2] == 0 ? 1 : 3;
    int missing = 0;
    bool under = false, over = false;
    for (int i = 0; i < phases; ++i) {
        // With phase-loss detection on, three phases at 225, 0 and 225 count one missing phase and
        // give PhaseLoss ahead of under-voltage.
        missing += v[i] < PhaseLossVolts;
        under = under || v[i] < m_items[10];
        over = over || v[i] > m_items[9];
    }
    // A source with no phase left is under-voltage, not a lost phase.
    if (m_items[19] > 0 && missing > 0 && missing < phases)
        return PhaseLoss;
    // Under-voltage is checked before over-voltage, so one phase low and another high counts as
    // under-voltage.
    if (under)
        return UnderVoltage;
    return over ? OverVoltage : Normal;
}

void ControllerModel::followVoltages() {
    // Outside fixture mode the source states are not derived from voltages; they stay as last set.
    if (!m_fixture)
        return;
    for (int s = 0; s < 2; ++s) {
        const std::uint8_t state = sourceState(s + 1);
        (s == 0 ? m_status.state1 : m_status.state2) = state;
        const bool normal = state == Normal;
        // A timestamp is set only on the edge into its condition and kept while the condition
        // lasts; the opposite one is cleared to -1. A change between two abnormal states does not
        // restart the abnormal time.
        if (normal && m_timers.normalSince[s] < 0) {
            m_timers.normalSince[s] = m_unitMs;
            m_timers.abnormalSince[s] = -1;
        } else if (!normal && m_timers.abnormalSince[s] < 0) {
            m_timers.abnormalSince[s] = m_unitMs;
            m_timers.normalSince[s] = -1;
        }
    }
}

// Every timer counts from the latest of: its condition began, the unit came onto its source,
// automatic mode began. An action whose time has passed is due now.
std::optional<ControllerModel::Due> ControllerModel::nextAction() const {
    if (!m_fixture)
        return std::nullopt;
    std::optional<Due> next;
    const auto consider = [&](qint64 atMs, Action action, int source) {
        // A time already past is moved to now, so settle treats it as due.
        atMs = std::max(atMs, m_unitMs);
        // With strict less-than the first candidate considered wins a tie: the pending close, then
        // the transfer away, the return to main, generator on, generator off.
        if (!next || atMs < next->atMs)
            next = Due{atMs, action, source};
    };
    const auto normal = [this](int s) {
        return (s == 1 ? m_status.state1 : m_status.state2) == Normal;
    };
    const Timers &t = m_timers;
    const bool automatic = m_status.mode == 0;
    const int on = closedSource();
    const int main = mainSource();
    // A close under way is due whatever the mode, so close commands given in manual mode also
    // complete.
    if (t.closingOnto != 0)
        consider(t.closeAtMs, Action::Close, t.closingOnto);
    if (automatic && t.closingOnto == 0 && on != 0) {
        const int other = 3 - on;
        // On source I, abnormal since 10000 ms, arrived at 2000, automatic since 0, item 6 = 5:
        // the transfer to source II falls due at 15000 ms.
        if (!normal(on) && normal(other))
            consider(std::max({t.abnormalSince[on - 1], t.arrivedMs, t.automaticMs}) +
                         seconds(m_items[on == 1 ? 6 : 7]),
                     Action::Transfer, other);
        // The return to main waits the fixture's delay for that source, counted from when main
        // turned normal.
        if (main != 0 && on != main && normal(main))
            consider(std::max({t.normalSince[main - 1], t.arrivedMs, t.automaticMs}) +
                         seconds(m_delays[main - 1]),
                     Action::Transfer, main);
    } else if (automatic && t.closingOnto == 0) {
        // Both switches open and nothing under way: onto the main source, or any normal one.
        const int onto = main != 0 && normal(main) ? main : normal(1) ? 1 : normal(2) ? 2 : 0;
        if (onto != 0)
            consider(std::max(t.arrivedMs, t.automaticMs), Action::Transfer, onto);
    }
    // The generator starts m_delays[2] seconds after main turns abnormal and stops item 8 seconds
    // after main is normal again with the unit on it; stopping is not limited to automatic mode.
    if (main != 0 && automatic && m_status.genStart != GeneratorActive && !normal(main))
        consider(std::max(t.abnormalSince[main - 1], t.automaticMs) + seconds(m_delays[2]),
                 Action::GeneratorOn, 0);
    if (main != 0 && m_status.genStart == GeneratorActive && normal(main) && on == main)
        consider(std::max(t.normalSince[main - 1], t.arrivedMs) + seconds(m_items[8]),
                 Action::GeneratorOff, 0);
    return next;
}

void ControllerModel::carryOut(const Due &due) {
    switch (due.action) {
    case Action::Close:
        (due.source == 1 ? m_status.switch1 : m_status.switch2) = SwitchClosed;
        // arrivedMs is set to the close, so the transfer delays that follow count from it.
        m_timers.closingOnto = 0;
        m_timers.arrivedMs = m_unitMs;
        break;
    case Action::Transfer:
        startTransfer(due.source);
        break;
    case Action::GeneratorOn:
        m_status.genStart = GeneratorActive;
        break;
    case Action::GeneratorOff:
        m_status.genStart = 0;
        break;
    case Action::None:
        break;
    }
}

void ControllerModel::startTransfer(int onto) {
    const int on = closedSource();
    // Already on the target: any pending close is cancelled and nothing opens.
    if (on == onto) {
        m_timers.closingOnto = 0;
        return;
    }
    // When both switches are already open, arrivedMs keeps the time they opened: opened at 3000 ms
    // with item 17 = 1, the close falls due at 4000 ms.
    if (on != 0) {
        m_status.switch1 = m_status.switch2 = SwitchOpen;
        m_timers.arrivedMs = m_unitMs;
    }
    // The switch delay runs from the moment both switches are open.
    m_timers.closingOnto = onto;
    m_timers.closeAtMs = m_timers.arrivedMs + seconds(m_items[17]);
}

void ControllerModel::settle() {
    while (const auto due = nextAction()) {
        // settle does not move the clock; it carries out only what is due at or before m_unitMs.
        if (due->atMs > m_unitMs)
            break;
        carryOut(*due);
    }
}

void ControllerModel::recordStatus(const ControllerStatus &before) {
    // Only real changes are kept; past KeptChanges entries the oldest is dropped.
    if (m_status == before)
        return;
    m_changes.push_back({m_unitMs, before, m_status});
    if (m_changes.size() > KeptChanges)
        m_changes.pop_front();
    if (m_onStatusChange)
        m_onStatusChange(m_changes.back());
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
    // The unit is brought to the arrival time first, so the reply shows the state at that moment.
    advanceTo(arrivalMs);
    noteArrival(request, arrivalMs);
    auto reply = answer(request);
    if (reply)
        ++m_answered;
    else
        ++m_ignored;
    return reply;
}

void ControllerModel::noteArrival(const QByteArray &request, qint64 arrivalMs) {
    // A request arriving while the tool should still be waiting is counted as interleaved.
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
        // The expected reply length lets replyDelivered tell when the whole reply has gone out.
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
    // Once the whole reply is delivered, the window ends ReplyGapMs later at the latest; a partial
    // reply leaves it as it is.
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
    // A wrong address or a failed CRC gives no reply, which respond counts as ignored.
    if (u8(request, 0) != ControllerAddress || !crcHolds(request))
        return std::nullopt;
    const std::uint8_t f = u8(request, 1);

    if (request.size() == qsizetype(RequestFrameLength)) {
        if (!isReadFunction(f))
            return std::nullopt;
        // On a fixture the voltages are what the fixture set.
        const bool drifts = m_drift && !m_fixture;
        // Voltages drift only when their source is read, one step per read.
        if (drifts && f == std::uint8_t(Func::ReadSource1))
            drift(m_volts[0]);
        if (drifts && f == std::uint8_t(Func::ReadSource2))
            drift(m_volts[1]);
        return dataReply(f);
    }

    // Bytes 2 and 3 carry the item or command number, 4 and 5 the value, each high byte first.
    const int number = u8(request, 2) << 8 | u8(request, 3);
    const std::uint16_t value = static_cast<std::uint16_t>(u8(request, 4) << 8 | u8(request, 5));
    if (f == std::uint8_t(Func::Write)) {
        if (number < FirstItem || number > LastItem)
            return std::nullopt;
        // The stored value is kept within 0 to 32767: 220 written with an offset of +5 is stored
        // as 225.
        const int kept = std::clamp(int(value) + m_storeOffsets[number], 0, 32767);
        setItem(number, static_cast<std::uint16_t>(kept));
        // A write or command is acknowledged by echoing the request unchanged.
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
    const ControllerStatus before = m_status;
    // In fixture mode a close goes through the switch delay; otherwise the switches change at once
    // below.
    if (m_fixture) {
        // As the controller: a close opens the closed switch and closes the other after the
        // switch delay; automatic mode starts its timers now.
        if (command == CloseOnto1 || command == CloseOnto2)
            startTransfer(command == CloseOnto1 ? 1 : 2);
        else if (command == Automatic && m_status.mode != 0)
            m_timers.automaticMs = m_unitMs;
        if (command == Automatic || command == Manual)
            m_status.mode = command == Automatic ? 0 : 1;
        settle();
        recordStatus(before);
        changed();
        return;
    }
    switch (command) {
    case CloseOnto1:
        // 0 is closed and 1 open, as in SwitchClosed and SwitchOpen.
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
    recordStatus(before);
    changed();
}

void ControllerModel::drift(SourceVoltages &v) {
    std::uniform_int_distribution<int> step(-1, 1);
    for (auto &x : v) {
        const int d = step(m_random);
        // A step that would pass VoltageLow or VoltageHigh is skipped, so a value starting inside
        // that range stays there.
        if ((d < 0 && x <= VoltageLow) || (d > 0 && x >= VoltageHigh))
            continue;
        x = static_cast<std::uint16_t>(x + d);
    }
}

QByteArray ControllerModel::dataReply(std::uint8_t function) const {
    const auto f = static_cast<Func>(function);
    // Address, function and two length bytes, the data, then two CRC bytes make n, so the data is
    // n minus 6 bytes.
    const auto n = static_cast<int>(replyLength(f));
    QByteArray b;
    b.append(char(ControllerAddress));
    b.append(static_cast<char>(function));
    b.append(char(0));
    b.append(static_cast<char>(n - 6)); // number of data bytes
    // Only the low byte of an item is sent here; items that need two bytes go through putWord.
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
        // Write and Command have no data reply; an empty array comes back, without a CRC.
        return {};
    }
    return withCrc(b);
}

} // namespace qmx::sim
