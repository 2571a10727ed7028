#pragma once
// The six voltage correction values of the test page: written one phase at a time or all six,
// behind the password given at start, each as a checked write (backup before, function 5 read
// back after).

#include "checked_write_prompts.h"
#include "items.h"
#include "language.h"
#include "write_plan.h"

#include <QObject>

#include <array>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace qmx {

class CorrectionBoxes;
class Link;
class Prompter;
class SamplingCycle;

struct CorrectionControls {
    std::array<QLineEdit *, CorrectionCount> boxes{};     // volt1a_corr .. volt2c_corr
    std::array<QPushButton *, CorrectionCount> buttons{}; // write_correct_1A .. write_correct_2C
    QPushButton *writeAll = nullptr;                      // write_correct
    QProgressBar *bar = nullptr;                          // ProgressBar2
    QWidget *writeLabel = nullptr;                        // Write_Label, hidden by the final step
    QLabel *result = nullptr; // Correction_Result_Label: how the last write ended
};

class CorrectionPanel : public QObject {
    Q_OBJECT
public:
    // The boxes take what the corrections' rows say: 0 to 999, three characters.
    static constexpr std::array<int, 6> Progress{16, 32, 48, 60, 72, 90};
    // The quiet line after the last confirmed correction before it is read back: the whole
    // settling pause of a confirmed exchange, counted from its echo.
    static constexpr int SettleBeforeReadBackMs = Link::EchoWaitMs;

    // `boxes` says which boxes show a value that may be written: one read or typed.
    CorrectionPanel(Link &link, Prompter &prompter, Language language, SamplingCycle &sampling,
                    const CorrectionBoxes &boxes, WriteContext &context,
                    const CorrectionControls &controls, QObject *parent = nullptr);

    void writeOne(int phase); // 0..5 = 1A, 1B, 1C, 2A, 2B, 2C
    void writeAll();

signals:
    // The last value is confirmed; the settling pause and the read-back follow (with read-back
    // only).
    void readBackStarted();
    // The write's exchanges are over, before its outcome is told; on every path after
    // readBackStarted.
    void readBackEnded();
    void finished();

private:
    // The box's value as it stands now, checked; the refusal names the box.
    TakenValue taken(int phase) const;
    // Before the question: false, after saying why of every box that cannot be sent, when any
    // of `phases` cannot.
    bool sendable(const std::vector<int> &phases);
    CheckedWriteResult write(const std::vector<int> &phases, CheckedWriteHooks hooks,
                             CheckedWriteOptions &options, CheckedWriteSteps &steps);
    void finalStep();
    void settle();
    void runOne(int phase);
    void runAll();
    void after(const CheckedWriteResult &r, const CheckedWriteOptions &options,
               const CheckedWriteSteps &steps, bool samplingWasOn);

    Link &m_link;
    Prompter &m_prompter;
    Language m_language;
    SamplingCycle &m_sampling;
    const CorrectionBoxes &m_boxes;
    WriteContext &m_context;
    CorrectionControls m_c;
};

} // namespace qmx
