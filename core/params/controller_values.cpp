#include "controller_values.h"

namespace qmx {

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
            out.push_back({item, value, quint16(it->second)});
    }
    return out;
}

} // namespace qmx
