#pragma once
// Writing the parameter page to the controller: after confirmation, the eleven items in their
// fixed order, each one confirmed exchange, with the progress bar and label of the page.

#include "parameter_page.h"
#include "write_plan.h"

#include <QObject>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qmx {

class Link;

class ParameterWrite : public QObject {
    Q_OBJECT
public:
    // Connects itself to Write_Command.
    ParameterWrite(Link &link, ParameterPage &page, QWidget *root, QObject *parent = nullptr);

    void Write_Command_Click();

signals:
    void finished();

private:
    void run();
    void sendAll();
    WritePageValues pageValues() const;
    void refuse(const QString &text);
    void finish();

    Link &m_link;
    ParameterPage &m_page;
    QProgressBar *m_bar;
    QLabel *m_label;
    // Write_Command, Read_Command, Restore_Command, Min_Command, Max_Command
    std::array<QPushButton *, 5> m_buttons{};
};

} // namespace qmx
