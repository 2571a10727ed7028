#pragma once
// The sampling cycle of the test page: each tick of Graph_Sample_Timer polls the controller
// (functions 10, 11, 4, 5 until the corrections are read, 12) and shows what comes back.

#include "link.h"

#include <QObject>
#include <QTimer>

class QLabel;
class QLineEdit;

namespace qmx {

class SamplingCycle : public QObject {
    Q_OBJECT
public:
    SamplingCycle(Link &link, QWidget *root, QTimer &Graph_Sample_Timer, QObject *parent = nullptr);

    // 0 until the correction values have been read, and again after each successful write.
    std::uint8_t Corr_Loaded = 0;

    // One tick, as the timer runs it: dropped when another exchange holds the link.
    void onTimer();
    int ticksRun() const { return m_ticksRun; }

signals:
    void tickStarted();
    void tickFinished();
    // Every lamp colour the cycle sets, in order: the lamps change faster than a screen shows.
    void lampPainted(QWidget *lamp, const QColor &colour);

private:
    enum class Outcome { Shown, NotShown, EndTick };

    void tick();
    void runPolls();
    Outcome poll(Func f, const std::function<Outcome(std::span<const std::uint8_t>)> &show);
    Outcome showWords(std::span<const std::uint8_t> reply, Func f, QList<QLabel *> labels);
    Outcome showCorrections(std::span<const std::uint8_t> reply);
    void statusExchange();
    void paint(QWidget *lamp, const QColor &c);

    Link &m_link;
    QWidget *m_root;
    QTimer &m_timer;
    QWidget *m_txd;
    QWidget *m_rxd;
    QList<QLabel *> m_source1, m_source2;
    QList<QLineEdit *> m_delays, m_corrections;
    QLabel *m_version;
    int m_ticksRun = 0;
    bool m_inTick = false;
    bool m_deferred = false;
};

} // namespace qmx
