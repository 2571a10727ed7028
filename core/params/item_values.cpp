/*
 * Orders a value record's items for a write and checks them against each item's held range;
 * numbers the table lacks go with the parameters and are never reported out of range.
 */
#include "item_values.h"

namespace qmx {

std::vector<std::uint8_t> inWriteOrder(const ControllerValues &v) {
    std::vector<std::uint8_t> out;
    // Two passes over the map, which iterates in item order: items {2, 11, 19} come out as 2, 19,
    // 11.
    for (const bool corrections : {false, true})
        for (const auto &[item, value] : v.items)
            if (isCorrection(item) == corrections)
                out.push_back(item);
    return out;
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
        // findItem rather than itemInfo, so a number outside the table is skipped instead of
        // asserting.
        if (!findItem(item))
            continue;
        const auto [lo, hi] = heldRange(item);
        if (value < lo || value > hi)
            out.push_back({item, value, lo, hi});
    }
    return out;
}

} // namespace qmx
