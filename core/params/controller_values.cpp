#include "controller_values.h"

#include "parameter_set.h"
#include "replies.h"

namespace qmx {

const std::vector<std::uint8_t> &parameterItems() {
    static const std::vector<std::uint8_t> items{
        PriorityItem, AcSystemItem, GenContactItem, 6, 7, 8, 9, 10, 17, 18, MissPhaseItem};
    return items;
}

const std::vector<std::uint8_t> &correctionItems() {
    static const std::vector<std::uint8_t> items{11, 12, 13, 14, 15, 16};
    return items;
}

std::optional<ControllerValues> optionsValues(std::span<const std::uint8_t> reply) {
    const auto d = decodeOptions(reply);
    if (!d.ok())
        return std::nullopt;
    ControllerValues v;
    v.items[PriorityItem] = d.value.priority;
    v.items[AcSystemItem] = d.value.acIndex;
    v.items[GenContactItem] = d.value.genContact;
    return v;
}

std::optional<ControllerValues> paramsValues(std::span<const std::uint8_t> reply) {
    const auto d = decodeParams(reply);
    if (!d.ok())
        return std::nullopt;
    const ParamsReply &p = d.value;
    ControllerValues v;
    v.items[info(ScrollParam::Abnormal1).item] = p.abnormal1;
    v.items[info(ScrollParam::Abnormal2).item] = p.abnormal2;
    v.items[info(ScrollParam::StopDelay).item] = p.stopDelay;
    const std::pair<std::uint8_t, std::optional<std::uint16_t>> words[] = {
        {info(ScrollParam::OverVolt).item, p.overVolt},
        {info(ScrollParam::BelowVolt).item, p.belowVolt},
        {info(ScrollParam::SwitchDelay).item, p.switchDelay},
        {info(ScrollParam::OverClose).item, p.overClose},
        {MissPhaseItem, p.missPhase},
    };
    for (const auto &[item, value] : words) {
        if (!value)
            return std::nullopt;
        v.items[item] = *value;
    }
    return v;
}

std::optional<ControllerValues> correctionValues(std::span<const std::uint8_t> reply) {
    const WordFields w = decodeWordFields(reply, Func::ReadCorrections);
    if (w.check != ReplyCheck::Accepted || w.overflow)
        return std::nullopt;
    ControllerValues v;
    for (std::size_t i = 0; i < w.values.size(); ++i)
        v.items[correctionItems()[i]] = w.values[i];
    return v;
}

ValuesRead readControllerValues(Link &link, bool withCorrections) {
    using Decode = std::optional<ControllerValues> (*)(std::span<const std::uint8_t>);
    std::vector<std::pair<Func, Decode>> steps{{Func::ReadOptions, optionsValues},
                                               {Func::ReadParams, paramsValues}};
    if (withCorrections)
        steps.push_back({Func::ReadCorrections, correctionValues});
    ValuesRead out;
    ControllerValues all;
    for (const auto &[f, decode] : steps) {
        const ReadResult r = link.read(f, Link::DataWaitMs);
        const auto values = r.accepted() ? decode(byteSpan(r.reply)) : std::nullopt;
        if (!values) {
            out.failedAt = f;
            return out;
        }
        all.items.insert(values->items.begin(), values->items.end());
    }
    out.values = std::move(all);
    return out;
}

std::vector<Difference> differences(const std::vector<std::pair<std::uint8_t, quint16>> &sent,
                                    const ControllerValues &held) {
    std::vector<Difference> out;
    for (const auto &[item, value] : sent) {
        const auto it = held.items.find(item);
        if (it == held.items.end())
            out.push_back({item, value, std::nullopt});
        else if (it->second != value)
            out.push_back({item, value, it->second});
    }
    return out;
}

} // namespace qmx
