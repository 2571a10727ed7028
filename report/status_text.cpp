#include "status_text.h"

#include "common_texts.h"
#include "report_texts.h"

#include <array>
#include <optional>

namespace qmx {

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
        out << (meanings[i] ? text(CommonText::ValueWithMeaning, l).arg(named, text(*meanings[i], l))
                            : named);
    }
    return out;
}

} // namespace qmx
