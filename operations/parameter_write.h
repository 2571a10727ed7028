#pragma once
// Writing the parameter page to the controller: after confirmation a checked write of the eleven
// items in their fixed order (backup before, read-back after), each one confirmed exchange, with
// the progress bar and label of the page, and the write's outcome left on the page.

#include "checked_write_prompts.h"
#include "language.h"
#include "parameter_page.h"
#include "write_plan.h"

#include <QObject>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qmx {

class Link;
class Prompter;

// Write_Label's text at `value` percent; `doneWording`: the Chinese "已完成 " in both languages.
QString progressText(int value, Language l, bool doneWording);

// What the page shows once the write's step 0..10 is confirmed: the page's own pacing, which is
// not the items' share of the write.
struct WriteProgress {
    int percent = 0;
    bool doneWording = false;  // Write_Label says it with the "done" wording at that moment
    bool showProgress = false; // the bar and the label are made visible after this step
};
WriteProgress writeProgressAt(int step);
// The bar and the label once every item is confirmed, until the read-back begins.
constexpr int WriteDoneProgress = 100;

struct ParameterWriteControls {
    // Write_Command, Read_Command, Restore_Command, Min_Command, Max_Command: disabled while the
    // write runs; a click of the first starts it.
    std::array<QPushButton *, 5> buttons{};
    QProgressBar *bar = nullptr; // ProgressBar1
    QLabel *label = nullptr;     // Write_Label
    QLabel *result = nullptr;    // Write_Result_Label: how the last write ended, where the bar was
};

class ParameterWrite : public QObject {
    Q_OBJECT
public:
    ParameterWrite(Link &link, Prompter &prompter, Language language, ParameterPage &page,
                   WriteContext &context, const ParameterWriteControls &controls,
                   QObject *parent = nullptr);

    void start();

signals:
    // The hold is over and the controller is being read back (a write with read-back only).
    void readBackStarted();
    // The write's exchanges are over, before its outcome is told; on every path after
    // readBackStarted.
    void readBackEnded();
    void finished();

private:
    void run();
    void refuse(const QString &text);
    void showProgress(std::size_t step);
    void holdDone();
    void finish();

    Link &m_link;
    Prompter &m_prompter;
    Language m_language;
    ParameterPage &m_page;
    WriteContext &m_context;
    ParameterWriteControls m_c;
};

} // namespace qmx
