#pragma once
// Reading the parameter page from the controller: function 1, then function 3, each with one
// fixed 400 ms wait and no retry. The page takes both replies or nothing.

#include "item_values.h"
#include "language.h"
#include "parameter_page.h"
#include "read_check.h"

#include <QObject>

class QLabel;
class QPushButton;

namespace qmx {

class Link;
class Prompter;

struct ParameterReadControls {
    QPushButton *read = nullptr;  // Read_Command
    QPushButton *write = nullptr; // Write_Command
    QWidget *rxdLamp = nullptr;   // RXD_Lamp, green when a reply is taken
    // Write_Result_Label: the last write's note goes with a read, which leaves its own
    QLabel *writeNote = nullptr;
};

class ParameterRead : public QObject {
    Q_OBJECT
public:
    // Connects itself to Read_Command.
    ParameterRead(Link &link, Prompter &prompter, Language language, ParameterPage &page,
                  const ParameterReadControls &controls, QObject *parent = nullptr);

    void start();

signals:
    // The read holds the link now (a read queued behind an exchange starts when that ends).
    void started();
    void finished();
    // The page took the controller's values: those of function 3 and the options it has.
    void controllerRead(const ControllerValues &values);

private:
    void run();
    void apply(const OptionsToApply &options, const ParamsToApply &params);
    // Values the page cannot take: says each with what it holds, and offers a new unit's values
    // in their place when both replies came whole (`params` empty: function 3 got no reply).
    void refuse(const QByteArray &options, const QByteArray &params);
    void noReply();
    void finish();

    Link &m_link;
    Prompter &m_prompter;
    Language m_language;
    ParameterPage &m_page;
    ParameterReadControls m_c;
    bool m_applied = false; // the page took this read's values
};

} // namespace qmx
