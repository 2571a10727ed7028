#include "correction_panel.h"

#include "controls.h"
#include "correction_boxes.h"
#include "link.h"
#include "parameter_page.h"
#include "prompts.h"
#include "refusal_text.h"
#include "sampling_cycle.h"
#include "texts.h"
#include "unit_recording.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace qmx {

CorrectionPanel::CorrectionPanel(Link &link, Prompter &prompter, Language language,
                                 SamplingCycle &sampling, const CorrectionBoxes &boxes,
                                 WriteContext &context, const CorrectionControls &controls,
                                 QObject *parent)
    : QObject(parent), m_link(link), m_prompter(prompter), m_language(language),
      m_sampling(sampling), m_boxes(boxes), m_context(context), m_c(controls) {
    for (int i = 0; i < CorrectionCount; ++i)
        connect(m_c.buttons[std::size_t(i)], &QPushButton::clicked, this,
                [this, i] { writeOne(i); });
    connect(m_c.writeAll, &QPushButton::clicked, this, &CorrectionPanel::writeAll);
}

TakenValue CorrectionPanel::taken(int phase) const {
    const std::uint8_t item = correctionItems().at(std::size_t(phase));
    const QString shown = m_c.boxes[std::size_t(phase)]->text();
    // A value neither read nor typed never goes out, whatever it looks like.
    if (!m_boxes.whyNotSendable(phase).isEmpty()) {
        const ItemInfo &row = itemInfo(item);
        return {std::nullopt, ValueRefusal{item, shown, row.min, row.max}};
    }
    return takeShown(item, shown);
}

bool CorrectionPanel::sendable(const std::vector<int> &phases) {
    QStringList why;
    for (int phase : phases) {
        if (const QString box = m_boxes.whyNotSendable(phase); !box.isEmpty())
            why << box;
        else if (const TakenValue t = taken(phase); !t.value)
            why << valueRefusalText(*t.refusal, m_language);
    }
    if (why.isEmpty())
        return true;
    why << text(CommonText::NothingSent, m_language);
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok,
                       why.join(m_language == Language::English ? QStringLiteral(" ") : QString()),
                       text(Text::WriteErrorTitle, m_language));
    return false;
}

void CorrectionPanel::finalStep() {
    m_c.bar->hide();
    m_c.writeLabel->hide();
    m_c.writeAll->setEnabled(true);
    emit finished();
}

void CorrectionPanel::settle() {
    m_sampling.reloadCorrections();
    m_sampling.resume();
    // The settling pause is what is left of the confirmed exchange's echo wait.
    m_link.settleEcho();
}

void CorrectionPanel::writeOne(int phase) {
    m_link.runExclusive(QStringLiteral("correction %1").arg(phase),
                        [this, phase] { runOne(phase); });
}

void CorrectionPanel::writeAll() {
    m_link.runExclusive(QStringLiteral("corrections"), [this] { runAll(); });
}

CheckedWriteResult CorrectionPanel::write(const std::vector<int> &phases, CheckedWriteHooks hooks,
                                          CheckedWriteOptions &options, CheckedWriteSteps &steps) {
    m_c.result->hide();
    for (int phase : phases)
        steps.items.push_back(correctionItems().at(std::size_t(phase)));
    // The boxes stay editable: each value is taken, and checked, at its turn.
    steps.take = [this, phases](std::size_t i) { return taken(phases[i]); };
    options = writeOptions(m_context, BackupMadeBy::CorrectionWrite);
    if (options.verify) {
        // A confirmed correction is followed by a quiet line while the unit stores the value;
        // a read-back within that pause may be answered with the old one.
        hooks.allWritten = [this, shown = hooks.allWritten] {
            if (shown)
                shown();
            // The quiet pause is the read-back's first part: the note covers both.
            emit readBackStarted();
            m_link.settle(SettleBeforeReadBackMs);
        };
    }
    const CheckedWriteHooks asked = promptingHooks(m_prompter, m_language);
    hooks.backupFailed = asked.backupFailed;
    hooks.writeWithoutBackup = asked.writeWithoutBackup;
    hooks.retryAfterFailures = asked.retryAfterFailures;
    CheckedWriteResult r = runCheckedWrite(m_link, steps, options, hooks);
    emit readBackEnded();
    return r;
}

void CorrectionPanel::after(const CheckedWriteResult &r, const CheckedWriteOptions &options,
                            const CheckedWriteSteps &steps, bool samplingWasOn) {
    if (r.notWritten.empty() && r.end != WriteEnd::NoBackup) {
        // Every value confirmed: the next tick reads all six back into the boxes, whatever the
        // read-back found.
        settle();
    } else if (r.written.items.empty() &&
               (r.end == WriteEnd::NoBackup || r.end == WriteEnd::Refused) && samplingWasOn) {
        // Nothing went out: as after Cancel in the confirmation, sampling goes on. A write that
        // failed keeps it stopped until the test page is chosen again.
        m_sampling.resume();
    }
    m_c.bar->hide();
    m_c.writeLabel->hide();
    if (m_context.recording)
        m_context.recording->recordWrite(r);
    const auto restore =
        reportWrite(m_link, m_prompter, m_language, options, steps, r, m_context.recording);
    if (!m_link.isShutDown())
        showOutcomeNote(m_c.result, r, m_language, restore);
}

void CorrectionPanel::runOne(int phase) {
    if (!sendable({phase}) || !confirmWrite(m_prompter, m_language))
        return finalStep();
    const bool samplingWasOn = m_sampling.isRunning();
    m_sampling.pause();
    CheckedWriteOptions options;
    CheckedWriteSteps steps;
    const CheckedWriteResult r = write({phase}, {}, options, steps);
    after(r, options, steps, samplingWasOn);
    finalStep();
}

void CorrectionPanel::runAll() {
    // A write that cannot complete sends nothing.
    if (!sendable({0, 1, 2, 3, 4, 5}))
        return finalStep();
    if (!confirmWrite(m_prompter, m_language))
        return finalStep();
    const bool samplingWasOn = m_sampling.isRunning();
    m_sampling.pause();
    m_c.writeAll->setEnabled(false);
    m_c.bar->show();
    CheckedWriteHooks hooks;
    hooks.confirmed = [this](std::size_t i, quint16) { m_c.bar->setValue(Progress[i]); };
    hooks.allWritten = [this] { m_c.bar->setValue(100); };
    CheckedWriteOptions options;
    CheckedWriteSteps steps;
    const CheckedWriteResult r = write({0, 1, 2, 3, 4, 5}, hooks, options, steps);
    after(r, options, steps, samplingWasOn);
    finalStep();
}

} // namespace qmx
