#include "item_values.h"

#include "replies.h"

namespace qmx {

namespace {

// The reply's fields in the order the controller sends them; where each item stands among them
// is the table's.
std::vector<std::optional<int>> optionsFields(const OptionsReply &o) {
    return {o.priority, o.acIndex, o.genContact};
}

std::vector<std::optional<int>> paramsFields(const ParamsReply &p) {
    std::vector<std::optional<int>> out{p.abnormal1, p.abnormal2, p.stopDelay};
    for (const auto &word : {p.overVolt, p.belowVolt, p.switchDelay, p.overClose, p.missPhase})
        out.push_back(word ? std::optional<int>(*word) : std::nullopt);
    return out;
}

} // namespace

std::optional<std::vector<std::pair<std::uint8_t, std::optional<int>>>>
replyItems(Func f, std::span<const std::uint8_t> reply) {
    std::vector<std::optional<int>> fields;
    if (f == Func::ReadOptions) {
        const auto d = decodeOptions(reply);
        if (!d.ok())
            return std::nullopt;
        fields = optionsFields(d.value);
    } else if (f == Func::ReadParams) {
        const auto d = decodeParams(reply);
        if (!d.ok())
            return std::nullopt;
        fields = paramsFields(d.value);
    } else {
        return std::nullopt;
    }
    std::vector<std::pair<std::uint8_t, std::optional<int>>> out;
    for (int i = 0; i < int(fields.size()); ++i)
        if (const ItemInfo *row = itemOfReply(f, i))
            out.emplace_back(row->item, fields[std::size_t(i)]);
    return out;
}

namespace {
std::optional<ControllerValues> valuesOf(Func f, std::span<const std::uint8_t> reply) {
    const auto fields = replyItems(f, reply);
    if (!fields)
        return std::nullopt;
    ControllerValues v;
    for (const auto &[item, value] : *fields) {
        if (!value)
            return std::nullopt;
        v.items[item] = *value;
    }
    return v;
}
} // namespace

std::optional<ControllerValues> optionsValues(std::span<const std::uint8_t> reply) {
    return valuesOf(Func::ReadOptions, reply);
}

std::optional<ControllerValues> paramsValues(std::span<const std::uint8_t> reply) {
    return valuesOf(Func::ReadParams, reply);
}

std::optional<ControllerValues> correctionValues(std::span<const std::uint8_t> reply) {
    const WordFields w = decodeWordFields(reply, Func::ReadCorrections);
    if (w.check != ReplyCheck::Accepted || w.overflow)
        return std::nullopt;
    ControllerValues v;
    for (std::size_t i = 0; i < w.values.size(); ++i)
        if (const ItemInfo *row = itemOfReply(Func::ReadCorrections, int(i)))
            v.items[row->item] = w.values[i];
    return v;
}

} // namespace qmx
