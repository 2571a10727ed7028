#include "read_check.h"

#include "item_values.h"
#include "replies.h"

namespace qmx {

namespace {
template <class T> ReadCheck<T> fromCheck(ReplyCheck c) {
    ReadCheck<T> r;
    r.outcome = c == ReplyCheck::WrongLength ? ReadOutcome::NoReply : ReadOutcome::BadCrc;
    return r;
}

template <class T> ReadCheck<T> rejected(const ItemInfo &row, std::optional<int> value, int hi) {
    ReadCheck<T> r;
    r.outcome = ReadOutcome::Rejected;
    r.refused = {row.item, value, row.min, hi};
    return r;
}

// The rows the page shows as a number the controller must keep within range.
bool rangeChecked(const ItemInfo &row) {
    return row.control == Control::ScrollBar || row.control == Control::Choice;
}
} // namespace

ReadCheck<OptionsToApply> checkOptionsReply(std::span<const std::uint8_t> reply) {
    const auto d = decodeOptions(reply);
    if (!d.ok())
        return fromCheck<OptionsToApply>(d.check);
    const auto fields = replyItems(Func::ReadOptions, reply);
    for (const auto &[item, value] : *fields) {
        const ItemInfo &row = itemInfo(item);
        if (rangeChecked(row) && (*value < row.min || *value > row.max))
            return rejected<OptionsToApply>(row, value, row.max);
    }
    const OptionsReply &o = d.value;
    const ItemInfo &priority = itemInfo(PriorityItem);
    const ItemInfo &gen = itemInfo(GenContactItem);
    ReadCheck<OptionsToApply> r;
    r.outcome = ReadOutcome::Apply;
    r.values.acIndex = o.acIndex;
    if (o.priority >= priority.min && o.priority <= priority.max)
        r.values.priority = static_cast<Priority>(o.priority);
    if (o.genContact >= gen.min && o.genContact <= gen.max)
        r.values.genContact = static_cast<GenContact>(o.genContact);
    return r;
}

ReadCheck<ParamsToApply> checkParamsReply(std::span<const std::uint8_t> reply) {
    const auto d = decodeParams(reply);
    if (!d.ok())
        return fromCheck<ParamsToApply>(d.check);
    ReadCheck<ParamsToApply> r;
    const auto fields = replyItems(Func::ReadParams, reply);
    for (const auto &[item, value] : *fields) {
        const ItemInfo &row = itemInfo(item);
        // The box takes any count: above 0 is on. Only a value it cannot hold is refused.
        const int hi = rangeChecked(row) ? row.max : 32767;
        if (!value)
            return rejected<ParamsToApply>(row, std::nullopt, hi);
        if (!rangeChecked(row)) {
            r.values.check1 = *value > 0 ? CheckChecked : CheckUnchecked;
            continue;
        }
        if (*value < row.min || *value > row.max)
            return rejected<ParamsToApply>(row, value, hi);
        r.values.values.emplace_back(item, *value);
    }
    r.outcome = ReadOutcome::Apply;
    return r;
}

} // namespace qmx
