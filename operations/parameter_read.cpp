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
        // A function 1 reply the page cannot take still lets function 3 go out, so that the
        // refusal names every item a blank or damaged unit holds out of range, not only the first.
        const bool optionsRefused = options.outcome == ReadOutcome::Rejected;
        const ReadResult second = m_link.read(Func::ReadParams, Link::DataWaitMs);
        if (!second.taken()) {
            if (optionsRefused)
                refuse(first.reply, {});
            else if (!m_link.isShutDown())
                noReply();
            return finish();
        }
        paintLamp(m_c.rxdLamp, LampGreen);
        const auto params = checkParamsReply(byteSpan(second.reply));
        if (optionsRefused) {
            refuse(first.reply, second.reply);
        } else if (options.outcome != ReadOutcome::Apply) {
            qCInfo(lcWire) << "function 1 reply refused: wrong CRC or not its reply";
            noReply();
        } else if (params.outcome == ReadOutcome::Rejected) {
            refuse(first.reply, second.reply);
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
    // A code the page has no option for leaves the page's own value.
    if (options.priority)
        m_page.setPriority(*options.priority);
    m_page.setAcIndex(options.acIndex);
    if (options.genContact)
        m_page.setGenContact(*options.genContact);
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

void ParameterRead::refuse(const QByteArray &options, const QByteArray &params) {
    const Language l = m_language;
    // Every number as the controller holds it, from each reply that came through its checks.
    ControllerValues held;
    bool whole = true;
    for (const auto &[f, reply] :
         {std::pair{Func::ReadOptions, &options}, std::pair{Func::ReadParams, &params}}) {
        const auto values = heldValues(f, byteSpan(*reply));
        whole = whole && values.has_value();
        if (values)
            held.items.insert(values->items.begin(), values->items.end());
    }
    const std::vector<HeldOutOfRange> outside = outOfRange(held);
    for (const HeldOutOfRange &h : outside)
        qCInfo(lcWire) << "read refused:" << itemInfo(h.item).key.data() << h.value;
    const QString why = text(Text::ReadValuesOutOfRange, l).arg(heldOutsideRangeText(outside, l));
    const QString title = text(Text::NoResponseTitle, l);
    if (!whole) {
        m_prompter.message(PromptIcon::Information, PromptButtons::Ok, why, title);
        return;
    }
    // With both replies whole, the page can take the good values as read and a new unit's for
    // the rest, once the operator says so; a write then puts them into the controller.
    std::vector<std::uint8_t> replaced;
    ControllerValues page = held;
    for (const HeldOutOfRange &h : outside)
        if (const auto value = newUnitValue(h.item)) {
            page.items[h.item] = *value;
            replaced.push_back(h.item);
        }
    const QString question =
        why + u'\n' + text(Text::NewUnitReadOffer, l).arg(newUnitValuesText(replaced, l));
    const Connection readOn = m_link.port().connection();
    if (m_prompter.cautiousQuestion(question, title) != PromptAnswer::Ok)
        return;
    if (m_link.port().connection() != readOn)
        return; // the line went away meanwhile: what was read may be another unit's
    m_page.applyValues(page, true);
    ControllerValues read = held;
    for (std::uint8_t item : replaced)
        read.items.erase(item);
    for (std::uint8_t item : hiddenItems())
        read.items.erase(item);
    emit controllerRead(read);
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
