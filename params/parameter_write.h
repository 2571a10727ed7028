#pragma once
// Writing the parameter page to the controller: after confirmation, the eleven items in their
// fixed order, each one confirmed exchange, with the progress bar and label of the page.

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

struct ParameterWriteControls {
    // Write_Command, Read_Command, Restore_Command, Min_Command, Max_Command: disabled while the
    // write runs; a click of the first starts it.
    std::array<QPushButton *, 5> buttons{};
    QProgressBar *bar = nullptr; // ProgressBar1
    QLabel *label = nullptr;     // Write_Label
};

class ParameterWrite : public QObject {
    Q_OBJECT
public:
    ParameterWrite(Link &link, Prompter &prompter, Language language, ParameterPage &page,
                   const ParameterWriteControls &controls, QObject *parent = nullptr);

    void start();

signals:
    void finished();

private:
    void run();
    void sendAll();
    WritePageValues pageValues() const;
    void refuse(const QString &text);
    void finish();

    Link &m_link;
    Prompter &m_prompter;
    Language m_language;
    ParameterPage &m_page;
    ParameterWriteControls m_c;
};

} // namespace qmx
