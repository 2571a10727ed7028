#include "item_text.h"

#include "parameter_names.h"
#include "parameter_set.h"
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

namespace {
std::optional<Text> mainSourceMeaning(MainSource v) {
    switch (v) {
    case MainSource::Source1:
        return Text::LampMainSource1;
    case MainSource::Source2:
        return Text::LampMainSource2;
    case MainSource::None:
        break;
    }
    return std::nullopt;
}

// The lamps of one source, in the order of SourceState: under, normal, over, phase loss.
std::optional<Text> sourceStateMeaning(SourceState v, const std::array<Text, 4> &lamps) {
    switch (v) {
    case SourceState::UnderVoltage:
        return lamps[0];
    case SourceState::Normal:
        return lamps[1];
    case SourceState::OverVoltage:
        return lamps[2];
    case SourceState::PhaseLoss:
        return lamps[3];
    case SourceState::Unknown:
        break;
    }
    return std::nullopt;
}

std::optional<Text> closedMeaning(SwitchPosition v, Text closedLamp) {
    return v == SwitchPosition::Closed ? std::optional(closedLamp) : std::nullopt;
}
} // namespace

QStringList statusTexts(const TransferStatus &s, Language l) {
    // In the order of statusFields; a value no lamp shows has no caption to add.
    const std::array<std::optional<Text>, StatusFieldCount> meanings{
        mainSourceMeaning(s.mainSource),
        s.mode == TransferMode::Automatic ? Text::LampAutomatic : Text::LampManual,
        sourceStateMeaning(s.sourceState[0], {Text::LampUnderVoltage1, Text::LampNormal1,
                                              Text::LampOverVoltage1, Text::LampPhaseLoss1}),
        sourceStateMeaning(s.sourceState[1], {Text::LampUnderVoltage2, Text::LampNormal2,
                                              Text::LampOverVoltage2, Text::LampPhaseLoss2}),
        closedMeaning(s.switchPosition[0], Text::LampClosed1),
        closedMeaning(s.switchPosition[1], Text::LampClosed2),
        s.generatorStart == GeneratorStart::On ? std::optional(Text::LampGeneratorStart)
                                               : std::nullopt,
    };
    const auto fields = statusFields(s);
    QStringList out;
    for (std::size_t i = 0; i < StatusFieldCount; ++i) {
        const QString named =
            QString::fromLatin1(fields[i].key) + u' ' + QString::fromLatin1(fields[i].value);
        out << (meanings[i] ? text(Text::ValueWithMeaning, l).arg(named, text(*meanings[i], l))
                            : named);
    }
    return out;
}

} // namespace qmx
