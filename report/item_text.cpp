#include "item_text.h"

#include "parameter_names.h"
#include "parameter_set.h"
#include "reading_row.h"
#include "report_texts.h"

#include <array>
#include <optional>

namespace qmx {

namespace {
constexpr std::uint8_t OverCloseItem = 18;

std::optional<ReportText> optionMeaning(std::uint8_t item, quint16 value) {
    switch (item) {
    case PriorityItem:
        switch (value) {
        case quint16(Priority::NoMain):
            return ReportText::PriorityNoMain;
        case quint16(Priority::Source2):
            return ReportText::PrioritySource2;
        case quint16(Priority::Source1):
            return ReportText::PrioritySource1;
        default:
            return std::nullopt;
        }
    case AcSystemItem:
        switch (value) {
        case 0:
            return ReportText::AcSinglePhase;
        case 1:
            return ReportText::AcThreePhase;
        default:
            return std::nullopt;
        }
    case GenContactItem:
        switch (value) {
        case quint16(GenContact::NormallyOpen):
            return ReportText::GenContactOpen;
        case quint16(GenContact::NormallyClosed):
            return ReportText::GenContactClosed;
        default:
            return std::nullopt;
        }
    case MissPhaseItem:
        // Any value above 0 turns the detection on.
        return value > 0 ? ReportText::MissPhaseOn : ReportText::MissPhaseOff;
    default:
        return std::nullopt;
    }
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
    const std::optional<ReportText> meaning = optionMeaning(item, value);
    return meaning ? text(*meaning, l) : QString();
}

QString itemValueText(std::uint8_t item, quint16 value, Language l) {
    QString number = QString::number(value);
    if (const QString unit = itemUnit(item); !unit.isEmpty())
        return number + u' ' + unit;
    if (const QString meaning = itemValueMeaning(item, value, l); !meaning.isEmpty())
        return text(ReportText::ValueWithMeaning, l).arg(number, meaning);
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
std::optional<ReportText> mainSourceMeaning(MainSource v) {
    switch (v) {
    case MainSource::Source1:
        return ReportText::LampMainSource1;
    case MainSource::Source2:
        return ReportText::LampMainSource2;
    case MainSource::None:
        break;
    }
    return std::nullopt;
}

// The lamps of one source, in the order of SourceState: under, normal, over, phase loss.
std::optional<ReportText> sourceStateMeaning(SourceState v, const std::array<ReportText, 4> &lamps) {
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

std::optional<ReportText> closedMeaning(SwitchPosition v, ReportText closedLamp) {
    return v == SwitchPosition::Closed ? std::optional(closedLamp) : std::nullopt;
}
} // namespace

QStringList statusTexts(const TransferStatus &s, Language l) {
    // In the order of statusFields; a value no lamp shows has no caption to add.
    const std::array<std::optional<ReportText>, StatusFieldCount> meanings{
        mainSourceMeaning(s.mainSource),
        s.mode == TransferMode::Automatic ? ReportText::LampAutomatic : ReportText::LampManual,
        sourceStateMeaning(s.sourceState[0], {ReportText::LampUnderVoltage1, ReportText::LampNormal1,
                                              ReportText::LampOverVoltage1, ReportText::LampPhaseLoss1}),
        sourceStateMeaning(s.sourceState[1], {ReportText::LampUnderVoltage2, ReportText::LampNormal2,
                                              ReportText::LampOverVoltage2, ReportText::LampPhaseLoss2}),
        closedMeaning(s.switchPosition[0], ReportText::LampClosed1),
        closedMeaning(s.switchPosition[1], ReportText::LampClosed2),
        s.generatorStart == GeneratorStart::On ? std::optional(ReportText::LampGeneratorStart)
                                               : std::nullopt,
    };
    const auto fields = statusFields(s);
    QStringList out;
    for (std::size_t i = 0; i < StatusFieldCount; ++i) {
        const QString named =
            QString::fromLatin1(fields[i].key) + u' ' + QString::fromLatin1(fields[i].value);
        out << (meanings[i] ? text(ReportText::ValueWithMeaning, l).arg(named, text(*meanings[i], l))
                            : named);
    }
    return out;
}

} // namespace qmx
