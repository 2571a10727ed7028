/*
 * Wires the four switching buttons, found by name under the root widget, to clicks that queue a
 * command on the Link, keyed by command code so repeated clicks while busy collapse into one. run
 * disables the buttons and stops the sampling timer, waits out the command pause, and sends a
 * command frame whose register low byte is the command code. It then re-enables the buttons,
 * repaints the mode lamps for mode commands, warns when no echo confirmed the command, restarts
 * sampling every second and reports the outcome.
 */
#include "operator_commands.h"

#include "ui_access.h"

#include <QPushButton>

namespace qmx {

namespace {
const QColor Green(0, 255, 0);
const QColor White(255, 255, 255);
} // namespace

QString noResponseText(std::uint8_t langFlag) {
    return langFlag == 1 ? QStringLiteral("Warning!       \rNo respond or data tranfer error!")
                         : QStringLiteral("警告!       \r控制器没反应或数据传输错误!");
}

QString noResponseTitle(std::uint8_t langFlag) {
    return langFlag == 1 ? QStringLiteral("warning") : QStringLiteral("告警");
}

OperatorCommands::OperatorCommands(Link &link, QWidget *root, QTimer &Graph_Sample_Timer,
                                   QObject *parent)
    : QObject(parent), m_link(link), m_root(root), m_timer(Graph_Sample_Timer) {
    // The order sets the indexes: 0 and 1 are the shut buttons, 2 and 3 the mode buttons, as the
    // connects below rely on.
    for (const char *n : {"Shut_Button(0)", "Shut_Button(1)", "auto_manu(0)", "auto_manu(1)"})
        m_buttons << control<QPushButton>(root, QString::fromLatin1(n));
    for (int i = 0; i < 2; ++i) {
        connect(m_buttons[i], &QPushButton::clicked, this, [this, i] { Shut_Button_Click(i); });
        connect(m_buttons[2 + i], &QPushButton::clicked, this, [this, i] { auto_manu_Click(i); });
    }
}

void OperatorCommands::Shut_Button_Click(int Index) {
    const Command c = Index == 0 ? Command::CloseOnto1 : Command::CloseOnto2;
    m_link.runExclusive(QStringLiteral("command %1").arg(int(c)),
                        [=, this] { run(c, false, Index); });
}

// Index 0 gives Automatic (code 3) and any other index gives Manual (code 4), so the queue keys
// are "command 3" and "command 4".
void OperatorCommands::auto_manu_Click(int Index) {
    const Command c = Index == 0 ? Command::Automatic : Command::Manual;
    m_link.runExclusive(QStringLiteral("command %1").arg(int(c)),
                        [=, this] { run(c, true, Index); });
}

void OperatorCommands::setButtonsEnabled(bool on) {
    for (QPushButton *b : m_buttons)
        b->setEnabled(on);
}

void OperatorCommands::run(Command c, bool modeCommand, int index) {
    setButtonsEnabled(false);
    m_timer.stop();
    // Cleared before the pause, so a port fault or shutdown during the wait still counts as
    // unanswered.
    m_link.Rx_OK = false;
    try {
        m_link.port().setOutBufferCount(0);
        // The command leaves 1.5 s after the click at the earliest.
        m_link.armReplyTimer(Link::CommandPauseMs);
        m_link.waitReplyTimer();
        // All frame members are zeroed first, so nothing left from an earlier write goes out with
        // the command.
        m_link.frame = FrameMembers{};
        m_link.frame.Frame_Func = static_cast<std::uint8_t>(Func::Command);
        m_link.frame.Frame_Reg_Lo = static_cast<std::uint8_t>(c);
        m_link.Rx_OK = false;
        m_link.processEventsOnce();
        m_link.Send_Sub();
    } catch (const PortError &) {
        // No port open: the command counts as unanswered.
        m_link.Rx_OK = false;
    }
    // While the program ends, buttons, lamps, prompt and timer are left alone.
    if (m_link.isShutDown())
        return;
    setButtonsEnabled(true);
    if (modeCommand) {
        // Shape7 lights green for automatic (index 0) and Shape8 for manual (index 1); the other
        // lamp turns white.
        paintLamp(control(m_root, QStringLiteral("Shape7")), index == 0 ? Green : White);
        paintLamp(control(m_root, QStringLiteral("Shape8")), index == 1 ? Green : White);
    }
    const bool confirmed = m_link.Rx_OK;
    if (!confirmed)
        m_link.prompter().message(PromptIcon::Information, PromptButtons::Ok,
                                  noResponseText(m_link.langFlag()),
                                  noResponseTitle(m_link.langFlag()));
    // Sampling always resumes at 1000 ms, whatever interval the timer had before.
    m_timer.setInterval(1000);
    m_timer.start();
    emit finished(confirmed);
}

} // namespace qmx
