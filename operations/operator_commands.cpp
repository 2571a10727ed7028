/*
 * Binds the four command buttons to switching commands. Each click queues an exclusive run on the
 * link, which disables the buttons, pauses sampling, sends the command and takes its confirmation.
 * It then enables the buttons again, repaints the mode lamps for a mode command, tells the
 * operator when no answer came, resumes sampling and reports the outcome.
 */
#include "operator_commands.h"

#include "controls.h"
#include "lamp_colours.h"
#include "prompts.h"
#include "sampling_cycle.h"

#include <QPushButton>

namespace qmx {

OperatorCommands::OperatorCommands(Link &link, Prompter &prompter, Language language,
                                   SamplingCycle &sampling, const CommandControls &controls,
                                   QObject *parent)
    : QObject(parent), m_link(link), m_prompter(prompter), m_language(language),
      m_sampling(sampling), m_c(controls) {
    // Buttons 0 and 1 close onto source 1 or 2, and buttons 2 and 3 pick automatic or manual; i is
    // captured by value, so each lambda keeps its own index.
    for (int i = 0; i < 2; ++i) {
        connect(m_c.buttons[std::size_t(i)], &QPushButton::clicked, this,
                [this, i] { closeOnto(i); });
        connect(m_c.buttons[std::size_t(2 + i)], &QPushButton::clicked, this,
                [this, i] { setMode(i); });
    }
}

void OperatorCommands::closeOnto(int Index) {
    const Command c = Index == 0 ? Command::CloseOnto1 : Command::CloseOnto2;
    // The lambda copies c and Index because the run starts when the link is free, which may be
    // after this call returns.
    m_link.runExclusive(QStringLiteral("command %1").arg(int(c)),
                        [=, this] { run(c, false, Index); });
}

void OperatorCommands::setMode(int Index) {
    const Command c = Index == 0 ? Command::Automatic : Command::Manual;
    m_link.runExclusive(QStringLiteral("command %1").arg(int(c)),
                        [=, this] { run(c, true, Index); });
}

void OperatorCommands::setButtonsEnabled(bool on) {
    for (QPushButton *b : m_c.buttons)
        b->setEnabled(on);
}

void OperatorCommands::run(Command c, bool modeCommand, int index) {
    setButtonsEnabled(false);
    m_sampling.pause();
    bool confirmed = false;
    try {
        confirmed = sendSwitchingCommand(m_link, c);
    } catch (const PortError &) {
        // No port open: the command counts as unanswered.
    }
    // On shutdown the run stops here: the buttons stay disabled, the lamps and sampling are left
    // as they are, and finished is not emitted.
    if (m_link.isShutDown())
        return;
    setButtonsEnabled(true);
    if (modeCommand) {
        // The lamps are painted whether or not the command was confirmed, green for the mode sent
        // and white for the other; for example, index 1 (manual) paints the automatic lamp white
        // and the manual lamp green.
        paintLamp(m_c.automaticLamp, index == 0 ? lamp::Green : lamp::White);
        paintLamp(m_c.manualLamp, index == 1 ? lamp::Green : lamp::White);
    }
    if (!confirmed)
        showNoResponse(m_prompter, m_language);
    m_sampling.resume();
    emit finished(confirmed);
}

} // namespace qmx
