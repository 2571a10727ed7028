#include "parameter_write.h"

#include "link.h"
#include "ui_access.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace qmx {

ParameterWrite::ParameterWrite(Link &link, ParameterPage &page, QWidget *root, QObject *parent)
    : QObject(parent), m_link(link), m_page(page),
      m_bar(control<QProgressBar>(root, QStringLiteral("ProgressBar1"))),
      m_label(control<QLabel>(root, QStringLiteral("Write_Label"))) {
    const char *names[] = {"Write_Command", "Read_Command", "Restore_Command", "Min_Command",
                           "Max_Command"};
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i] = control<QPushButton>(root, QString::fromLatin1(names[i]));
    connect(m_buttons[0], &QPushButton::clicked, this, &ParameterWrite::Write_Command_Click);
}

void ParameterWrite::Write_Command_Click() {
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

void ParameterWrite::refuse(const QString &text) {
    m_link.prompter().message(PromptIcon::Information, PromptButtons::Ok, text,
                              writeConfirmTitle(m_link.langFlag()));
}

void ParameterWrite::run() {
    const std::uint8_t lang = m_link.langFlag();
    const WritePlan plan = planWrite(pageValues(), lang);
    if (!plan.ok()) {
        refuse(plan.error);
        finish();
        return;
    }
    if (m_link.prompter().message(PromptIcon::Exclamation, PromptButtons::OkCancel,
                                  writeConfirmText(lang),
                                  writeConfirmTitle(lang)) != PromptAnswer::Ok) {
        finish();
        return;
    }
    for (QPushButton *b : m_buttons)
        b->setEnabled(false);
    try {
        sendAll();
    } catch (const PortError &e) {
        qCInfo(lcWire) << "parameter write ended by the port:" << e.what();
        if (!m_link.isShutDown())
            m_link.prompter().message(PromptIcon::Information, PromptButtons::Ok,
                                      commFailText(lang), commFailTitle(lang));
    }
    finish();
}

void ParameterWrite::sendAll() {
    const std::uint8_t lang = m_link.langFlag();
    for (int i = 0; i < WriteStepCount; ++i) {
        // The page stays editable during the write: each item goes out as the page holds it now.
        const WritePlan plan = planWrite(pageValues(), lang, i > 0);
        if (!plan.ok()) {
            refuse(plan.error);
            return;
        }
        const WriteStep &step = plan.steps[static_cast<std::size_t>(i)];
        if (!m_link.Send_Com_String(step.text, step.item))
            return;
        if (step.showProgress) {
            m_bar->setVisible(true);
            m_label->setVisible(true);
        }
        m_bar->setValue(step.progress);
        m_label->setText(step.progressText);
    }
    m_bar->setValue(WriteDoneProgress);
    m_label->setText(progressText(WriteDoneProgress, lang, true));
    m_link.armReplyTimer(WriteHoldMs);
    m_link.waitReplyTimer();
}

void ParameterWrite::finish() {
    m_bar->setVisible(false);
    m_label->setVisible(false);
    for (QPushButton *b : m_buttons)
        b->setEnabled(true);
    emit finished();
}

} // namespace qmx
