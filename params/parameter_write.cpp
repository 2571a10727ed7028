/*
 * Drives the Write button. The page's current values are planned and checked as a whole, the
 * operator confirms, and the items are then written one per step inside the link's exclusive
 * section. pageValues copies the page into a WritePageValues snapshot and is taken again at each
 * step. The progress bar and label appear after the step that asks for them. finish hides them,
 * re-enables every button and emits finished on every path, including a refusal, a cancel and a
 * PortError.
 */
#include "parameter_write.h"

#include "item_write.h"
#include "link.h"
#include "prompts.h"
#include "texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace qmx {

ParameterWrite::ParameterWrite(Link &link, Prompter &prompter, Language language,
                               ParameterPage &page, const ParameterWriteControls &controls,
                               QObject *parent)
    : QObject(parent), m_link(link), m_prompter(prompter), m_language(language), m_page(page),
      m_c(controls) {
    // Only buttons[0] starts a write, but the whole list is disabled while it runs.
    connect(m_c.buttons[0], &QPushButton::clicked, this, &ParameterWrite::start);
}

void ParameterWrite::start() {
    m_link.runExclusive(QStringLiteral("Write_Command"), [this] { run(); });
}

WritePageValues ParameterWrite::pageValues() const {
    WritePageValues v;
    v.priority = m_page.priority();
    v.acIndex = m_page.acIndex();
    v.genContact = m_page.genContact();
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        v.displays[i] = m_page.display(static_cast<ScrollParam>(i));
    v.check1 = m_page.check1();
    return v;
}

void ParameterWrite::refuse(const QString &message) {
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok, message,
                       text(Text::WriteConfirmTitle, m_language));
}

void ParameterWrite::run() {
    // The whole plan is checked before confirmation is asked, so a bad value is refused before
    // anything is sent.
    const WritePlan plan = planWrite(pageValues(), m_language);
    if (!plan.ok()) {
        refuse(plan.error);
        finish();
        return;
    }
    if (!confirmWrite(m_prompter, m_language)) {
        finish();
        return;
    }
    for (QPushButton *b : m_c.buttons)
        b->setEnabled(false);
    try {
        sendAll();
    } catch (const PortError &e) {
        qCInfo(lcWire) << "parameter write ended by the port:" << e.what();
        if (!m_link.isShutDown())
            m_prompter.message(PromptIcon::Information, PromptButtons::Ok,
                               text(Text::CommFail, m_language),
                               text(Text::WriteErrorTitle, m_language));
    }
    finish();
}

void ParameterWrite::sendAll() {
    // Holds the items already sent, which the refusal lists if a later value fails its check.
    std::vector<std::uint8_t> written;
    for (int i = 0; i < WriteStepCount; ++i) {
        // The page stays editable during the write: each item goes out as the page holds it at
        // its turn, checked then, and only it.
        const TakenValue value = takeValue(pageValues(), i, m_language);
        const std::uint8_t item = writeItemAt(i);
        if (!value.value) {
            refuse(sentences(
                value.refusal,
                text(Text::WriteStoppedAfter, m_language).arg(itemList(written, m_language)),
                m_language));
            return;
        }
        // A false result ends the write with no further message here. The callback uses the
        // prompter to decide whether to retry after failures.
        if (!writeItem(m_link, item, *value.value,
                       [this] { return retryAfterFailures(m_prompter, m_language); }))
            return;
        written.push_back(item);
        const WriteStep step = writeStep(i, *value.value, m_language);
        if (step.showProgress) {
            m_c.bar->setVisible(true);
            m_c.label->setVisible(true);
        }
        m_c.bar->setValue(step.progress);
        m_c.label->setText(step.progressText);
    }
    // After the last item, the bar is set to WriteDoneProgress, and link.settle(WriteHoldMs) runs
    // before finish hides the bar.
    m_c.bar->setValue(WriteDoneProgress);
    m_c.label->setText(progressText(WriteDoneProgress, m_language, true));
    m_link.settle(WriteHoldMs);
}

void ParameterWrite::finish() {
    m_c.bar->setVisible(false);
    m_c.label->setVisible(false);
    for (QPushButton *b : m_c.buttons)
        b->setEnabled(true);
    emit finished();
}

} // namespace qmx
