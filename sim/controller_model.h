#pragma once
// A controller as the tool sees it on the line: answers read requests with data replies, echoes
// writes and commands and carries them out, ignores frames a controller would not take. Plain
// QtCore, no port: transports (the in-memory peer, the pseudo-terminal server) feed it frames.

#include <QByteArray>
#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace qmx::sim {

// Bytes 4 to 11 of the function-12 reply.
struct ControllerStatus {
    std::uint8_t mainSource = 3; // 3 source I, 2 source II
    std::uint8_t mode = 0;       // 0 automatic, otherwise manual
    std::uint8_t state1 = 1;     // 0 under-voltage, 1 normal, 2 over-voltage, 3 phase loss
    std::uint8_t state2 = 1;
    std::uint8_t switch1 = 0; // 0 closed
    std::uint8_t switch2 = 1;
    std::uint8_t genStart = 0; // 1 active
    std::uint8_t version = 12; // software version times ten

    bool operator==(const ControllerStatus &) const = default;
};

// Phase A, B, C and the closing voltage of one source, in volts.
using SourceVoltages = std::array<std::uint16_t, 4>;

// What a test fixture sets on the unit at one instant: any of the eight voltages (source I's
// phases A, B, C and closing voltage, then source II's) and the unit's own delays of function 4
// (normal I, normal II, generator start, in seconds), which the tool cannot write.
struct FixtureInput {
    std::array<std::optional<std::uint16_t>, 8> volts{};
    std::array<std::optional<std::uint8_t>, 3> delays{};

    bool operator==(const FixtureInput &) const = default;
};

// The status reply changed at the unit's time `atMs`.
struct StatusChange {
    qint64 atMs = 0;
    ControllerStatus before;
    ControllerStatus after;
};

class ControllerModel {
public:
    static constexpr int FirstItem = 1;
    static constexpr int LastItem = 19;
    // Items that make up the corrections of function 5, in reply order.
    static constexpr int FirstCorrectionItem = 11;
    // The tool's waits after a request; a next request earlier than this (less the slack below)
    // means two exchanges overlapped on the line.
    static constexpr int ReadWaitMs = 400;
    static constexpr int StatusWaitMs = 200;
    static constexpr int EchoWaitMs = 500;
    static constexpr int WaitSlackMs = 40;
    // A tool that ends a read at its complete reply may send 3.5 character times after it.
    static constexpr int ReplyGapMs = 4;
    // Live voltages wander within this band.
    static constexpr std::uint16_t VoltageLow = 218;
    static constexpr std::uint16_t VoltageHigh = 232;
    // On a fixture, a phase below this is missing (below the lowest settable lower limit).
    static constexpr std::uint16_t PhaseLossVolts = 50;
    // Status changes kept for those who ask later.
    static constexpr std::size_t KeptChanges = 1000;

    explicit ControllerModel(std::uint32_t seed = 1);

    // The answer to one complete frame arriving at `arrivalMs` (a monotonic clock shared with
    // replyDelivered), or nothing when a controller would stay silent.
    std::optional<QByteArray> respond(const QByteArray &request, qint64 arrivalMs);
    // The same, timed with the model's own monotonic clock.
    std::optional<QByteArray> respond(const QByteArray &request);
    qint64 nowMs() const { return m_clock.elapsed(); }

    // Transports report every answer that reached the line. The tool's echo wait ends as soon as
    // exactly 8 bytes have come in since it sent its frame, whichever answer they belong to; then
    // the next frame may follow at once. A read's wait may end at its complete reply, and the next
    // frame follow ReplyGapMs later.
    void replyDelivered(qint64 atMs, qsizetype deliveredLength);

    // Requests that arrived while the tool should still have been waiting for the previous one.
    int interleavedCount() const { return m_interleaved; }
    void resetInterleavedCount();
    int answeredCount() const { return m_answered; }
    int ignoredCount() const { return m_ignored; }

    // The item store of function 2 (items 1 to 19); other numbers read as 0 and are not stored.
    std::uint16_t item(int number) const;
    void setItem(int number, std::uint16_t value);
    // A controller that keeps another value than it confirms: a write of `item` is echoed as sent
    // but stored as value + delta, clipped to 0..32767. A delta of 0 removes the offset.
    void setStoreOffset(int item, int delta);
    int storeOffset(int item) const;
    const std::array<std::uint16_t, LastItem + 1> &items() const { return m_items; }
    void restoreFactoryItems();

    const ControllerStatus &status() const { return m_status; }
    void setStatus(const ControllerStatus &status);

    // The three delays of function 4: normal I, normal II, generator start, in seconds.
    std::array<std::uint8_t, 3> delays() const { return m_delays; }
    void setDelays(const std::array<std::uint8_t, 3> &delays);

    // Voltages of source 1 or 2 as the next reply will start from.
    SourceVoltages voltages(int source) const;
    void setVoltages(int source, const SourceVoltages &v);
    // With drift on (the default) every voltage read moves each value by at most 1 V. A unit on a
    // fixture never drifts.
    void setDrift(bool on) { m_drift = on; }

    // A unit on a test fixture: each source's state follows its voltages against the limits
    // (items 9 and 10, phase loss with item 19, the phases that count by item 2); in automatic
    // mode the unit leaves a source that has been abnormal for its abnormal delay (items 6, 7)
    // for the other when that is normal, and goes back to its main source (item 1) once that has
    // been normal for its normal delay; a transfer opens the closed switch and closes the other
    // after the switch delay (item 17), and so does a close command. The generator-start output
    // comes on when the main source has been abnormal for the start delay in automatic mode and
    // goes off the stop delay (item 8) after the unit is back on a normal main source. Off (the
    // default): voltages drift, commands act at once, the status is what was set.
    void setFixture(bool on);
    bool fixture() const { return m_fixture; }

    // The unit's time: the model's own clock by default, moved on by every respond(request, t)
    // and by advanceTo. Timers of the fixture run to it; it never goes back.
    qint64 unitTimeMs() const { return m_unitMs; }
    void advanceTo(qint64 atMs);
    // What the fixture sets, now or at a later unit time (scripts).
    void apply(const FixtureInput &input);
    void schedule(qint64 atMs, const FixtureInput &input);
    // The earliest unit time at which something is due (a timer, a scheduled input), if any.
    std::optional<qint64> nextDueMs() const;

    // The latest changes of the status reply (at most KeptChanges), oldest first.
    const std::deque<StatusChange> &statusChanges() const { return m_changes; }
    void setStatusChangeHandler(std::function<void(const StatusChange &)> handler) {
        m_onStatusChange = std::move(handler);
    }

    // Called after every change of items, status or the interleave count.
    void setChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

    // Data reply of a read function from the current state, without drift or bookkeeping.
    QByteArray dataReply(std::uint8_t function) const;

private:
    // The transfer switch's timers: when each condition began, in unit time.
    struct Timers {
        std::array<qint64, 2> abnormalSince{}; // source s has been abnormal since (-1: normal)
        std::array<qint64, 2> normalSince{};   // source s has been normal since (-1: abnormal)
        qint64 arrivedMs = 0;   // the switch closed last (or both opened) at this time
        qint64 automaticMs = 0; // automatic mode began
        int closingOnto = 0;    // a transfer under way closes onto source 1 or 2
        qint64 closeAtMs = 0;   // ... at this time
    };
    enum class Action { None, Close, Transfer, GeneratorOn, GeneratorOff };
    struct Due {
        qint64 atMs = 0;
        Action action = Action::None;
        int source = 0;
    };

    std::optional<QByteArray> answer(const QByteArray &request);
    void noteArrival(const QByteArray &request, qint64 arrivalMs);
    void runCommand(std::uint8_t command);
    void drift(SourceVoltages &v);
    void changed();
    // The fixture's logic.
    std::uint8_t sourceState(int source) const;
    void followVoltages();
    std::optional<Due> nextAction() const;
    void carryOut(const Due &due);
    void startTransfer(int onto);
    void settle();
    void applyNow(const FixtureInput &input);
    void recordStatus(const ControllerStatus &before);
    int closedSource() const;
    int mainSource() const;

    std::array<std::uint16_t, LastItem + 1> m_items{};
    std::array<int, LastItem + 1> m_storeOffsets{};
    ControllerStatus m_status;
    std::array<std::uint8_t, 3> m_delays{10, 10, 30};
    std::array<SourceVoltages, 2> m_volts{};
    std::mt19937 m_random;
    bool m_drift = true;
    bool m_fixture = false;
    qint64 m_unitMs = 0;
    Timers m_timers;
    std::vector<std::pair<qint64, FixtureInput>> m_scheduled; // by time, in the order given
    std::deque<StatusChange> m_changes;
    std::function<void(const StatusChange &)> m_onStatusChange;

    QElapsedTimer m_clock;
    qint64 m_quietUntilMs = -1; // the tool may send nothing before this
    bool m_echoWait = false;    // the tool waits for an echo and counts what comes in
    qsizetype m_echoBytes = 0;
    qsizetype m_readReplyLength = 0; // the tool waits for a data reply of this length
    qsizetype m_readBytes = 0;
    int m_interleaved = 0;
    int m_answered = 0;
    int m_ignored = 0;
    std::function<void()> m_onChange;
};

// Appends the CRC of `body`, high byte first.
QByteArray withCrc(QByteArray body);

} // namespace qmx::sim
