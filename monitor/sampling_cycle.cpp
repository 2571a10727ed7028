/*
 * A repeating timer samples the controller and shows the replies. Each expiry goes to onTimer,
 * which runs tick under the link's tryRunExclusive. The tick polls the two sources, then the
 * delays, then the corrections while Corr_Loaded is 0, and then the status. Between steps it gives
 * way when the link has queued work or has shut down. m_inTick and m_deferred keep ticks from
 * overlapping. Every lamp change passes through paint, which also emits lampPainted.
 */
#include "sampling_cycle.h"

#include "parameter_names.h"
#include "status_lamps.h"
#include "ui_access.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace qmx {

// control throws when a named control is missing, so construction fails on an incomplete window.
SamplingCycle::SamplingCycle(Link &link, QWidget *root, QTimer &Graph_Sample_Timer, QObject *parent)
    : QObject(parent), m_link(link), m_root(root), m_timer(Graph_Sample_Timer),
      m_txd(control(root, QStringLiteral("TXD_Lamp"))),
      m_rxd(control(root, QStringLiteral("RXD_Lamp"))),
      m_version(control<QLabel>(root, QStringLiteral("Label73"))) {
    for (int i = 0; i < 3; ++i) {
        // The reply's words fill the labels in list order: the three Us labels first, then the Ut
        // label added below.
        m_source1 << control<QLabel>(root, QStringLiteral("Us1_Label(%1)").arg(i));
        m_source2 << control<QLabel>(root, QStringLiteral("Us2_Label(%1)").arg(i));
    }
    m_source1 << control<QLabel>(root, QStringLiteral("Ut1_Label(1)"));
    m_source2 << control<QLabel>(root, QStringLiteral("Ut2_Label(1)"));
    for (const char *n : {"Normal1_Delay", "Normal2_Delay", "Start_Delay"})
        m_delays << control<QLineEdit>(root, QString::fromLatin1(n));
    for (int i = 0; i < CorrectionCount; ++i)
        m_corrections << control<QLineEdit>(root, correctionBoxName(i));
    connect(&m_timer, &QTimer::timeout, this, &SamplingCycle::onTimer);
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

void SamplingCycle::paint(QWidget *lamp, const QColor &c) {
    paintLamp(lamp, c);
    emit lampPainted(lamp, c);
}

SamplingCycle::Outcome
SamplingCycle::poll(Func f, const std::function<Outcome(std::span<const std::uint8_t>)> &show) {
    const QByteArray request = m_link.buildRequest(f);
    paint(m_rxd, lamp::White);
    paint(m_txd, lamp::White);
    m_link.Rxd_Timer.stop();
    m_link.discardInput();
    m_link.processEventsOnce();
    m_link.sendBytes(request);
    paint(m_txd, lamp::Green);
    paint(m_rxd, lamp::White);
    m_link.armReplyTimer(Link::DataWaitMs);
    m_link.waitReplyTimer();
    paint(m_txd, lamp::White);
    const int n = static_cast<int>(replyLength(f));
    if (m_link.port().inBufferCount() != n)
        return Outcome::NotShown;
    const QByteArray reply = m_link.takeInput();
    paint(m_rxd, lamp::Green);
    return show(byteSpan(reply));
}

SamplingCycle::Outcome SamplingCycle::showWords(std::span<const std::uint8_t> reply, Func f,
                                                QList<QLabel *> labels) {
    // Only an accepted reply reaches the labels. An overflow still shows the values, but it ends
    // the tick.
    const WordFields w = decodeWordFields(reply, f);
    if (w.check != ReplyCheck::Accepted)
        return Outcome::NotShown;
    for (std::size_t i = 0; i < w.values.size(); ++i)
        labels[qsizetype(i)]->setText(QString::number(w.values[i]));
    return w.overflow ? Outcome::EndTick : Outcome::Shown;
}

SamplingCycle::Outcome SamplingCycle::showCorrections(std::span<const std::uint8_t> reply) {
    const WordFields w = decodeWordFields(reply, Func::ReadCorrections);
    if (w.check != ReplyCheck::Accepted)
        return Outcome::NotShown;
    // With the flag set, later ticks skip the corrections poll until something clears the flag
    // again.
    Corr_Loaded = 1;
    for (std::size_t i = 0; i < w.values.size(); ++i)
        m_corrections[qsizetype(i)]->setText(QString::number(w.values[i]));
    return w.overflow ? Outcome::EndTick : Outcome::Shown;
}

// The status exchange arms its wait before sending, and it waits StatusWaitMs rather than
// DataWaitMs. Each lamp is looked up by name at every reply, and a missing one throws.
void SamplingCycle::statusExchange() {
    const QByteArray request = m_link.buildRequest(Func::ReadStatus);
    m_link.Rxd_Timer.stop();
    m_link.discardInput();
    m_link.processEventsOnce();
    m_link.armReplyTimer(Link::StatusWaitMs);
    paint(m_txd, lamp::Green);
    m_link.sendBytes(request);
    m_link.waitReplyTimer();
    paint(m_rxd, lamp::White);
    paint(m_txd, lamp::White);
    if (m_link.port().inBufferCount() != static_cast<int>(replyLength(Func::ReadStatus)))
        return;
    const QByteArray reply = m_link.takeInput();
    paint(m_rxd, lamp::Green);
    const auto s = decodeStatus(byteSpan(reply));
    if (!s.ok())
        return;
    for (const LampColour &l : statusLampColours(s.value))
        paint(control(m_root, qname(l.name)), l.colour);
    // The version arrives in tenths: 23 is shown as "2.3".
    m_version->setText(QString::number(s.value.version / 10.0, 'f', 1));
}

// The tick counter and the flags are set outside the try block, so a PortError still clears
// m_inTick and emits tickFinished.
void SamplingCycle::tick() {
    ++m_ticksRun;
    m_inTick = true;
    QElapsedTimer took;
    took.start();
    emit tickStarted();
    try {
        runPolls();
    } catch (const PortError &) {
        // No port, or the port went away: the tick ends silently and the next starts afresh.
    }
    m_inTick = false;
    emit tickFinished();
    // A tick run from the timer's own handler blocks that timer's expiries, so one that fell due
    // meanwhile is counted from the tick's length.
    const bool expired = std::exchange(m_deferred, false) || took.elapsed() >= m_timer.interval();
    // A timer that was stopped meanwhile, as during a correction write, gets no extra tick.
    if (expired && m_timer.isActive())
        QTimer::singleShot(0, this, &SamplingCycle::onTimer);
}

void SamplingCycle::runPolls() {
    // A write or command waiting for the link goes first: the tick gives way between polls.
    auto yielding = [this] { return m_link.hasQueued() || m_link.isShutDown(); };
    if (poll(Func::ReadSource1,
             [this](auto r) { return showWords(r, Func::ReadSource1, m_source1); }) ==
            Outcome::EndTick ||
        yielding())
        return;
    if (poll(Func::ReadSource2,
             [this](auto r) { return showWords(r, Func::ReadSource2, m_source2); }) ==
            Outcome::EndTick ||
        yielding())
        return;
    // This lambda never returns EndTick, so only yielding can stop the tick after the delays poll.
    poll(Func::ReadDelays, [this](auto r) {
        const auto d = decodeDelays(r);
        if (!d.ok())
            return Outcome::NotShown;
        m_delays[0]->setText(QString::number(d.value.normal1));
        m_delays[1]->setText(QString::number(d.value.normal2));
        m_delays[2]->setText(QString::number(d.value.start));
        return Outcome::Shown;
    });
    if (yielding())
        return;
    // The corrections are read only until one reply has been accepted; poll discards input again
    // anyway.
    if (Corr_Loaded == 0) {
        m_link.discardInput();
        if (poll(Func::ReadCorrections, [this](auto r) { return showCorrections(r); }) ==
                Outcome::EndTick ||
            yielding())
            return;
    }
    statusExchange();
    if (yielding())
        return;
    // A further StatusWaitMs pause after the status exchange comes before the RXD lamp returns to
    // white.
    m_link.armReplyTimer(Link::StatusWaitMs);
    m_link.waitReplyTimer();
    paint(m_rxd, lamp::White);
}

} // namespace qmx
