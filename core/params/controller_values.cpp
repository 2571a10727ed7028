/*
 * Reads the controller's values one request after another into a single record, and compares a
 * sent record with a held one item by item.
 */
#include "controller_values.h"

#include "read_check.h"

namespace qmx {

ValuesRead readControllerValues(Link &link, bool withCorrections) {
    std::vector<Func> steps{Func::ReadOptions, Func::ReadParams};
    if (withCorrections)
        steps.push_back(Func::ReadCorrections);
    ValuesRead out;
    ControllerValues all;
    for (const Func f : steps) {
        const ReadResult r = link.read(f, Link::DataWaitMs);
        const ReplyValues values = decodeValues(f, byteSpan(r.reply));
        // One refused or incomplete reply ends the read, naming that request and its fault; values
        // gathered before it are not returned.
        if (!r.accepted() || !values.whole()) {
            out.failedAt = f;
            out.fault = readFault(r);
            return out;
        }
        all.items.insert(values.values.items.begin(), values.values.items.end());
    }
    out.values = std::move(all);
    return out;
}

std::vector<Difference> differences(const ControllerValues &sent, const ControllerValues &held) {
    std::vector<Difference> out;
    for (const std::uint8_t item : inWriteOrder(sent)) {
        const auto value = quint16(sent.items.at(item));
        const auto it = held.items.find(item);
        // A sent item the held record lacks counts as a difference with no held value; the
        // differences follow the write's order.
        if (it == held.items.end())
            out.push_back({item, value, std::nullopt});
        else if (it->second != value)
            out.push_back({item, value, quint16(it->second)});
    }
    return out;
}

} // namespace qmx
