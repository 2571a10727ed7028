/*
 * Checks decoded controller replies before their values reach the page. A reply that fails to
 * decode becomes BadCrc or NoReply. A decoded value the page cannot hold becomes Rejected with a
 * reason naming the field. Only a reply whose every checked value passes becomes Apply. The
 * no-reply warning's text and title are also chosen here, by language flag.
 */
#include "read_check.h"

#include "replies.h"

namespace qmx {

namespace {
// A decode failure other than BadCrc is reported as NoReply, so callers see only these two kinds
// of failure.
template <class T> ReadCheck<T> fromCheck(ReplyCheck c) {
    ReadCheck<T> r;
    r.outcome = c == ReplyCheck::BadCrc ? ReadOutcome::BadCrc : ReadOutcome::NoReply;
    return r;
}

template <class T> ReadCheck<T> rejected(const QString &reason) {
    ReadCheck<T> r;
    r.outcome = ReadOutcome::Rejected;
    r.reason = reason;
    return r;
}
} // namespace

ReadCheck<OptionsToApply> checkOptionsReply(std::span<const std::uint8_t> reply) {
    const auto d = decodeOptions(reply);
    if (!d.ok())
        return fromCheck<OptionsToApply>(d.check);
    const OptionsReply &o = d.value;
    if (o.acIndex >= AcIndexCount)
        return rejected<OptionsToApply>(QStringLiteral("AC index %1").arg(o.acIndex));
    ReadCheck<OptionsToApply> r;
    r.outcome = ReadOutcome::Apply;
    r.values.acIndex = o.acIndex;
    // A priority outside 1..3 or a contact above 1 does not refuse the reply: that field keeps the
    // value OptionsToApply starts with, while the AC index is still applied.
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
    // Slot i of the result takes the i-th pair. The first value that is absent or out of range
    // ends the check, and nothing of the reply is applied.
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
        if (!value)
            return rejected<ParamsToApply>(
                QStringLiteral("%1: 16-bit value of 32768 or more").arg(name));
        if (!inRange(param, *value))
            return rejected<ParamsToApply>(
                QStringLiteral("%1: %2 out of range").arg(name).arg(*value));
        r.values.values[i] = {param, *value};
    }
    if (!p.missPhase)
        return rejected<ParamsToApply>(QStringLiteral("Check1: 16-bit value of 32768 or more"));
    // Any positive missing-phase value ticks Check1, zero or less leaves it unticked. The outcome
    // becomes Apply only here, after every check, so each early return keeps its own outcome.
    r.values.check1 = *p.missPhase > 0 ? CheckChecked : CheckUnchecked;
    r.outcome = ReadOutcome::Apply;
    return r;
}

// Flag 0 selects Chinese, any other value English; noReplyTitle follows the same rule.
QString noReplyText(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("警告!       \r控制器没反应或数据传输错误!")
                         : QStringLiteral("Warning!       \rNo respond or data tranfer error!");
}

QString noReplyTitle(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("告警") : QStringLiteral("warning");
}

} // namespace qmx
