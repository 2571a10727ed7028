/*
 * Turns controller item codes into the words the bus monitor, report and command line show: names
 * and units from the item table found by findItem, option codes into their meanings, factory
 * defaults, and lit status lamps into their captions. offset steps from a first Text through
 * enumerators that follow one another, so each option code and lamp index picks its text by
 * position.
 */
#include "item_text.h"

#include "items.h"
#include "reading_row.h"
#include "status_lamps.h"
#include "texts.h"

namespace qmx {

namespace {
// For example, PriorityNoMain moved by 2 is the text for priority value 3.
Text offset(Text first, std::size_t by) {
    return static_cast<Text>(static_cast<std::size_t>(first) + by);
}
} // namespace

QString itemName(std::uint8_t item, Language l) {
    const ItemInfo *row = findItem(item);
    // An item missing from the table shows its number.
    if (!row)
        return QString::number(item);
    const std::u16string_view name = l == Language::English ? row->en : row->zh;
    return QString::fromUtf16(name.data(), qsizetype(name.size()));
}

QString itemList(const std::vector<std::uint8_t> &items, Language l) {
    if (items.empty())
        return text(Text::NoItemWritten, l);
    QStringList names;
    for (std::uint8_t item : items)
        names << itemName(item, l);
    // English joins with a comma and blank, Chinese with the enumeration comma.
    return names.join(l == Language::English ? QStringLiteral(", ") : QStringLiteral("、"));
}

QString itemUnit(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    switch (row ? row->unit : Unit::None) {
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
    switch (item) {
    case PriorityItem:
        // Only 1 to 3 have meanings; 0 or 4 gives empty text, and the bare number shows.
        if (value >= 1 && value <= 3)
            return text(offset(Text::PriorityNoMain, value - 1u), l);
        return {};
    case AcSystemItem:
        if (value <= itemInfo(AcSystemItem).max)
            return text(offset(Text::AcSinglePhase, value), l);
        return {};
    case GenContactItem:
        if (value <= 1)
            return text(offset(Text::GenContactOpen, value), l);
        return {};
    case MissPhaseItem:
        // Any value above 0 turns the detection on.
        return text(value > 0 ? Text::MissPhaseOn : Text::MissPhaseOff, l);
    default:
        return {};
    }
}

QString itemValueText(std::uint8_t item, quint16 value, Language l) {
    QString number = QString::number(value);
    // A unit wins: items with a unit never show a meaning.
    if (const QString unit = itemUnit(item); !unit.isEmpty())
        return number + u' ' + unit;
    if (const QString meaning = itemValueMeaning(item, value, l); !meaning.isEmpty())
        return text(Text::ValueWithMeaning, l).arg(number, meaning);
    return number;
}

std::optional<quint16> factoryValue(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    // No table row or no factory value gives nullopt.
    if (!row || !row->factory)
        return std::nullopt;
    return quint16(*row->factory);
}

QString lampMeaning(std::size_t index, Language l) {
    if (index >= StatusLampCount)
        return {};
    return text(offset(Text::LampMainSource1, index), l);
}

} // namespace qmx

namespace qmx {

QStringList litLampTexts(const StatusReply &status, Language l) {
    ReadingRow row;
    row.status = status;
    QStringList out;
    for (const QString &name : row.litLamps()) {
        std::size_t i = 0;
        // A name not among statusLampNames leaves i at StatusLampCount, for which lampMeaning
        // gives empty text.
        while (i < StatusLampCount &&
               QLatin1StringView(statusLampNames[i].data(), qsizetype(statusLampNames[i].size())) !=
                   name)
            ++i;
        out << text(Text::ValueWithMeaning, l).arg(name, lampMeaning(i, l));
    }
    return out;
}

} // namespace qmx
