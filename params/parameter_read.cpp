/*
 * Runs the Read button's exchange with the controller inside the link's exclusive section.
 * Function 1 fills the priority, AC system and generator contact; then, unless that step ended the
 * read, function 3 fills the scroll positions, displays and Check1. The Read and Write buttons are
 * disabled at the start. finish re-enables them and emits finished on every path, including a
 * PortError thrown by the link. A failure shows the no-reply message, except after the link has
 * shut down.
 */
#include "parameter_read.h"

#include "link.h"
#include "ui_access.h"

#include <QPushButton>

namespace qmx {

namespace {
const QColor LampGreen(0, 255, 0);
}

ParameterRead::ParameterRead(Link &link, ParameterPage &page, QWidget *root, QObject *parent)
    : QObject(parent), m_link(link), m_page(page),
      m_rxdLamp(control(root, QStringLiteral("RXD_Lamp"))),
      m_read(control<QPushButton>(root, QStringLiteral("Read_Command"))),
      m_write(control<QPushButton>(root, QStringLiteral("Write_Command"))) {
    connect(m_read, &QPushButton::clicked, this, &ParameterRead::Read_Command_Click);
}

void ParameterRead::Read_Command_Click() {
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    m_link.runExclusive(QStringLiteral("Read_Command"), [this] { run(); });
}

void ParameterRead::run() {
    try {
        if (readOptions() == Step::Continue)
            readParams();
    } catch (const PortError &e) {
        qCInfo(lcWire) << "parameter read ended by the port:" << e.what();
        if (!m_link.isShutDown())
            noReply();
    }
    finish();
}

// Stale input is discarded before sending, so the count at the end holds only this reply. A count
// that differs from replyLength(f), whether too short or too long, is treated as no reply.
std::optional<QByteArray> ParameterRead::exchange(Func f) {
    const QByteArray request = m_link.buildRequest(f);
    m_link.Rxd_Timer.stop();
    m_link.discardInput();
    m_link.processEventsOnce();
    m_link.sendBytes(request);
    // The wait always runs its full length: the reply is judged by its length at the end.
    m_link.armReplyTimer(Link::DataWaitMs);
    m_link.waitReplyTimer();
    if (m_link.isShutDown())
        return std::nullopt;
    if (m_link.port().inBufferCount() != static_cast<int>(replyLength(f))) {
        noReply();
        return std::nullopt;
    }
    const QByteArray reply = m_link.takeInput();
    paintLamp(m_rxdLamp, LampGreen);
    return reply;
}

ParameterRead::Step ParameterRead::readOptions() {
    const auto reply = exchange(Func::ReadOptions);
    if (!reply)
        return Step::End;
    const auto r = checkOptionsReply(byteSpan(*reply));
    switch (r.outcome) {
    case ReadOutcome::Apply:
        // Priority and generator contact are applied only when the reply carries them. The AC
        // index is always passed on, and setAcIndex refuses one the combo cannot show.
        if (r.values.priority)
            m_page.setPriority(*r.values.priority);
        m_page.setAcIndex(r.values.acIndex);
        if (r.values.genContact)
            m_page.setGenContact(*r.values.genContact);
        return Step::Continue;
    case ReadOutcome::BadCrc:
        return Step::Continue; // the controller is there; function 3 may still come through
    case ReadOutcome::NoReply:
    case ReadOutcome::Rejected:
        qCInfo(lcWire) << "function 1 reply refused:" << r.reason;
        noReply();
        return Step::End;
    }
    // Reached only for an outcome that the switch does not list.
    return Step::End;
}

ParameterRead::Step ParameterRead::readParams() {
    const auto reply = exchange(Func::ReadParams);
    if (!reply)
        return Step::End;
    const auto r = checkParamsReply(byteSpan(*reply));
    switch (r.outcome) {
    case ReadOutcome::Apply:
        for (const auto &[param, value] : r.values.values) {
            // Display first: a typed text in ABNormalⅡ_Delay is replaced even when the
            // position does not change.
            m_page.setDisplay(param, QString::number(value));
            m_page.setPosition(param, value);
        }
        m_page.setCheck1(r.values.check1);
        break;
    // A reply with a bad checksum changes nothing and shows no message.
    case ReadOutcome::BadCrc:
        break;
    case ReadOutcome::NoReply:
    case ReadOutcome::Rejected:
        qCInfo(lcWire) << "function 3 reply refused:" << r.reason;
        noReply();
        break;
    }
    // Always returns End, because this is the last step.
    return Step::End;
}

void ParameterRead::noReply() {
    const std::uint8_t lang = m_link.langFlag();
    m_link.prompter().message(PromptIcon::Information, PromptButtons::Ok, noReplyText(lang),
                              noReplyTitle(lang));
}

void ParameterRead::finish() {
    m_read->setEnabled(true);
    m_write->setEnabled(true);
    emit finished();
}

} // namespace qmx
