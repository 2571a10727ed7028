#pragma once
// The six voltage correction values of the test page: written one phase at a time or all six,
// behind the password given at start.

#include "link.h"

#include <QObject>
#include <QTimer>

#include <array>

class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qmx {

class SamplingCycle;

class CorrectionPanel : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint8_t FirstItem = 11; // 1A; 1B..2C follow as 12..16
    static constexpr std::array<int, 6> Progress{16, 32, 48, 60, 72, 90};

    CorrectionPanel(Link &link, SamplingCycle &sampling, QWidget *root, QTimer &Graph_Sample_Timer,
                    QObject *parent = nullptr);

    void writeOne(int phase); // 0..5 = 1A, 1B, 1C, 2A, 2B, 2C
    void writeAll();

signals:
    void finished();

private:
    bool confirmed();
    // A box must hold a whole number (or nothing, which writes 0); otherwise says which box.
    bool acceptable(int phase);
    void finalStep();
    void settle();
    void runOne(int phase);
    void runAll();

    Link &m_link;
    SamplingCycle &m_sampling;
    QTimer &m_timer;
    std::array<QLineEdit *, 6> m_boxes{};
    QProgressBar *m_bar;
    QWidget *m_writeLabel;
    QPushButton *m_writeAll;
};

} // namespace qmx
