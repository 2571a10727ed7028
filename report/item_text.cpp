#include "item_text.h"

#include "parameter_names.h"
#include "parameter_set.h"
#include "reading_row.h"
#include "status_lamps.h"
#include "texts.h"

namespace qmx {

namespace {
constexpr std::uint8_t OverCloseItem = 18;

Text offset(Text first, std::size_t by) {
    return static_cast<Text>(static_cast<std::size_t>(first) + by);
}

bool isVoltageLimit(std::uint8_t item) {
    return item == info(ScrollParam::OverVolt).item || item == info(ScrollParam::BelowVolt).item;
}
} // namespace

QString itemUnit(std::uint8_t item) {
    if (item >= FirstCorrectionItem && item < FirstCorrectionItem + CorrectionCount)
        return QStringLiteral("V");
    if (item == OverCloseItem)
        return QStringLiteral("0.1s");
    for (const ScrollParamInfo &p : scrollParams)
        if (p.item == item)
            return isVoltageLimit(item) ? QStringLiteral("V") : QStringLiteral("s");
    return {};
}

QString itemValueMeaning(std::uint8_t item, quint16 value, Language l) {
    switch (item) {
    case PriorityItem:
        if (value >= 1 && value <= 3)
            return text(offset(Text::PriorityNoMain, value - 1u), l);
        return {};
    case AcSystemItem:
        if (value < AcIndexCount)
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
    if (const QString unit = itemUnit(item); !unit.isEmpty())
        return number + u' ' + unit;
    if (const QString meaning = itemValueMeaning(item, value, l); !meaning.isEmpty())
        return text(Text::ValueWithMeaning, l).arg(number, meaning);
    return number;
}

std::optional<quint16> factoryValue(std::uint8_t item) {
    for (const ScrollParamInfo &p : scrollParams)
        if (p.item == item)
            return quint16(p.factory);
    switch (item) {
    case PriorityItem:
        return quint16(Priority::Source1);
    case AcSystemItem:
        return quint16(FactoryAcIndex);
    case MissPhaseItem:
        return quint16(CheckUnchecked);
    default:
        return std::nullopt;
    }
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
        while (i < StatusLampCount &&
               QLatin1StringView(statusLampNames[i].data(), qsizetype(statusLampNames[i].size())) !=
                   name)
            ++i;
        out << text(Text::ValueWithMeaning, l).arg(name, lampMeaning(i, l));
    }
    return out;
}

} // namespace qmx
