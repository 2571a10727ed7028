#pragma once
// Shows the sampling cycle's readings on the test page: voltages, delays, corrections, version,
// the status lamps and the two link lamps.

#include "correction_boxes.h"
#include "lamp_colours.h"
#include "language.h"
#include "sampling_cycle.h"

#include <QColor>
#include <QObject>

#include <array>
#include <bitset>
#include <vector>

class QLabel;
class QLineEdit;
class QWidget;

namespace qmx {

struct TestPageControls {
    std::array<QLabel *, 4> source1{};        // Us1_Label(0..2), Ut1_Label(1)
    std::array<QLabel *, 4> source2{};        // Us2_Label(0..2), Ut2_Label(1)
    std::array<QLineEdit *, 3> delays{};      // Normal1_Delay, Normal2_Delay, Start_Delay
    std::array<QLineEdit *, 6> corrections{}; // volt1a_corr .. volt2c_corr
    QLabel *version = nullptr;                // Label73
    QWidget *txd = nullptr;                   // TXD_Lamp
    QWidget *rxd = nullptr;                   // RXD_Lamp
    std::array<QWidget *, StatusLampCount> statusLamps{}; // in statusLampNames order
};

class ReadingsView : public QObject {
    Q_OBJECT
public:
    ReadingsView(SamplingCycle &sampling, const TestPageControls &controls, Language language,
                 QObject *parent = nullptr);

    // The correction boxes and where what they show came from.
    CorrectionBoxes &corrections() { return *m_corrections; }

    // The port went away: the values shown are old. They are greyed and the status lamps go back
    // to their grey of no reply, until marked fresh again when the port is back. The corrections
    // shown were read on that connection: they stay old until read again.
    void markStale(bool stale);
    bool stale() const { return m_stale; }
    // The values shown are not (or no longer) readings of the controller now on the line: each
    // is greyed until its own reading comes, the corrections too. The view starts this way.
    void awaitReadings();
    // Every value shown is a reading, and the link has not gone since.
    bool live() const { return !m_stale && m_read.all(); }

signals:
    // Every lamp colour set, in order: the lamps change faster than a screen shows.
    void lampPainted(QWidget *lamp, const QColor &colour);
    // live() changed.
    void livenessChanged(bool live);

private:
    void paint(QWidget *lamp, const QColor &c);
    void showSource(int source, const std::vector<std::uint16_t> &volts);
    void showDelays(const DelaysReply &d);
    void showStatus(const StatusReply &s);
    // The displays each kind of reading fills, greyed while it is not a reading.
    enum Reading { Source1, Source2, Delays, Version, ReadingCount };
    std::vector<QWidget *> displaysOf(Reading r) const;
    void gotReading(Reading r);
    void showLiveness(bool wasLive);

    TestPageControls m_c;
    CorrectionBoxes *m_corrections;
    bool m_stale = false;
    std::bitset<ReadingCount> m_read;
};

} // namespace qmx
