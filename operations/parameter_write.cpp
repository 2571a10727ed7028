/*
 * Runs the page's write of the parameter items to the controller. A click on the first button
 * starts `run` as the link's exclusive job. `run` plans the write from the page, asks for
 * confirmation, then hands the items to `runCheckedWrite` with hooks that move the progress bar
 * and label as each item is confirmed. Once all are written, the done percentage is held for a
 * settle time before any read-back. The read-back values, the record and the outcome note follow,
 * and every path ends in `finish`.
 */
#include "parameter_write.h"

#include "controls.h"
#include "link.h"
#include "prompts.h"
#include "refusal_text.h"
#include "texts.h"
#include "unit_recording.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <array>

namespace qmx {

QString progressText(int value, Language l, bool doneWording) {
    return text(doneWording ? Text::WriteProgressDone : Text::WriteProgress, l).arg(value);
}

// The pacing is a fixed table indexed by the confirmed step, read as {percent, doneWording,
// showProgress}. Step 0 shows 10% and makes the bar visible; step 1 shows 15% with the done
// wording; the last three steps all stay at 90. `at()` throws `std::out_of_range` for a step
// outside the table.
WriteProgress writeProgressAt(int step) {
    static constexpr std::array<WriteProgress, WriteStepCount> pacing{{
        {10, false, true},
        {15, true, false},
        {20, false, true},
        {35, false, false},
        {50, false, false},
        {60, false, false},
        {70, false, false},
        {80, false, false},
        {90, false, false},
        {90, false, false},
        {90, false, false},
    }};
    return pacing.at(static_cast<std::size_t>(step));
}

ParameterWrite::ParameterWrite(Link &link, Prompter &prompter, Language language,
                               ParameterPage &page, WriteContext &context,
                               const ParameterWriteControls &controls, QObject *parent)
    : QObject(parent), m_link(link), m_prompter(prompter), m_language(language), m_page(page),
      m_context(context), m_c(controls) {
    // Only the first button starts a write; the other four are only disabled while it runs.
    connect(m_c.buttons[0], &QPushButton::clicked, this, &ParameterWrite::start);
}

void ParameterWrite::start() {
    m_link.runExclusive(QStringLiteral("Write_Command"), [this] { run(); });
}

void ParameterWrite::refuse(const QString &message) {
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok, message,
                       text(Text::WriteConfirmTitle, m_language));
}

void ParameterWrite::run() {
    // Each item is taken from the page as it stands now. A refusal names the value at fault, adds
    // that nothing was sent, and still goes through `finish` so `finished` is emitted.
    const WritePlan plan = planWrite([this](std::uint8_t item) { return m_page.take(item); });
    if (!plan.ok()) {
        refuse(sentences(valueRefusalText(*plan.refusal, m_language),
                         text(CommonText::NothingSent, m_language), m_language));
        finish();
        return;
    }
    if (!confirmWrite(m_prompter, m_language)) {
        finish();
        return;
    }
    // Buttons are disabled only after the plan and the confirmation passed, so a refusal or a
    // declined prompt changes nothing but what `finish` resets.
    for (QPushButton *b : m_c.buttons)
        b->setEnabled(false);
    m_c.result->hide();

    CheckedWriteSteps steps;
    steps.items = parameterItems();
    // The page stays editable during the write: each item goes out as the page holds it at its
    // turn, checked then, and only it.
    steps.take = [this, &steps](std::size_t i) { return m_page.take(steps.items[i]); };
    CheckedWriteOptions options = writeOptions(m_context, BackupMadeBy::PageWrite);
    // Items the page never shows go out as this write's own backup read finds them: whatever
    // the page was told of them may be another unit's.
    options.fromController = {hiddenItems().begin(), hiddenItems().end()};
    CheckedWriteHooks hooks = promptingHooks(m_prompter, m_language);
    // `i` is the index of the confirmed item, so step 0 is the first item.
    hooks.confirmed = [this](std::size_t i, quint16) { showProgress(i); };
    // `verify` is copied when the hook is made, so `readBackStarted` follows the options this
    // write was started with.
    hooks.allWritten = [this, verify = options.verify] {
        holdDone();
        if (verify)
            emit readBackStarted();
    };
    const CheckedWriteResult r = runCheckedWrite(m_link, steps, options, hooks);
    // Emitted even when no read-back started, so a listener that saw `readBackStarted` always sees
    // its end.
    emit readBackEnded();
    m_c.bar->setVisible(false);
    m_c.label->setVisible(false);
    if (const auto read = readBackValues(r))
        m_context.noteRead(*read);
    if (m_context.recording)
        m_context.recording->recordPageWrite(r);
    const auto restore =
        reportWrite(m_link, m_prompter, m_language, options, steps, r, m_context.recording);
    // No outcome note is written on a link that was shut down meanwhile.
    if (!m_link.isShutDown())
        showOutcomeNote(m_c.result, r, m_language, restore);
    finish();
}

void ParameterWrite::showProgress(std::size_t i) {
    const WriteProgress step = writeProgressAt(int(i));
    if (step.showProgress) {
        m_c.bar->setVisible(true);
        m_c.label->setVisible(true);
    }
    m_c.bar->setValue(step.percent);
    m_c.label->setText(progressText(step.percent, m_language, step.doneWording));
}

void ParameterWrite::holdDone() {
    m_c.bar->setValue(WriteDoneProgress);
    m_c.label->setText(progressText(WriteDoneProgress, m_language, true));
    // The bar stays at 100% for `SettleBeforeReadBackMs` before it is hidden.
    m_link.settle(SettleBeforeReadBackMs);
    // As the design has it, the bar and the label go after the hold; the read-back follows.
    m_c.bar->setVisible(false);
    m_c.label->setVisible(false);
}

void ParameterWrite::finish() {
    m_c.bar->setVisible(false);
    m_c.label->setVisible(false);
    for (QPushButton *b : m_c.buttons)
        b->setEnabled(true);
    emit finished();
}

} // namespace qmx
