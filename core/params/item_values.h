#pragma once
// The one value record: items by number, as the page, a configuration file, a backup, the
// command line and the controller's replies give them. Every edge turns its own shape into this
// record once; the write, the comparison, the backup and the report take nothing else. The
// replies' decoders below are that edge for the controller.

#include "items.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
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

// The values the replies carry, by item; nullopt when a reply is not accepted or a value does not
// fit its field. Plain functions of the bytes, for the read above and for tests.
std::optional<ControllerValues> optionsValues(std::span<const std::uint8_t> reply);
std::optional<ControllerValues> paramsValues(std::span<const std::uint8_t> reply);
std::optional<ControllerValues> correctionValues(std::span<const std::uint8_t> reply);

// The fields of a function 1 or 3 reply in reply order, each under the item the table places
// there; a field of 32768 or more is empty. Nothing when the reply is not accepted.
std::optional<std::vector<std::pair<std::uint8_t, std::optional<int>>>>
replyItems(Func f, std::span<const std::uint8_t> reply);

// The numbers a function 1, 3 or 5 reply carries as the controller holds them, whatever its page
// could take: a 16-bit field of 32768 or more keeps its raw number (a blank unit's memory reads
// all 0xFF). nullopt only when the reply is not accepted.
std::optional<ControllerValues> heldValues(Func f, std::span<const std::uint8_t> reply);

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
