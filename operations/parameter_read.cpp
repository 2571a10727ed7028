#include "parameter_read.h"

#include "controls.h"
#include "item_words.h"
#include "link.h"
#include "prompts.h"
#include "texts.h"

#include <QLabel>
#include <QPushButton>
#include <QTime>

namespace qmx {

namespace {
const QColor LampGreen(0, 255, 0);
}

ParameterRead::ParameterRead(Link &link, Prompter &prompter, Language language, ParameterPage &page,
                             const ParameterReadControls &controls, QObject *parent)
    : QObject(parent), m_link(link), m_prompter(prompter), m_language(language), m_page(page),
      m_c(controls) {
    connect(m_c.read, &QPushButton::clicked, this, &ParameterRead::start);
}

void ParameterRead::start() {
    m_c.read->setEnabled(false);
    m_c.write->setEnabled(false);
    if (m_c.writeNote)
        m_c.writeNote->hide();
    m_link.runExclusive(QStringLiteral("Read_Command"), [this] { run(); });
}

void ParameterRead::run() {
    m_applied = false;
    emit started();
    try {
        // Function 3 goes out whenever function 1 was answered at its length with values the
        // page can take; the page changes only when both replies are good.
        const ReadResult first = m_link.read(Func::ReadOptions, Link::DataWaitMs);
        if (!first.taken()) {
            if (!m_link.isShutDown())
                noReply();
            return finish();
        }
        paintLamp(m_c.rxdLamp, LampGreen);
        const auto options = checkOptionsReply(byteSpan(first.reply));
        if (options.outcome == ReadOutcome::Rejected) {
            refuse(options.refused);
            return finish();
        }
        const ReadResult second = m_link.read(Func::ReadParams, Link::DataWaitMs);
        if (!second.taken()) {
            if (!m_link.isShutDown())
                noReply();
            return finish();
        }
        paintLamp(m_c.rxdLamp, LampGreen);
        const auto params = checkParamsReply(byteSpan(second.reply));
        if (options.outcome != ReadOutcome::Apply) {
            qCInfo(lcWire) << "function 1 reply refused: wrong CRC or not its reply";
            noReply();
        } else if (params.outcome == ReadOutcome::Rejected) {
            const ItemInfo &row = itemInfo(params.refused.item);
            qCInfo(lcWire) << "function 3 reply refused:" << row.key.data()
                           << (params.refused.value ? QString::number(*params.refused.value)
                                                    : QStringLiteral("32768 or more"));
            refuse(params.refused);
        } else if (params.outcome != ReadOutcome::Apply) {
            qCInfo(lcWire) << "function 3 reply refused: wrong CRC or not its reply";
            noReply();
        } else {
            apply(options.values, params.values);
        }
    } catch (const PortError &e) {
        qCInfo(lcWire) << "parameter read ended by the port:" << e.what();
        if (!m_link.isShutDown())
            noReply();
    }
    finish();
}

void ParameterRead::apply(const OptionsToApply &options, const ParamsToApply &params) {
    // A code the page has no option for leaves the page's own value, which is then not the
    // controller's.
    if (options.priority) {
        m_page.setPriority(*options.priority);
        m_page.markHiddenItemRead(PriorityItem);
    }
    m_page.setAcIndex(options.acIndex);
    if (options.genContact) {
        m_page.setGenContact(*options.genContact);
        m_page.markHiddenItemRead(GenContactItem);
    }
    for (const auto &[item, value] : params.values) {
        const auto param = scrollParamOf(item);
        if (!param)
            continue;
        // Display first: a typed text in ABNormalⅡ_Delay is replaced even when the position
        // does not change.
        m_page.setDisplay(*param, QString::number(value));
        m_page.setPosition(*param, value);
    }
    m_page.setCheck1(params.check1);
    m_applied = true;
    ControllerValues read;
    for (const auto &[item, value] : params.values)
        read.items[item] = value;
    read.items[AcSystemItem] = options.acIndex;
    emit controllerRead(read);
}

void ParameterRead::refuse(const RefusedField &field) {
    const QString name = itemName(field.item, m_language);
    const QString message = field.value
                                ? text(Text::ReadFieldRefused, m_language)
                                      .arg(name, QString::number(*field.value),
                                           QString::number(field.lo), QString::number(field.hi))
                                : text(Text::ReadFieldTooLarge, m_language).arg(name);
    m_prompter.message(PromptIcon::Information, PromptButtons::Ok, message,
                       text(Text::NoResponseTitle, m_language));
}

void ParameterRead::noReply() {
    showNoResponse(m_prompter, m_language);
}

void ParameterRead::finish() {
    m_c.read->setEnabled(true);
    m_c.write->setEnabled(true);
    // The page says that the read happened even when no value changed.
    if (m_c.writeNote && !m_link.isShutDown()) {
        const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        if (m_applied)
            showNote(m_c.writeNote, text(Text::ReadDoneNote, m_language).arg(time), NoteTone::Done);
        else
            showNote(m_c.writeNote, text(Text::ReadFailedNote, m_language).arg(time),
                     NoteTone::Failed);
        m_c.writeNote->setToolTip({});
    }
    emit finished();
}

} // namespace qmx
