/*
 * Turns controller items into words for display, looking each item up in the item table through
 * findItem. A missing row falls back to the bare number, or to no unit. itemValueText picks the
 * form by unit; only items with no unit go through optionMeaning to add what a code means. The
 * list builders format each entry through the same helpers and join them with joinedList's
 * separator for the language.
 */
#include "item_words.h"

#include "common_texts.h"
#include "items.h"

#include <array>
#include <optional>

namespace qmx {

namespace {
// Maps an option item's code to its text key; any other item, and any code not listed for it,
// gives nullopt.
std::optional<CommonText> optionMeaning(std::uint8_t item, quint16 value) {
    switch (item) {
    case PriorityItem:
        switch (value) {
        case quint16(Priority::NoMain):
            return CommonText::PriorityNoMain;
        case quint16(Priority::Source2):
            return CommonText::PrioritySource2;
        case quint16(Priority::Source1):
            return CommonText::PrioritySource1;
        default:
            return std::nullopt;
        }
    case AcSystemItem:
        switch (value) {
        case 0:
            return CommonText::AcSinglePhase;
        case 1:
            return CommonText::AcThreePhase;
        default:
            return std::nullopt;
        }
    case GenContactItem:
        switch (value) {
        case quint16(GenContact::NormallyOpen):
            return CommonText::GenContactOpen;
        case quint16(GenContact::NormallyClosed):
            return CommonText::GenContactClosed;
        default:
            return std::nullopt;
        }
    case MissPhaseItem:
        // Any value above 0 turns the detection on.
        return value > 0 ? CommonText::MissPhaseOn : CommonText::MissPhaseOff;
    default:
        return std::nullopt;
    }
}
} // namespace

// An item missing from the table is shown as its decimal number.
QString itemName(std::uint8_t item, Language l) {
    const ItemInfo *row = findItem(item);
    return row ? itemName(*row, l) : QString::number(item);
}

QString itemName(const ItemInfo &row, Language l) {
    // The table's names are UTF-16 views, so the length is passed along with the data.
    const std::u16string_view name = l == Language::English ? row.en : row.zh;
    return QString::fromUtf16(name.data(), qsizetype(name.size()));
}

namespace {
// English joins with a comma and space; Chinese uses the enumeration comma with no space.
QString joinedList(const QStringList &parts, Language l) {
    return parts.join(l == Language::English ? QStringLiteral(", ") : QStringLiteral("、"));
}
} // namespace

QString itemList(const std::vector<std::uint8_t> &items, Language l) {
    // An empty list yields a sentence saying nothing was written, not an empty string.
    if (items.empty())
        return text(CommonText::NoItemWritten, l);
    QStringList names;
    for (std::uint8_t item : items)
        names << itemName(item, l);
    return joinedList(names, l);
}

QString itemValuesText(const ControllerValues &values, Language l) {
    QStringList parts;
    // The order comes from inWriteOrder, not from how the values were stored.
    for (const std::uint8_t item : inWriteOrder(values))
        parts << text(CommonText::LabelValue, l)
                     .arg(itemName(item, l), itemValueText(item, *values.at(item), l));
    return joinedList(parts, l);
}

// Items without a newUnitValue are dropped. The values go into a keyed container, so a repeated
// item appears once and the output follows inWriteOrder, not the order of items.
QString newUnitValuesText(const std::vector<std::uint8_t> &items, Language l) {
    ControllerValues values;
    for (std::uint8_t item : items)
        if (const auto v = newUnitValue(item))
            values.items[item] = *v;
    return itemValuesText(values, l);
}

QString heldOutsideRangeText(const std::vector<HeldOutOfRange> &held, Language l) {
    QStringList parts;
    for (const HeldOutOfRange &h : held)
        parts << text(CommonText::HeldOutsideRange, l)
                     .arg(itemName(h.item, l), QString::number(h.value), QString::number(h.lo),
                          QString::number(h.hi));
    return joinedList(parts, l);
}

QString itemUnit(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    // An unknown item counts as Unit::None, which gives an empty unit.
    return unitText(row ? row->unit : Unit::None);
}

QString unitText(Unit unit) {
    switch (unit) {
    case Unit::Seconds:
        return QStringLiteral("s");
    case Unit::TenthSeconds:
        return QStringLiteral("0.1s");
    case Unit::Volts:
        return QStringLiteral("V");
    case Unit::None:
        break;
    }
    return {};
}

QString itemValueMeaning(std::uint8_t item, quint16 value, Language l) {
    const std::optional<CommonText> meaning = optionMeaning(item, value);
    return meaning ? text(*meaning, l) : QString();
}

// Tenths are divided by 10 and shown with one decimal: 25 becomes "2.5 s" and 5 becomes "0.5 s".
// Items with no unit, unknown items included, show the number and, when optionMeaning knows the
// code, its meaning.
QString itemValueText(std::uint8_t item, int value, Language l) {
    const ItemInfo *row = findItem(item);
    switch (row ? row->unit : Unit::None) {
    case Unit::Seconds:
        return QString::number(value) + QStringLiteral(" s");
    case Unit::TenthSeconds:
        // The page's "0.1s" is a count of tenths; a person reads seconds.
        return QString::number(value / 10.0, 'f', 1) + QStringLiteral(" s");
    case Unit::Volts:
        return QString::number(value) + QStringLiteral(" V");
    case Unit::None:
        break;
    }
    const QString number = QString::number(value);
    // A value outside 0 to 65535 would wrap when cast to quint16, so it gets no meaning: -1 is
    // shown as "-1".
    const QString meaning =
        value >= 0 && value <= 0xFFFF ? itemValueMeaning(item, quint16(value), l) : QString();
    return meaning.isEmpty() ? number : text(CommonText::ValueWithMeaning, l).arg(number, meaning);
}

std::optional<quint16> factoryValue(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    // nullopt when the item is unknown or its row has no factory value.
    if (!row || !row->factory)
        return std::nullopt;
    return quint16(*row->factory);
}

} // namespace qmx
