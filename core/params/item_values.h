#pragma once
// The one value record: items by number, as the page, a configuration file, a backup, the
// command line and the controller's replies give them. Every edge turns its own shape into this
// record once; the write, the comparison, the backup and the report take nothing else. The
// controller's edge is decodeValues (read_check.h).

#include "items.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qmx {

struct ControllerValues {
    // An item that is not in the map is not known, which is not the same as 0. A configuration
    // file's correction fields hold up to 99999, more than a controller does: hence int.
    std::map<std::uint8_t, int> items;
    std::optional<int> at(std::uint8_t item) const {
        const auto it = items.find(item);
        return it == items.end() ? std::nullopt : std::optional<int>(it->second);
    }
    bool operator==(const ControllerValues &) const = default;
};

// The record's items in the order a write sends them: the parameters, then the corrections, each
// in item order.
std::vector<std::uint8_t> inWriteOrder(const ControllerValues &v);

// A number the controller holds that its item cannot take.
struct HeldOutOfRange {
    std::uint8_t item = 0;
    int value = 0;
    int lo = 0, hi = 0; // what the item takes
    bool operator==(const HeldOutOfRange &) const = default;
};
// The range an item's held number must be in: the table's, except the miss-phase box, which takes
// any count up to 32767 (above 0 is on).
std::pair<int, int> heldRange(std::uint8_t item);
// Every item of `held` outside its range, in item order.
std::vector<HeldOutOfRange> outOfRange(const ControllerValues &held);

} // namespace qmx
