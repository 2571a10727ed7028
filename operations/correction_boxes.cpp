/*
 * Tracks, for each of the six correction boxes, where its text came from and the text the program
 * last put there, and colours the box and sets its tooltip from that. The constructor saves each
 * box's own palette and text and rechecks the box on every text change. showStart, showRead and
 * markOld change the source and then call show, which asks why for the tip. A box the operator has
 * typed in gives no reason at all, so typing makes any box writable.
 */
#include "correction_boxes.h"

#include "item_words.h"
#include "texts.h"

#include <QLineEdit>

namespace qmx {

namespace {

// The phase is an index 0..5 into the correction items; at() throws for any other index.
std::uint8_t itemOf(int phase) {
    return correctionItems().at(std::size_t(phase));
}

const QColor HeldOutOfRangeText(192, 0, 0);

} // namespace

CorrectionBoxes::CorrectionBoxes(const std::array<QLineEdit *, CorrectionCount> &boxes,
                                 Language language, QObject *parent)
    : QObject(parent), m_boxes(boxes), m_language(language) {
    for (int i = 0; i < CorrectionCount; ++i) {
        QLineEdit *box = m_boxes[std::size_t(i)];
        // Saved before any recolouring, so show always starts from the box's own colours and
        // earlier colours never pile up.
        m_design[std::size_t(i)] = box->palette();
        m_shown[std::size_t(i)] = box->text();
        // Typing makes the box the operator's; setting it back makes it what it was.
        connect(box, &QLineEdit::textChanged, this, [this, i] { show(i); });
        show(i);
    }
}

void CorrectionBoxes::showStart(const QString &text) {
    for (int i = 0; i < CorrectionCount; ++i) {
        m_source[std::size_t(i)] = Source::NotRead;
        // Set before setText, because setText emits textChanged and the show it triggers compares
        // the box against this text.
        m_shown[std::size_t(i)] = text;
        m_boxes[std::size_t(i)]->setText(text);
        show(i);
    }
}

void CorrectionBoxes::showRead(const std::vector<std::uint16_t> &fields) {
    // Stops at the shorter of six and the reply; boxes past a short reply keep their text and
    // source.
    for (int i = 0; i < CorrectionCount && std::size_t(i) < fields.size(); ++i) {
        const std::uint16_t held = fields[std::size_t(i)];
        const ItemInfo &row = itemInfo(itemOf(i));
        // A field above row.max, such as 65535 on a blank unit where the item's max is lower,
        // becomes HeldOutOfRange.
        const bool inRange = held >= row.min && held <= row.max;
        m_source[std::size_t(i)] = inRange ? Source::Read : Source::HeldOutOfRange;
        m_held[std::size_t(i)] = held;
        // Shown whole even where it is longer than an operator may type: it is what the unit
        // holds.
        m_shown[std::size_t(i)] = QString::number(held);
        m_boxes[std::size_t(i)]->setText(m_shown[std::size_t(i)]);
        show(i);
    }
}

void CorrectionBoxes::markOld() {
    for (int i = 0; i < CorrectionCount; ++i) {
        Source &s = m_source[std::size_t(i)];
        // Only readings turn Old; a start value stays NotRead.
        if (s == Source::Read || s == Source::HeldOutOfRange)
            s = Source::Old;
        show(i);
    }
}

bool CorrectionBoxes::typed(int phase) const {
    const QLineEdit *box = m_boxes[std::size_t(phase)];
    // setText clears isModified, so the flag marks typing; the text comparison catches a text
    // changed by other means.
    return box->isModified() || box->text() != m_shown[std::size_t(phase)];
}

CorrectionBoxes::Why CorrectionBoxes::why(int phase) const {
    if (typed(phase))
        return {};
    const Language l = m_language;
    const std::uint8_t item = itemOf(phase);
    const QString name = itemName(item, l);
    switch (m_source[std::size_t(phase)]) {
    case Source::Read:
        return {};
    case Source::NotRead:
        return {text(Text::CorrectionStartTip, l), text(Text::CorrectionNotRead, l).arg(name)};
    case Source::Old:
        return {text(Text::CorrectionOldTip, l), text(Text::CorrectionOld, l).arg(name)};
    case Source::HeldOutOfRange:
        // Falls through to the out-of-range texts below, which name the held value and the range.
        break;
    }
    const ItemInfo &row = itemInfo(item);
    const QString held = QString::number(m_held[std::size_t(phase)]);
    const QString lo = QString::number(row.min), hi = QString::number(row.max);
    return {text(Text::CorrectionHeldTip, l).arg(held, lo, hi),
            text(Text::CorrectionHeldOutOfRange, l).arg(name, held, lo, hi)};
}

QString CorrectionBoxes::whyNotSendable(int phase) const {
    return why(phase).refusal;
}

void CorrectionBoxes::show(int phase) {
    QLineEdit *box = m_boxes[std::size_t(phase)];
    QPalette p = m_design[std::size_t(phase)];
    const bool live = typed(phase) || m_source[std::size_t(phase)] == Source::Read;
    const bool held = m_source[std::size_t(phase)] == Source::HeldOutOfRange;
    // Only the enabled looks change: without the password the boxes keep the disabled look.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        // A live box keeps its saved colours: the break leaves p unchanged.
        if (live) {
            break;
        } else if (held) {
            p.setColor(g, QPalette::Text, HeldOutOfRangeText);
        } else { // greyed as a value that is not live is elsewhere on the page
            p.setColor(g, QPalette::Text, p.color(QPalette::Disabled, QPalette::Text));
            p.setColor(g, QPalette::Base, p.color(QPalette::Disabled, QPalette::Base));
        }
    }
    box->setPalette(p);
    const QString tip = why(phase).tip;
    box->setToolTip(tip);
    box->setAccessibleDescription(tip);
}

} // namespace qmx
