#include "correction_panel.h"

#include "parameter_names.h"
#include "port_selection.h"
#include "sampling_cycle.h"
#include "ui_access.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace qmx {

namespace {
constexpr const char *ButtonNames[] = {"write_correct_1A", "write_correct_1B", "write_correct_1C",
                                       "write_correct_2A", "write_correct_2B", "write_correct_2C"};
} // namespace

CorrectionPanel::CorrectionPanel(Link &link, SamplingCycle &sampling, QWidget *root,
                                 QTimer &Graph_Sample_Timer, QObject *parent)
    : QObject(parent), m_link(link), m_sampling(sampling), m_timer(Graph_Sample_Timer),
      m_bar(control<QProgressBar>(root, QStringLiteral("ProgressBar2"))),
      m_writeLabel(control(root, QStringLiteral("Write_Label"))),
      m_writeAll(control<QPushButton>(root, QStringLiteral("write_correct"))) {
    for (int i = 0; i < CorrectionCount; ++i) {
        m_boxes[i] = control<QLineEdit>(root, correctionBoxName(i));
        auto *button = control<QPushButton>(root, QString::fromLatin1(ButtonNames[i]));
        connect(button, &QPushButton::clicked, this, [this, i] { writeOne(i); });
    }
    connect(m_writeAll, &QPushButton::clicked, this, &CorrectionPanel::writeAll);
}

bool CorrectionPanel::confirmed() {
    const bool zh = m_link.langFlag() == 0;
    return m_link.prompter().message(PromptIcon::Exclamation, PromptButtons::OkCancel,
                                     zh ? QStringLiteral("确实要写入？")
                                        : QStringLiteral("Really write?"),
                                     zh ? QStringLiteral("写入参数")
                                        : QStringLiteral("write parameters")) == PromptAnswer::Ok;
}

bool CorrectionPanel::acceptable(int phase) {
    const QString text = m_boxes[phase]->text().trimmed();
    bool ok = true;
    for (QChar c : text)
        ok = ok && c >= u'0' && c <= u'9';
    if (ok)
        return true;
    const QString name = correctionName(phase, m_link.langFlag());
    const bool zh = m_link.langFlag() == 0;
    m_link.prompter().message(
        PromptIcon::Information, PromptButtons::Ok,
        zh ? QStringLiteral("“%1”的值“%2”无效：修正值必须是0到999之间的整数。未写入任何数据。")
                 .arg(name, m_boxes[phase]->text())
           : QStringLiteral("\"%1\" holds \"%2\", which is not a correction value: enter a "
                            "whole number from 0 to 999. Nothing was written.")
                 .arg(name, m_boxes[phase]->text()),
        zh ? QStringLiteral("写入错误") : QStringLiteral("Write error"));
    return false;
}

void CorrectionPanel::finalStep() {
    m_bar->hide();
    m_writeLabel->hide();
    m_writeAll->setEnabled(true);
    emit finished();
}

void CorrectionPanel::settle() {
    m_sampling.Corr_Loaded = 0;
    m_timer.start();
    // Wait for the reply timer that the confirmed exchange left running; a timer that has
    // already ticked would otherwise never end the wait.
    if (m_link.Rxd_Timer.isActive()) {
        m_link.Rx_Timeout = false;
        m_link.waitReplyTimer();
    }
}

void CorrectionPanel::writeOne(int phase) {
    m_link.runExclusive(QStringLiteral("correction %1").arg(phase),
                        [this, phase] { runOne(phase); });
}

void CorrectionPanel::writeAll() {
    m_link.runExclusive(QStringLiteral("corrections"), [this] { runAll(); });
}

void CorrectionPanel::runOne(int phase) {
    if (!acceptable(phase))
        return;
    if (!confirmed())
        return finalStep();
    m_timer.stop();
    try {
        if (m_link.Send_Com_String(m_boxes[phase]->text(), std::uint8_t(FirstItem + phase)))
            settle();
    } catch (const PortError &) {
        showNoPortWarning(m_link.prompter(), m_link.langFlag());
    }
    finalStep();
}

void CorrectionPanel::runAll() {
    for (int i = 0; i < 6; ++i)
        if (!acceptable(i))
            return;
    if (!confirmed())
        return finalStep();
    m_timer.stop();
    m_writeAll->setEnabled(false);
    m_bar->show();
    try {
        for (int i = 0; i < 6; ++i) {
            if (!m_link.Send_Com_String(m_boxes[i]->text(), std::uint8_t(FirstItem + i)))
                return finalStep();
            m_bar->setValue(Progress[i]);
        }
        m_bar->setValue(100);
        settle();
    } catch (const PortError &) {
        showNoPortWarning(m_link.prompter(), m_link.langFlag());
    }
    finalStep();
}

} // namespace qmx
