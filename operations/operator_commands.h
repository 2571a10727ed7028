#pragma once
// The command buttons of the one-line diagram: close onto 1# or 2#, automatic mode, manual mode.

#include "language.h"
#include "switching_command.h"

#include <QObject>

#include <array>

class QPushButton;

namespace qmx {

class Prompter;
class SamplingCycle;

struct CommandControls {
    // Shut_Button(0), Shut_Button(1), auto_manu(0), auto_manu(1)
    std::array<QPushButton *, 4> buttons{};
    QWidget *automaticLamp = nullptr; // Shape7
    QWidget *manualLamp = nullptr;    // Shape8
};

class OperatorCommands : public QObject {
    Q_OBJECT
public:
    OperatorCommands(Link &link, Prompter &prompter, Language language, SamplingCycle &sampling,
                     const CommandControls &controls, QObject *parent = nullptr);

    void closeOnto(int Index);
    void setMode(int Index);

signals:
    void finished(bool confirmed);

private:
    void run(Command c, bool modeCommand, int index);
    void setButtonsEnabled(bool on);

    Link &m_link;
    Prompter &m_prompter;
    Language m_language;
    SamplingCycle &m_sampling;
    CommandControls m_c;
};

} // namespace qmx
