#include "sampling_cycle.h"

#include <QElapsedTimer>

#include <memory>
#include <utility>

namespace qmx {

SamplingCycle::SamplingCycle(Link &link, QObject *parent)
    : QObject(parent), m_link(link), m_timer(this) {
    m_timer.setObjectName(QStringLiteral("Graph_Sample_Timer"));
    m_timer.setInterval(IntervalMs);
    // The period is kept to the millisecond, as the waits are.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SamplingCycle::onTimer);
    // The corrections read belong to the unit of that connection: the next one's are read anew.
    connect(&link.port(), &Port::connectionChanged, this, &SamplingCycle::reloadCorrections);
}

void SamplingCycle::resume() {
    m_wanted = true;
    if (!m_held)
        m_timer.start(IntervalMs);
}

void SamplingCycle::pause() {
    m_wanted = false;
    m_timer.stop();
}

void SamplingCycle::hold() {
    m_held = true;
    m_timer.stop();
}

void SamplingCycle::release() {
    m_held = false;
    if (m_wanted)
        m_timer.start(IntervalMs);
}

void SamplingCycle::onTimer() {
    // Ticks never overlap. An expiry during a tick starts the next one as soon as this one ends,
    // so the display refreshes once per tick; an expiry while another exchange holds the link is
    // dropped.
    if (m_inTick) {
        m_deferred = true;
        return;
    }
    m_link.tryRunExclusive([this] { tick(); });
}

SamplingCycle::Outcome SamplingCycle::poll(Func f) {
    m_asking = f;
    lamp(LinkLamp::Rxd, false);
    lamp(LinkLamp::Txd, false);
    const ReadResult r = m_link.read(f, Link::DataWaitMs, [this] {
        lamp(LinkLamp::Txd, true);
        lamp(LinkLamp::Rxd, false);
    });
    m_asking.reset();
    lamp(LinkLamp::Txd, false);
    if (!r.taken()) {
        emit readingMissed(f);
        return Outcome::NotShown;
    }
    lamp(LinkLamp::Rxd, true);
    const Outcome shown = show(f, r);
    if (shown != Outcome::Shown)
        emit readingMissed(f);
    return shown;
}

SamplingCycle::Outcome SamplingCycle::show(Func f, const ReadResult &r) {
    if (f == Func::ReadDelays) {
        const auto d = decodeDelays(byteSpan(r.reply));
        if (!d.ok())
            return Outcome::NotShown;
        emit delaysRead(d.value);
        return Outcome::Shown;
    }
    const WordFields w = decodeWordFields(byteSpan(r.reply), f);
    if (w.check != ReplyCheck::Accepted)
        return Outcome::NotShown;
    if (f == Func::ReadCorrections) {
        m_correctionsLoaded = true;
        emit correctionsRead(w.values);
        emit correctionFieldsRead(w.fields);
    } else {
        emit sourceRead(f == Func::ReadSource1 ? 1 : 2, w.values);
    }
    return w.overflow ? Outcome::EndTick : Outcome::Shown;
}

void SamplingCycle::statusExchange() {
    m_asking = Func::ReadStatus;
    // The transmit lamp lights with the request; the receive lamp keeps its colour from the
    // previous exchange until the wait ends.
    const ReadResult r =
        m_link.read(Func::ReadStatus, Link::StatusWaitMs, [this] { lamp(LinkLamp::Txd, true); });
    m_asking.reset();
    lamp(LinkLamp::Rxd, false);
    lamp(LinkLamp::Txd, false);
    if (!r.taken()) {
        emit readingMissed(Func::ReadStatus);
        return;
    }
    lamp(LinkLamp::Rxd, true);
    const auto s = decodeStatus(byteSpan(r.reply));
    if (s.ok())
        emit statusRead(s.value);
    else
        emit readingMissed(Func::ReadStatus);
}

void SamplingCycle::tick() {
    ++m_ticksRun;
    m_inTick = true;
    QElapsedTimer took;
    took.start();
    emit tickStarted();
    try {
        runPolls();
    } catch (const PortError &e) {
        // No port, or the port went away: the tick ends silently and the next starts afresh.
        if (m_asking)
            emit readingMissed(*std::exchange(m_asking, std::nullopt));
        emit portFailed(e.kind());
    }
    m_inTick = false;
    emit tickFinished();
    // A tick run from the timer's own handler blocks that timer's expiries, so one that fell due
    // meanwhile is counted from the tick's length.
    const bool expired = std::exchange(m_deferred, false) || took.elapsed() >= m_timer.interval();
    if (expired && m_timer.isActive())
        QTimer::singleShot(0, this, &SamplingCycle::onTimer);
}

void SamplingCycle::runPolls() {
    // A write or command waiting for the link goes first: the tick gives way between polls.
    auto yielding = [this] { return m_link.hasQueued() || m_link.isShutDown(); };
    for (Func f : {Func::ReadSource1, Func::ReadSource2, Func::ReadDelays}) {
        if (poll(f) == Outcome::EndTick || yielding())
            return;
    }
    if (!m_correctionsLoaded) {
        m_link.discardInput();
        if (poll(Func::ReadCorrections) == Outcome::EndTick || yielding())
            return;
    }
    statusExchange();
    if (yielding())
        return;
    m_link.settle(Link::StatusWaitMs);
    lamp(LinkLamp::Rxd, false);
}

} // namespace qmx
