#pragma once
// The controller link: one exchange at a time on the port, each a call with a typed result.
// Reads send a 6-byte request and judge the reply after a fixed wait; commands send an 8-byte
// frame and end as soon as its echo is in. The frame, the waits and the receive buffer are
// private here: callers pass a request and get what came of it.

#include "byte_view.h"
#include "frame.h"
#include "port.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWire)

namespace qmx {

// What became of bytes that came in.
enum class RxFate {
    Taken,         // the reply or echo the request waited for
    WrongLength,   // not the length the request waits for (late or partial answers)
    BadCrc,        // the reply's CRC does not match
    WrongFunction, // a reply of the right length to another request
    EchoDiffers,   // eight bytes that are not the frame sent
    // The answer to a request whose wait ended with nothing: a whole frame with a good CRC and
    // that request's function and length, come after its wait (in the next wait or between
    // exchanges). The event names that request, so its round trip is the true one.
    Late,
    NoReply,  // nothing came within the wait (an event without bytes)
    PortLost, // the port went away after the request (no bytes; ends a wait it fell into)
    Stray,    // came outside any wait and answers nothing: dropped before the next request
};

// One frame on the line, sent or received, for the wire trace and its observers.
struct WireEvent {
    qint64 atMs = 0; // milliseconds since the link was created; received: when the bytes came
    bool sent = false;
    QByteArray bytes;
    RxFate fate = RxFate::Taken; // received bytes only
    // Received bytes (and NoReply) only: the frame they answer, which is the last one sent, when
    // it was sent and when the last of the bytes came in, on the same clock; -1 where unknown.
    QByteArray request;
    qint64 requestAtMs = -1;
    qint64 arrivedAtMs = -1;
    // From the request to the last byte of its answer.
    std::optional<qint64> roundTripMs() const {
        if (requestAtMs < 0 || arrivedAtMs < requestAtMs)
            return std::nullopt;
        return arrivedAtMs - requestAtMs;
    }
};

struct ReadResult {
    ReplyCheck check = ReplyCheck::WrongLength; // Accepted, or why the reply was not taken
    QByteArray reply; // the bytes read when exactly the expected number had come, else empty
    int received = 0; // bytes waiting when the wait ended; 0 means no answer at all
    // Nothing came within the wait, but the request's answer came whole in the grace that
    // followed (see Link::setLateGraceMs): a controller that answers too slowly.
    bool late = false;
    bool accepted() const { return check == ReplyCheck::Accepted; }
    // A reply of the expected length was read, whatever its CRC (the receive lamp lights).
    bool taken() const { return !reply.isEmpty(); }
};

// Why a read got no usable reply, as the one classification every caller reports.
enum class ReadFault {
    NoReply,                // nothing came within the wait
    WrongCrc,               // the reply's length, but its CRC does not match
    WrongLength,            // bytes came, but not the reply's length
    WrongAddressOrFunction, // a good frame of the reply's length answering another request
    Late,                   // the answer came, whole and good, but after the wait
};
// The fault of a read that was not accepted (NoReply for one that was).
ReadFault readFault(const ReadResult &r);

enum class EchoResult { Confirmed, Differs, NoEcho };

// How a read waits for its reply.
enum class ReadWait {
    Full,       // always the whole wait, then the reply is judged by its length: the windows
    UntilReply, // ends as soon as the complete reply is in and checks out; the wait is the bound
};

class Link : public QObject {
    Q_OBJECT
public:
    // The waits, one per kind of exchange.
    static constexpr int EchoWaitMs = 500;
    static constexpr int DataWaitMs = 400;
    static constexpr int StatusWaitMs = 200;
    static constexpr int CommandPauseMs = 1500;
    // 3.5 character times at 9600 baud with 11 bits a character (4.0 ms): the quiet line a
    // controller needs between the last byte of its reply and the next frame.
    static constexpr int InterFrameGapMs = 4;

    explicit Link(Port &port, QObject *parent = nullptr);

    // Opening and closing stay with the port selection; exchanges go through the calls below.
    Port &port() { return m_port; }
    // The link's clock, on which its wire events are stamped: milliseconds since it was made.
    qint64 nowMs() const { return m_clock.elapsed(); }

    // One read request of function f: drops what is waiting, yields once, sends, runs `sent`
    // (the caller's lamps), waits the full waitMs, then takes the reply if exactly its length
    // has come and checks it. Port failures throw PortError.
    // With ReadWait::UntilReply the wait ends as soon as exactly the reply's length is in and it
    // checks out; anything else waits the full waitMs and is judged as above. The next frame then
    // goes no sooner than InterFrameGapMs after the reply's last byte.
    ReadResult read(Func f, int waitMs, const std::function<void()> &sent = {});
    void setReadWait(ReadWait wait) { m_readWait = wait; }
    ReadWait readWait() const { return m_readWait; }
    // The least time a read's reply or a command's echo is waited for, for a slow link (a
    // serial-to-network converter); 0 leaves every exchange its own wait. Never shortens one.
    void setLeastReplyWait(int ms) { m_leastReplyWaitMs = ms; }
    // After a read that got nothing within its wait, listen up to ms more, only to tell a slow
    // controller from a silent one (ReadResult::late); the reply is not taken either way. 0 (the
    // default) ends the read with its wait, as the windows need.
    void setLateGraceMs(int ms) { m_lateGraceMs = ms; }

    // One confirmed exchange of a command frame: drops what is waiting, yields once, sends, and
    // waits until eight bytes are in or echoWaitMs have passed. The echo wait goes on in the
    // background until then, for settleEcho(). Port failures throw PortError.
    EchoResult command(const CommandFrame &frame, int echoWaitMs = EchoWaitMs);

    // Waits ms, yielding to the event loop.
    void settle(int ms);
    // Waits until the echo wait of the last command has run its full length.
    void settleEcho();

    void discardInput(); // drops and traces every waiting byte
    void discardOutput();

    // One exchange at a time, for the whole program: an operation holds the link from its first
    // frame to its last wait. A sampling tick that finds it held is dropped; an operator's
    // operation is queued and runs from the main loop as soon as the holder lets go.
    bool busy() const { return m_busy; }
    bool hasQueued() const { return !m_queue.empty(); }
    // Runs op now if the link is free, else queues it; a key already queued is not added twice.
    void runExclusive(const QString &key, std::function<void()> op);
    // Runs op only if the link is free and nothing is queued; returns whether it ran.
    bool tryRunExclusive(const std::function<void()> &op);

    // The program is ending: waits return at once and no queued operation runs.
    void shutdown();
    bool isShutDown() const { return m_shutdown; }

signals:
    void shuttingDown();
    void freed();
    // A write of value to item (function 2) was echoed exactly: the controller holds it.
    void writeConfirmed(std::uint8_t item, quint16 value);
    // Every frame sent and every byte received, with what became of it.
    void wire(const WireEvent &event);

private:
    // Yields until done() holds (true) or the deadline passes or the program ends (false).
    bool waitUntil(const QDeadlineTimer &deadline, const std::function<bool()> &done);
    void processEventsOnce();
    void send(const QByteArray &bytes);
    void waitForQuietLine();
    // Moves what the port holds into m_rx, in copies sized to the bytes: a port may hand out
    // its whole read buffer, which a kept frame would otherwise hold on to.
    void pull();
    // Takes the first n bytes of m_rx; arrivedAtMs: when the last of them came in.
    QByteArray cut(qsizetype n, qint64 &arrivedAtMs);
    // Takes from the front of m_rx the late answers of requests whose waits ended empty and
    // traces them as such. ask: the request now waiting, empty between exchanges. Returns
    // whether the answer to `of` (a request's send time) was among them.
    bool takeLateAnswers(const QByteArray &ask, qint64 of = -1);
    void received(const QByteArray &bytes, RxFate fate, qint64 arrivedAtMs);
    void noReply();
    void portLost();
    void connectionChanged();
    void runHeld(const std::function<void()> &op);
    void runNextQueued();

    struct Queued {
        QString key;
        std::function<void()> op;
    };

    Port &m_port;
    QDeadlineTimer m_echoDeadline; // of the last command: its wait belongs to it alone
    QDeadlineTimer m_quietUntil;   // after a read that ended early: no frame before this
    ReadWait m_readWait = ReadWait::Full;
    int m_leastReplyWaitMs = 0;
    QElapsedTimer m_clock;
    QByteArray m_lastSent; // what the next bytes received answer
    qint64 m_lastSentAtMs = -1;
    bool m_waitOpen = false; // the last frame sent has had no answer, no-reply or loss yet
    int m_lateGraceMs = 0;
    // A request whose wait ended with nothing: its answer may still come, as long as it is the
    // last request or the one before it.
    struct Unanswered {
        QByteArray frame;
        qint64 atMs = -1;
    };
    std::vector<Unanswered> m_unanswered;
    // Bytes taken from the port and not yet judged, and when bytes came: each arrival as the
    // count of bytes taken or waiting by then (counted since the link began) and its time.
    QByteArray m_rx;
    qint64 m_rxStart = 0; // the count of m_rx's first byte
    std::deque<std::pair<qint64, qint64>> m_arrivals;
    std::deque<Queued> m_queue;
    bool m_busy = false;
    bool m_shutdown = false;
};

// Runs `work` now when no exchange holds the link, else once the one running (a sampling tick, a
// read) has ended. For what opens a dialog of the tool's own: opened in the middle of a tick's
// wait, a modal dialog would hold that tick, and with it all sampling, until it is closed. Dropped
// when `context` goes first.
void whenLinkFree(Link &link, QObject *context, const std::function<void()> &work);

} // namespace qmx
