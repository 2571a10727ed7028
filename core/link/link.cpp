#include "link.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcWire, "qmx920.link", QtWarningMsg)

namespace qmx {

namespace {
// The fate in the trace, by the name of its value: the words for people are made from the same
// value by the records' texts (outcomeText), so the trace and the bus monitor cannot disagree.
const char *fateName(RxFate fate) {
    switch (fate) {
    case RxFate::Taken:
        return "Taken";
    case RxFate::WrongLength:
        return "WrongLength";
    case RxFate::BadCrc:
        return "BadCrc";
    case RxFate::WrongFunction:
        return "WrongFunction";
    case RxFate::EchoDiffers:
        return "EchoDiffers";
    case RxFate::Late:
        return "Late";
    case RxFate::NoReply:
        return "NoReply";
    case RxFate::PortLost:
        return "PortLost";
    }
    return "?";
}

QString hex(const QByteArray &b) {
    return QString::fromLatin1(b.toHex(' ')).toUpper();
}
QString stamp() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}
RxFate fateOf(ReplyCheck c) {
    switch (c) {
    case ReplyCheck::Accepted:
        return RxFate::Taken;
    case ReplyCheck::WrongLength:
        return RxFate::WrongLength;
    case ReplyCheck::BadCrc:
        return RxFate::BadCrc;
    case ReplyCheck::WrongFunction:
        return RxFate::WrongFunction;
    }
    return RxFate::WrongLength;
}
} // namespace

Link::Link(Port &port, QObject *parent) : QObject(parent), m_port(port) {
    m_clock.start();
    connect(&m_port, &Port::bytesArrived, this, [this] { m_lastArrivalMs = m_clock.elapsed(); });
    connect(&m_port, &Port::lineLost, this, &Link::portLost);
}

bool Link::waitUntil(const QDeadlineTimer &deadline, const std::function<bool()> &done) {
    while (!m_shutdown) {
        if (deadline.hasExpired())
            return false;
        if (done && done())
            return true;
        // Sleep in a nested loop until something that can change the answer happens: this
        // wait's own deadline, bytes from the port, or the end of the program. Other events run
        // meanwhile. The wake-up timer belongs to this wait only, so no earlier wait's tick can
        // end it.
        QEventLoop loop;
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer);
        connect(&wake, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &Link::shuttingDown, &loop, &QEventLoop::quit);
        if (done)
            connect(&m_port, &Port::bytesArrived, &loop, &QEventLoop::quit);
        wake.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        if (loop.exec() < 0)
            m_shutdown = true; // the application is quitting: no loop will run again
    }
    return false;
}

void Link::processEventsOnce() {
    QCoreApplication::processEvents();
}

void Link::send(const QByteArray &bytes) {
    if (m_shutdown)
        throw PortError(PortError::Kind::Ending);
    m_port.write(bytes);
    m_lastSent = bytes;
    m_lastSentAtMs = m_clock.elapsed();
    m_waitOpen = true;
    qCDebug(lcWire).noquote() << stamp() << "TX" << hex(bytes);
    emit wire({m_lastSentAtMs, true, bytes, RxFate::Taken, {}, -1, -1});
}

void Link::received(const QByteArray &bytes, RxFate fate) {
    if (bytes.isEmpty())
        return;
    qCDebug(lcWire).noquote() << stamp() << "RX" << hex(bytes) << fateName(fate);
    if (fate != RxFate::Late)
        m_waitOpen = false;
    // Bytes that came in before the request was sent cannot have answered it.
    const qint64 arrived = m_lastArrivalMs >= m_lastSentAtMs ? m_lastArrivalMs : -1;
    emit wire({m_clock.elapsed(), false, bytes, fate, m_lastSent, m_lastSentAtMs, arrived});
}

void Link::portLost() {
    // Recorded against the last request sent: the end of its wait when one was open, else the
    // last thing the line carried before it went away.
    const bool waiting = std::exchange(m_waitOpen, false);
    qCWarning(lcWire).noquote() << stamp() << "port lost"
                                << (waiting ? "while waiting for" : "after") << hex(m_lastSent);
    emit wire({m_clock.elapsed(), false, {}, RxFate::PortLost, m_lastSent, m_lastSentAtMs, -1});
}

void Link::noReply() {
    m_waitOpen = false;
    qCDebug(lcWire).noquote() << stamp() << "RX" << fateName(RxFate::NoReply);
    emit wire({m_clock.elapsed(), false, {}, RxFate::NoReply, m_lastSent, m_lastSentAtMs, -1});
}

void Link::discardInput() {
    // What is still waiting came after its own wait ended: it is dropped, and traced as such.
    received(m_port.readAll(), RxFate::Late);
    m_port.discardInput();
}

void Link::discardOutput() {
    m_port.discardOutput();
}

void Link::waitForQuietLine() {
    if (!m_quietUntil.hasExpired())
        waitUntil(m_quietUntil, {});
}

ReadResult Link::read(Func f, int waitMs, const std::function<void()> &sent) {
    const QByteArray request = toByteArray(requestFrame(f));
    waitForQuietLine();
    discardInput();
    processEventsOnce();
    send(request);
    if (sent)
        sent();
    const QDeadlineTimer deadline(std::max(waitMs, m_leastReplyWaitMs), Qt::PreciseTimer);
    const int length = static_cast<int>(replyLength(f));
    QByteArray held; // taken early but refused: judged with whatever follows at the end
    if (m_readWait == ReadWait::Full) {
        // The wait always runs its full length: the reply is judged by its length at the end.
        waitUntil(deadline, {});
    } else {
        const bool complete = waitUntil(deadline, [&] {
            if (!held.isEmpty() || m_port.bytesWaiting() != length)
                return false;
            held = m_port.readAll();
            return checkReply(byteSpan(held), f) == ReplyCheck::Accepted;
        });
        if (complete) {
            m_quietUntil = QDeadlineTimer(InterFrameGapMs, Qt::PreciseTimer);
            received(held, RxFate::Taken);
            return {ReplyCheck::Accepted, held, length};
        }
    }
    ReadResult r;
    if (m_shutdown)
        return r;
    r.received = static_cast<int>(held.size()) + m_port.bytesWaiting();
    if (r.received == 0) {
        noReply();
        return r;
    }
    const QByteArray in = held + m_port.readAll();
    if (r.received != length) {
        received(in, RxFate::WrongLength);
        return r;
    }
    r.reply = in;
    r.check = checkReply(byteSpan(r.reply), f);
    received(r.reply, fateOf(r.check));
    return r;
}

EchoResult Link::command(const CommandFrame &frame, int echoWaitMs) {
    waitForQuietLine();
    discardInput();
    processEventsOnce();
    send(toByteArray(frame));
    m_echoDeadline = QDeadlineTimer(std::max(echoWaitMs, m_leastReplyWaitMs), Qt::PreciseTimer);
    // The echo wait ends as soon as the eighth byte is in.
    const bool complete =
        waitUntil(m_echoDeadline, [this] { return m_port.bytesWaiting() == CommandFrameLength; });
    if (complete) {
        const QByteArray echo = m_port.readAll();
        if (!echoMatches(frame, byteSpan(echo))) {
            received(echo, RxFate::EchoDiffers);
            return EchoResult::Differs;
        }
        received(echo, RxFate::Taken);
        if (frame[1] == static_cast<std::uint8_t>(Func::Write))
            emit writeConfirmed(frame[3], static_cast<quint16>(frame[4] << 8 | frame[5]));
        return EchoResult::Confirmed;
    }
    if (m_shutdown)
        return EchoResult::NoEcho;
    const QByteArray partial = m_port.readAll();
    if (partial.isEmpty())
        noReply();
    else
        received(partial, RxFate::WrongLength); // whatever came is discarded
    return EchoResult::NoEcho;
}

void Link::settle(int ms) {
    waitUntil(QDeadlineTimer(ms, Qt::PreciseTimer), {});
}

void Link::settleEcho() {
    waitUntil(m_echoDeadline, {});
}

void Link::runHeld(const std::function<void()> &op) {
    m_busy = true;
    try {
        op();
    } catch (const std::exception &e) {
        // Operations handle their own port faults; nothing may cross the event loop.
        qCWarning(lcWire) << "operation ended by" << e.what();
    }
    m_busy = false;
    emit freed();
    if (!m_queue.empty() && !m_shutdown)
        QTimer::singleShot(0, this, &Link::runNextQueued);
}

void Link::runNextQueued() {
    if (m_busy || m_queue.empty() || m_shutdown)
        return;
    Queued q = std::move(m_queue.front());
    m_queue.pop_front();
    runHeld(q.op);
}

void Link::runExclusive(const QString &key, std::function<void()> op) {
    if (m_shutdown)
        return;
    if (!m_busy && m_queue.empty()) {
        runHeld(op);
        return;
    }
    for (const Queued &q : m_queue)
        if (q.key == key)
            return;
    m_queue.push_back({key, std::move(op)});
}

bool Link::tryRunExclusive(const std::function<void()> &op) {
    if (m_busy || !m_queue.empty() || m_shutdown)
        return false;
    runHeld(op);
    return true;
}

void Link::shutdown() {
    m_shutdown = true;
    m_queue.clear();
    emit shuttingDown();
}

ReadFault readFault(const ReadResult &r) {
    if (r.received == 0)
        return ReadFault::NoReply;
    switch (r.check) {
    case ReplyCheck::BadCrc:
        return ReadFault::WrongCrc;
    case ReplyCheck::WrongFunction:
        return ReadFault::WrongAddressOrFunction;
    case ReplyCheck::WrongLength:
        return ReadFault::WrongLength;
    case ReplyCheck::Accepted:
        break;
    }
    return ReadFault::NoReply;
}

} // namespace qmx
