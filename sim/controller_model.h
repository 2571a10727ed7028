#pragma once
// A controller as the tool sees it on the line: answers read requests with data replies, echoes
// writes and commands and carries them out, ignores frames a controller would not take. Plain
// QtCore, no port: transports (the in-memory peer, the pseudo-terminal server) feed it frames.

#include <QByteArray>
#include <QElapsedTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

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
    // With drift on (the default) every voltage read moves each value by at most 1 V.
    void setDrift(bool on) { m_drift = on; }

    // Called after every change of items, status or the interleave count.
    void setChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

    // Data reply of a read function from the current state, without drift or bookkeeping.
    QByteArray dataReply(std::uint8_t function) const;

private:
    std::optional<QByteArray> answer(const QByteArray &request);
    void noteArrival(const QByteArray &request, qint64 arrivalMs);
    void runCommand(std::uint8_t command);
    void drift(SourceVoltages &v);
    void changed();

    std::array<std::uint16_t, LastItem + 1> m_items{};
    std::array<int, LastItem + 1> m_storeOffsets{};
    ControllerStatus m_status;
    std::array<std::uint8_t, 3> m_delays{10, 10, 30};
    std::array<SourceVoltages, 2> m_volts{};
    std::mt19937 m_random;
    bool m_drift = true;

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
