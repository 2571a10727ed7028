#include "read_check.h"

#include "replies.h"

namespace qmx {

namespace {
template <class T> ReadCheck<T> fromCheck(ReplyCheck c) {
    ReadCheck<T> r;
    r.outcome = c == ReplyCheck::WrongLength ? ReadOutcome::NoReply : ReadOutcome::BadCrc;
    return r;
}

template <class T>
ReadCheck<T> rejected(const QString &reason, std::uint8_t item, std::optional<int> value, int lo,
                      int hi) {
    ReadCheck<T> r;
    r.outcome = ReadOutcome::Rejected;
    r.reason = reason;
    r.refused = {item, value, lo, hi};
    return r;
}
} // namespace

ReadCheck<OptionsToApply> checkOptionsReply(std::span<const std::uint8_t> reply) {
    const auto d = decodeOptions(reply);
    if (!d.ok())
        return fromCheck<OptionsToApply>(d.check);
    const OptionsReply &o = d.value;
    if (o.acIndex >= AcIndexCount)
        return rejected<OptionsToApply>(QStringLiteral("AC index %1").arg(o.acIndex), AcSystemItem,
                                        o.acIndex, 0, AcIndexCount - 1);
    ReadCheck<OptionsToApply> r;
    r.outcome = ReadOutcome::Apply;
    r.values.acIndex = o.acIndex;
    if (o.priority >= 1 && o.priority <= 3)
        r.values.priority = static_cast<Priority>(o.priority);
    if (o.genContact <= 1)
        r.values.genContact = static_cast<GenContact>(o.genContact);
    return r;
}

ReadCheck<ParamsToApply> checkParamsReply(std::span<const std::uint8_t> reply) {
    const auto d = decodeParams(reply);
    if (!d.ok())
        return fromCheck<ParamsToApply>(d.check);
    const ParamsReply &p = d.value;
    const std::array<std::pair<ScrollParam, std::optional<int>>, ScrollParamCount> fields{{
        {ScrollParam::Abnormal1, p.abnormal1},
        {ScrollParam::Abnormal2, p.abnormal2},
        {ScrollParam::StopDelay, p.stopDelay},
        {ScrollParam::OverVolt, p.overVolt},
        {ScrollParam::BelowVolt, p.belowVolt},
        {ScrollParam::SwitchDelay, p.switchDelay},
        {ScrollParam::OverClose, p.overClose},
    }};
    ReadCheck<ParamsToApply> r;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto &[param, value] = fields[i];
        const QString name =
            QString::fromUtf8(info(param).scroll.data(), info(param).scroll.size());
        const ScrollParamInfo &in = info(param);
        if (!value)
            return rejected<ParamsToApply>(
                QStringLiteral("%1: 16-bit value of 32768 or more").arg(name), in.item,
                std::nullopt, in.min, in.max);
        if (!inRange(param, *value))
            return rejected<ParamsToApply>(
                QStringLiteral("%1: %2 out of range").arg(name).arg(*value), in.item, *value,
                in.min, in.max);
        r.values.values[i] = {param, *value};
    }
    if (!p.missPhase)
        return rejected<ParamsToApply>(QStringLiteral("Check1: 16-bit value of 32768 or more"),
                                       MissPhaseItem, std::nullopt, 0, 32767);
    r.values.check1 = *p.missPhase > 0 ? CheckChecked : CheckUnchecked;
    r.outcome = ReadOutcome::Apply;
    return r;
}

} // namespace qmx
