/*
 * Fills the test page from the sampling cycle's signals. Each kind of reading writes its displays
 * and sets its bit in `m_read`; a display is enabled only while its reading has come and the view
 * is not stale. `live()` needs all four bits and no staleness. Each method that may change it
 * compares before and after, emitting `livenessChanged` only on a change. Every lamp colour passes
 * through `paint`, so each one is also emitted as `lampPainted`.
 */
#include "readings_view.h"

#include "controls.h"

#include <QLabel>
#include <QLineEdit>

#include <vector>

namespace qmx {

ReadingsView::ReadingsView(SamplingCycle &sampling, const TestPageControls &controls,
                           Language language, QObject *parent)
    : QObject(parent), m_c(controls),
      m_corrections(new CorrectionBoxes(controls.corrections, language, this)) {
    connect(&sampling, &SamplingCycle::linkLampChanged, this, [this](LinkLamp l, bool green) {
        // `Txd` lights the TXD lamp; any other lamp value lights the RXD lamp.
        paint(l == LinkLamp::Txd ? m_c.txd : m_c.rxd, green ? lamp::Green : lamp::White);
    });
    connect(&sampling, &SamplingCycle::sourceRead, this, &ReadingsView::showSource);
    connect(&sampling, &SamplingCycle::delaysRead, this, &ReadingsView::showDelays);
    // Correction fields go straight to the boxes and set no bit, so they never count toward
    // `live()`.
    connect(&sampling, &SamplingCycle::correctionFieldsRead, m_corrections,
            &CorrectionBoxes::showRead);
    connect(&sampling, &SamplingCycle::statusRead, this, &ReadingsView::showStatus);
    // The view starts with every display greyed until its first reading.
    awaitReadings();
}

std::vector<QWidget *> ReadingsView::displaysOf(Reading r) const {
    switch (r) {
    case Source1:
        return {m_c.source1.begin(), m_c.source1.end()};
    case Source2:
        return {m_c.source2.begin(), m_c.source2.end()};
    case Delays:
        return {m_c.delays.begin(), m_c.delays.end()};
    // `Version` fills the version label; `ReadingCount` is never passed, as the loops stop before
    // it.
    case Version:
    case ReadingCount:
        break;
    }
    return {m_c.version};
}

void ReadingsView::awaitReadings() {
    const bool wasLive = live();
    m_read.reset();
    m_corrections->markOld();
    for (int r = 0; r < ReadingCount; ++r)
        for (QWidget *w : displaysOf(Reading(r)))
            w->setEnabled(false);
    showLiveness(wasLive);
}

void ReadingsView::gotReading(Reading r) {
    const bool wasLive = live();
    m_read.set(r);
    // A reading that arrives while stale is still counted but stays greyed until
    // `markStale(false)` enables it.
    if (!m_stale)
        for (QWidget *w : displaysOf(r))
            w->setEnabled(true);
    showLiveness(wasLive);
}

void ReadingsView::showLiveness(bool wasLive) {
    if (wasLive != live())
        emit livenessChanged(live());
}

void ReadingsView::paint(QWidget *lamp, const QColor &c) {
    paintLamp(lamp, c);
    emit lampPainted(lamp, c);
}

void ReadingsView::markStale(bool stale) {
    const bool wasLive = live();
    m_stale = stale;
    // Back from stale, a value shows as a reading again only if it ever was one.
    for (int r = 0; r < ReadingCount; ++r)
        for (QWidget *w : displaysOf(Reading(r)))
            w->setEnabled(!stale && m_read.test(r));
    if (stale) {
        for (QWidget *l : m_c.statusLamps)
            paint(l, lamp::DesignGrey);
        m_corrections->markOld();
    }
    showLiveness(wasLive);
}

void ReadingsView::showSource(int source, const std::vector<std::uint16_t> &volts) {
    // Any source other than 1 is taken as source 2. The loop stops at the shorter of the two
    // arrays: three volts fill the first three labels and the fourth keeps its text.
    const auto &labels = source == 1 ? m_c.source1 : m_c.source2;
    for (std::size_t i = 0; i < volts.size() && i < labels.size(); ++i)
        labels[i]->setText(QString::number(volts[i]));
    gotReading(source == 1 ? Source1 : Source2);
}

void ReadingsView::showDelays(const DelaysReply &d) {
    m_c.delays[0]->setText(QString::number(d.normal1));
    m_c.delays[1]->setText(QString::number(d.normal2));
    m_c.delays[2]->setText(QString::number(d.start));
    gotReading(Delays);
}

void ReadingsView::showStatus(const StatusReply &s) {
    const TransferStatus status = transferStatus(s);
    const auto colours = statusLampColours(status);
    for (std::size_t i = 0; i < StatusLampCount; ++i)
        paint(m_c.statusLamps[i], colours[i].colour);
    // `versionTenths` of 12 shows as "1.2".
    m_c.version->setText(QString::number(status.versionTenths / 10.0, 'f', 1));
    gotReading(Version);
}

} // namespace qmx
