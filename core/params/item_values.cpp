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

namespace {
int raw16(std::span<const std::uint8_t> reply, std::size_t offset) {
    return reply[offset] << 8 | reply[offset + 1];
}
} // namespace

std::optional<ControllerValues> heldValues(Func f, std::span<const std::uint8_t> reply) {
    if (checkReply(reply, f) != ReplyCheck::Accepted)
        return std::nullopt;
    // Byte fields, then 16-bit fields, as the reply lays them out from its fifth byte.
    std::vector<int> fields;
    if (f == Func::ReadOptions) {
        fields = {reply[4], reply[5], reply[6]};
    } else if (f == Func::ReadParams) {
        fields = {reply[4], reply[5], reply[6]};
        for (std::size_t off = 7; off + 2 < replyLength(f) - 1; off += 2)
            fields.push_back(raw16(reply, off));
    } else if (f == Func::ReadCorrections) {
        for (std::size_t off = 4; off + 1 < replyLength(f) - 2; off += 2)
            fields.push_back(raw16(reply, off));
    } else {
        return std::nullopt;
    }
    ControllerValues v;
    for (int i = 0; i < int(fields.size()); ++i)
        if (const ItemInfo *row = itemOfReply(f, i))
            v.items[row->item] = fields[std::size_t(i)];
    return v;
}

std::pair<int, int> heldRange(std::uint8_t item) {
    const ItemInfo &row = itemInfo(item);
    if (row.control == Control::CheckBox)
        return {0, 32767};
    return {row.min, row.max};
}

std::vector<HeldOutOfRange> outOfRange(const ControllerValues &held) {
    std::vector<HeldOutOfRange> out;
    for (const auto &[item, value] : held.items) {
        if (!findItem(item))
            continue;
        const auto [lo, hi] = heldRange(item);
        if (value < lo || value > hi)
            out.push_back({item, value, lo, hi});
    }
    return out;
}

} // namespace qmx
