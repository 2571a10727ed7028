#include "item_text.h"

#include "parameter_names.h"
#include "parameter_set.h"
#include "reading_row.h"
#include "report_texts.h"
#include "status_lamps.h"

#include <array>
#include <optional>

namespace qmx {

namespace {
constexpr std::uint8_t OverCloseItem = 18;

// What each lamp of statusLampNames shows when lit, lamp by lamp.
constexpr std::array<std::pair<std::string_view, ReportText>, StatusLampCount> lampTexts{{
    {"Shape5", ReportText::LampMainSource1},
    {"Shape6", ReportText::LampMainSource2},
    {"Shape7", ReportText::LampAutomatic},
    {"Shape8", ReportText::LampManual},
    {"Shape13", ReportText::LampOverVoltage1},
    {"Shape14", ReportText::LampUnderVoltage1},
    {"Shape2", ReportText::LampNormal1},
    {"Shape1", ReportText::LampPhaseLoss1},
    {"Shape20", ReportText::LampOverVoltage2},
    {"Shape21", ReportText::LampUnderVoltage2},
    {"Shape3", ReportText::LampNormal2},
    {"Shape4", ReportText::LampPhaseLoss2},
    {"Load1(0)", ReportText::LampClosed1},
    {"Load2(1)", ReportText::LampClosed2},
    {"Shape19", ReportText::LampGeneratorStart},
}};

constexpr bool everyLampHasItsText() {
    for (std::size_t i = 0; i < StatusLampCount; ++i)
        if (lampTexts[i].first != statusLampNames[i])
            return false;
    return true;
}
static_assert(everyLampHasItsText(), "lampTexts must name the lamps of statusLampNames");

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

QString lampMeaning(std::size_t index, Language l) {
    if (index >= StatusLampCount)
        return {};
    return text(lampTexts[index].second, l);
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
        out << text(ReportText::ValueWithMeaning, l).arg(name, lampMeaning(i, l));
    }
    return out;
}

} // namespace qmx
