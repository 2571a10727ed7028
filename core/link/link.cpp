#include "link.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <memory>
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
    case RxFate::Stray:
        return "Stray";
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

// Whether bytes are, whole, the answer to this frame: the echo of a command frame, or a reply
// with the read request's function, length and a good CRC.
bool answers(const QByteArray &frame, const QByteArray &bytes) {
    if (frame.size() == qsizetype(CommandFrameLength))
        return bytes == frame;
    if (frame.size() < 2 || !isReadFunction(std::uint8_t(frame[1])))
        return false;
    const auto f = static_cast<Func>(frame[1]);
    return bytes.size() == qsizetype(replyLength(f)) &&
           checkReply(byteSpan(bytes), f) == ReplyCheck::Accepted;
}

qsizetype answerLength(const QByteArray &frame) {
    if (frame.size() == qsizetype(CommandFrameLength))
        return frame.size();
    return frame.size() >= 2 && isReadFunction(std::uint8_t(frame[1]))
               ? qsizetype(replyLength(static_cast<Func>(frame[1])))
               : 0;
}
// Work posted ahead of the ordinary posted calls, so that a tick that falls due meanwhile does
// not take the link first each time. A child of the work's context: gone with it.
class AheadOfTicks : public QObject {
public:
    AheadOfTicks(QObject *context, std::function<void()> work)
        : QObject(context), m_work(std::move(work)) {}

protected:
    bool event(QEvent *e) override {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        const std::function<void()> work = std::exchange(m_work, {});
        deleteLater();
        if (work)
            work();
        return true;
    }

private:
    std::function<void()> m_work;
};

} // namespace

Link::Link(Port &port, QObject *parent) : QObject(parent), m_port(port) {
    m_clock.start();
    connect(&m_port, &Port::bytesArrived, this, [this] {
        if (m_port.isOpen())
            m_arrivals.emplace_back(m_rxStart + m_rx.size() + m_port.bytesWaiting(),
                                    m_clock.elapsed());
    });
    connect(&m_port, &Port::connectionChanged, this, &Link::connectionChanged);
    connect(&m_port, &Port::lineLost, this, &Link::portLost);
}

void Link::connectionChanged() {
    // Bytes of the connection that ended are no answer to anything on the next, and what
    // arrived then and never reached this link went with it: no later reply may take its time.
    qint64 arrived = -1;
    received(cut(m_rx.size(), arrived), RxFate::Stray, arrived);
    m_arrivals.clear();
    m_unanswered.clear();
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
    // Only the request just before this one may still have its late answer come.
    std::erase_if(m_unanswered, [this](const Unanswered &u) { return u.atMs != m_lastSentAtMs; });
    m_lastSent = bytes;
    m_lastSentAtMs = m_clock.elapsed();
    m_waitOpen = true;
    qCDebug(lcWire).noquote() << stamp() << "TX" << hex(bytes);
    emit wire({m_lastSentAtMs, true, bytes, RxFate::Taken, {}, -1, -1});
}

void Link::received(const QByteArray &bytes, RxFate fate, qint64 arrivedAtMs) {
    if (bytes.isEmpty())
        return;
    qCDebug(lcWire).noquote() << stamp() << "RX" << hex(bytes) << fateName(fate);
    if (fate != RxFate::Stray)
        m_waitOpen = false;
    const qint64 at = arrivedAtMs >= 0 ? arrivedAtMs : m_clock.elapsed();
    // Stray bytes answer nothing: no round trip. Bytes that came in before the request was sent
    // cannot have answered it.
    const bool stray = fate == RxFate::Stray;
    const qint64 arrived = !stray && arrivedAtMs >= m_lastSentAtMs ? arrivedAtMs : -1;
    emit wire({at, false, bytes, fate, m_lastSent, stray ? -1 : m_lastSentAtMs, arrived});
}

void Link::pull() {
    if (m_port.bytesWaiting() == 0)
        return;
    const QByteArray in = m_port.readAll();
    m_rx.append(in.constData(), in.size());
    m_rx.squeeze();
}

QByteArray Link::cut(qsizetype n, qint64 &arrivedAtMs) {
    n = std::min(n, m_rx.size());
    const qint64 last = m_rxStart + n; // the count once the last byte taken had come
    arrivedAtMs = -1;
    for (const auto &[count, ms] : m_arrivals)
        if (count >= last) {
            arrivedAtMs = ms;
            break;
        }
    QByteArray taken(m_rx.constData(), n); // sized to the frame, whatever m_rx holds
    m_rx.remove(0, n);
    m_rxStart += n;
    // Arrivals of bytes all taken now are needed no more.
    while (!m_arrivals.empty() && m_arrivals.front().first <= m_rxStart)
        m_arrivals.pop_front();
    return taken;
}

bool Link::takeLateAnswers(const QByteArray &ask, qint64 of) {
    bool found = false;
    for (auto u = m_unanswered.begin(); u != m_unanswered.end();) {
        const qsizetype length = answerLength(u->frame);
        // A request asking the same as the one now waiting gets the same answer: one frame
        // cannot tell whose it is, and taking it as late would make every answer after a
        // single lost request late. It is late only when the waiting one's answer follows it.
        const bool sameAsk = !ask.isEmpty() && ask == u->frame;
        const qsizetype needed = sameAsk ? 2 * length : length;
        if (length == 0 || m_rx.size() < needed ||
            !answers(u->frame, QByteArray::fromRawData(m_rx.constData(), length))) {
            ++u;
            continue;
        }
        qint64 arrived = -1;
        const QByteArray answer = cut(length, arrived);
        const qint64 at = arrived >= 0 ? arrived : m_clock.elapsed();
        qCDebug(lcWire).noquote() << stamp() << "RX" << hex(answer) << fateName(RxFate::Late);
        emit wire({at, false, answer, RxFate::Late, u->frame, u->atMs, arrived});
        found = found || u->atMs == of;
        u = m_unanswered.erase(u);
    }
    return found;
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
    m_unanswered.push_back({m_lastSent, m_lastSentAtMs});
    qCDebug(lcWire).noquote() << stamp() << "RX" << fateName(RxFate::NoReply);
    emit wire({m_clock.elapsed(), false, {}, RxFate::NoReply, m_lastSent, m_lastSentAtMs, -1});
}

void Link::discardInput() {
    // What is still waiting came after its own wait ended: a late answer is traced as the answer
    // of its request, anything else as dropped.
    pull();
    takeLateAnswers({});
    qint64 arrived = -1;
    received(cut(m_rx.size(), arrived), RxFate::Stray, arrived);
    m_port.discardInput();
    // Whatever came in meanwhile went with the port's buffer: its arrival belongs to no byte.
    m_arrivals.clear();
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
    // Whatever comes is taken in as it comes; a late answer to the request before is set apart,
    // and the rest is this request's reply.
    const auto takeIn = [&] {
        pull();
        takeLateAnswers(request);
    };
    if (m_readWait == ReadWait::Full) {
        // The wait always runs its full length: the reply is judged by its length at the end.
        waitUntil(deadline, {});
    } else {
        const bool complete = waitUntil(deadline, [&] {
            takeIn();
            return m_rx.size() == length && checkReply(byteSpan(m_rx), f) == ReplyCheck::Accepted;
        });
        if (complete) {
            m_quietUntil = QDeadlineTimer(InterFrameGapMs, Qt::PreciseTimer);
            qint64 arrived = -1;
            const QByteArray reply = cut(length, arrived);
            received(reply, RxFate::Taken, arrived);
            return {ReplyCheck::Accepted, reply, length};
        }
    }
    ReadResult r;
    if (m_shutdown)
        return r;
    takeIn();
    r.received = static_cast<int>(m_rx.size());
    if (r.received == 0) {
        noReply();
        if (m_lateGraceMs > 0) {
            const qint64 asked = m_lastSentAtMs;
            r.late = waitUntil(QDeadlineTimer(m_lateGraceMs, Qt::PreciseTimer), [&] {
                pull();
                return takeLateAnswers({}, asked);
            });
        }
        return r;
    }
    qint64 arrived = -1;
    const QByteArray in = cut(m_rx.size(), arrived);
    if (r.received != length) {
        received(in, RxFate::WrongLength, arrived);
        return r;
    }
    r.reply = in;
    r.check = checkReply(byteSpan(r.reply), f);
    received(r.reply, fateOf(r.check), arrived);
    return r;
}

EchoResult Link::command(const CommandFrame &frame, int echoWaitMs) {
    waitForQuietLine();
    discardInput();
    processEventsOnce();
    const QByteArray bytes = toByteArray(frame);
    send(bytes);
    m_echoDeadline = QDeadlineTimer(std::max(echoWaitMs, m_leastReplyWaitMs), Qt::PreciseTimer);
    // The echo wait ends as soon as the eighth byte is in.
    const bool complete = waitUntil(m_echoDeadline, [&] {
        pull();
        takeLateAnswers(bytes);
        return m_rx.size() == qsizetype(CommandFrameLength);
    });
    qint64 arrived = -1;
    if (complete) {
        const QByteArray echo = cut(CommandFrameLength, arrived);
        if (!echoMatches(frame, byteSpan(echo))) {
            received(echo, RxFate::EchoDiffers, arrived);
            return EchoResult::Differs;
        }
        received(echo, RxFate::Taken, arrived);
        if (frame[1] == static_cast<std::uint8_t>(Func::Write))
            emit writeConfirmed(frame[3], static_cast<quint16>(frame[4] << 8 | frame[5]));
        return EchoResult::Confirmed;
    }
    if (m_shutdown)
        return EchoResult::NoEcho;
    pull();
    takeLateAnswers(bytes);
    const QByteArray partial = cut(m_rx.size(), arrived);
    if (partial.isEmpty())
        noReply();
    else
        received(partial, RxFate::WrongLength, arrived); // whatever came is discarded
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
    if (r.late)
        return ReadFault::Late;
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

void whenLinkFree(Link &link, QObject *context, const std::function<void()> &work) {
    if (!link.busy()) {
        work();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&link, &Link::freed, context, [&link, context, once, work] {
        QObject::disconnect(*once);
        // Posted: `freed` comes from within the ended exchange's own handler. Whatever still
        // takes the link first is waited for again.
        QCoreApplication::postEvent(
            new AheadOfTicks(context,
                             [&link, context, work] { whenLinkFree(link, context, work); }),
            new QEvent(QEvent::User), Qt::HighEventPriority);
    });
}

} // namespace qmx
