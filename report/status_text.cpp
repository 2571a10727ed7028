/*
 * Maps each field of a transfer status reply to a text key and then to words in the asked
 * language. Unnamed helpers pick the key for the main source and for a source's state, using
 * separate word arrays for source 1 and source 2. statusTexts assembles the keys in the fixed
 * field order and then looks up each one.
 */
#include "status_text.h"

#include "report_texts.h"

#include <array>

namespace qmx {

namespace {
// None, and any unlisted value, gives the no-main text.
ReportText mainSourceWords(MainSource v) {
    switch (v) {
    case MainSource::Source1:
        return ReportText::StatusMainSource1;
    case MainSource::Source2:
        return ReportText::StatusMainSource2;
    case MainSource::None:
        break;
    }
    return ReportText::StatusNoMain;
}

// One source's words, in the order of SourceState: under, normal, over, phase loss, unknown.
using SourceWords = std::array<ReportText, 5>;
constexpr SourceWords Source1Words{ReportText::StatusUnderVoltage1, ReportText::StatusNormal1,
                                   ReportText::StatusOverVoltage1, ReportText::StatusPhaseLoss1,
                                   ReportText::StatusUnknown1};
constexpr SourceWords Source2Words{ReportText::StatusUnderVoltage2, ReportText::StatusNormal2,
                                   ReportText::StatusOverVoltage2, ReportText::StatusPhaseLoss2,
                                   ReportText::StatusUnknown2};

// The state picks a position in the given array, so the same switch serves both sources. Unknown
// and any unlisted value take the last entry.
ReportText sourceStateWords(SourceState v, const SourceWords &words) {
    switch (v) {
    case SourceState::UnderVoltage:
        return words[0];
    case SourceState::Normal:
        return words[1];
    case SourceState::OverVoltage:
        return words[2];
    case SourceState::PhaseLoss:
        return words[3];
    case SourceState::Unknown:
        break;
    }
    return words[4];
}
} // namespace

QStringList statusTexts(const TransferStatus &s, Language l) {
    // Only Closed counts as closed, so every other position prints the open text. Likewise, any
    // mode but Automatic reads as manual, and only On reads as generator on.
    const auto closed = [&s](std::size_t i) {
        return s.switchPosition[i] == SwitchPosition::Closed;
    };
    // In the order of statusFields.
    const std::array<ReportText, StatusFieldCount> words{
        mainSourceWords(s.mainSource),
        s.mode == TransferMode::Automatic ? ReportText::StatusAutomatic : ReportText::StatusManual,
        sourceStateWords(s.sourceState[0], Source1Words),
        sourceStateWords(s.sourceState[1], Source2Words),
        closed(0) ? ReportText::StatusClosed1 : ReportText::StatusOpen1,
        closed(1) ? ReportText::StatusClosed2 : ReportText::StatusOpen2,
        s.generatorStart == GeneratorStart::On ? ReportText::StatusGeneratorOn
                                               : ReportText::StatusGeneratorOff,
    };
    QStringList out;
    for (const ReportText t : words)
        out << text(t, l);
    return out;
}

} // namespace qmx
