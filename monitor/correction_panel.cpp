/*
 * Each correction button, and the write-all button, starts a write that runs under the link's
 * exclusive hold. Every value is checked before anything is sent. The operator must confirm the
 * write. Sampling is stopped for the write and restarted only after a write succeeds. Every path
 * ends in finalStep, which emits finished.
 */
#include "correction_panel.h"

#include "item_write.h"
#include "link.h"
#include "prompts.h"
#include "sampling_cycle.h"
#include "texts.h"
#include "value_text.h"
#include "write_plan.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace qmx {

CorrectionPanel::CorrectionPanel(Link &link, Prompter &prompter, Language language,
                                 SamplingCycle &sampling, QTimer &sampleTimer,
                                 const CorrectionControls &controls, QObject *parent)
    : QObject(parent), m_link(link), m_prompter(prompter), m_language(language),
      m_sampling(sampling), m_timer(sampleTimer), m_c(controls) {
    // i is captured by value, so each button writes only its own phase.
    for (int i = 0; i < CorrectionCount; ++i)
        connect(m_c.buttons[std::size_t(i)], &QPushButton::clicked, this,
                [this, i] { writeOne(i); });
    connect(m_c.writeAll, &QPushButton::clicked, this, &CorrectionPanel::writeAll);
}

// A box is usable only when its text checks within 0..MaxCorrection. Otherwise a message names the
// box and the allowed range, and it says either that nothing was sent or which items went out
// before the stop, taken from written.
std::optional<quint16> CorrectionPanel::take(int phase, const std::vector<std::uint8_t> &written,
                                             bool started) {
    const QString shown = m_c.boxes[std::size_t(phase)]->text();
    const CheckedValue c = checkValue(shown, 0, MaxCorrection);
    if (c.ok())
        return c.value;
    const QString refusal = text(Text::ValueRefused, m_language)
                                .arg(correctionName(phase, m_language), shown, QStringLiteral("0"),
                                     QString::number(MaxCorrection));
    const QString tail =
        started ? text(Text::WriteStoppedAfter, m_language).arg(itemList(written, m_language))
                : text(Text::NothingSent, m_language);
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok,
                       sentences(refusal, tail, m_language),
                       text(Text::WriteErrorTitle, m_language));
    return std::nullopt;
}

void CorrectionPanel::finalStep() {
    m_c.bar->hide();
    m_c.writeLabel->hide();
    m_c.writeAll->setEnabled(true);
    emit finished();
}

// Marks the correction values as unread and restarts the sample timer that runOne or runAll
// stopped; a failed write does not reach here, so the timer stays stopped.
void CorrectionPanel::settle() {
    m_sampling.correctionsLoaded = false;
    m_timer.start();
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

void CorrectionPanel::runOne(int phase) {
    // The value is checked before the question is asked, so a bad box is reported without asking
    // for confirmation.
    if (!take(phase, {}, false) || !confirmWrite(m_prompter, m_language))
        return finalStep();
    // Taken again now: the box may have changed while the question was open.
    const auto value = take(phase, {}, false);
    if (!value)
        return finalStep();
    m_timer.stop();
    try {
        // The item number counts up from FirstCorrectionItem: phase 3 writes FirstCorrectionItem +
        // 3.
        if (writeItem(m_link, std::uint8_t(FirstCorrectionItem + phase), *value,
                      [this] { return retryAfterFailures(m_prompter, m_language); }))
            settle();
    } catch (const PortError &) {
        showNoPortWarning(m_prompter, m_language);
    }
    // Reached after success, failure and a lost port alike, so the controls are restored once per
    // run.
    finalStep();
}

void CorrectionPanel::runAll() {
    // A write that cannot complete sends nothing.
    for (int i = 0; i < CorrectionCount; ++i)
        if (!take(i, {}, false))
            return finalStep();
    if (!confirmWrite(m_prompter, m_language))
        return finalStep();
    m_timer.stop();
    // Kept disabled for the whole run; finalStep enables it again.
    m_c.writeAll->setEnabled(false);
    m_c.bar->show();
    std::vector<std::uint8_t> written;
    try {
        for (int i = 0; i < CorrectionCount; ++i) {
            // The boxes stay editable: each value is taken, and checked, at its turn.
            const auto value = take(i, written, true);
            const auto item = std::uint8_t(FirstCorrectionItem + i);
            // A refused value or a failed write stops the run at that item. The items already
            // written stay written and are listed in the refusal message.
            if (!value || !writeItem(m_link, item, *value,
                                     [this] { return retryAfterFailures(m_prompter, m_language); }))
                return finalStep();
            written.push_back(item);
            // After the third item (i = 2) the bar shows Progress[2], which is 48; it moves to 100
            // only once the loop completes.
            m_c.bar->setValue(Progress[std::size_t(i)]);
        }
        m_c.bar->setValue(100);
        settle();
    } catch (const PortError &) {
        showNoPortWarning(m_prompter, m_language);
    }
    finalStep();
}

} // namespace qmx
