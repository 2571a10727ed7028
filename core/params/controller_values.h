#pragma once
// What the controller holds, read through functions 1 and 3 (and 5 for the corrections), as the
// numbers a write of function 2 sends, by item. The backup before a write, the read-back after
// it and the comparisons all take these.

#include "link.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qmx {

struct ControllerValues {
    // Items 1, 2, 3, 6 to 10, 17 to 19, and 11 to 16 when the corrections were read.
    std::map<std::uint8_t, quint16> items;
    bool operator==(const ControllerValues &) const = default;
};

// The parameter items a write sends, in its order; the correction items 11 to 16.
const std::vector<std::uint8_t> &parameterItems();
const std::vector<std::uint8_t> &correctionItems();

struct ValuesRead {
    std::optional<ControllerValues> values; // everything asked for, or nothing
    Func failedAt = Func::ReadOptions;      // the request without a usable answer
};

// Reads functions 1 and 3 and, when asked, 5, each with the read wait. A missing, damaged or
// foreign reply, or a 16-bit value of 32768 or more, gives no values at all. Port failures throw
// PortError.
ValuesRead readControllerValues(Link &link, bool withCorrections);

// The values the replies carry, by item; nullopt when a reply is not accepted or a value does not
// fit its field. Plain functions of the bytes, for the read above and for tests.
std::optional<ControllerValues> optionsValues(std::span<const std::uint8_t> reply);
std::optional<ControllerValues> paramsValues(std::span<const std::uint8_t> reply);
std::optional<ControllerValues> correctionValues(std::span<const std::uint8_t> reply);

// An item whose value the controller does not hold as it was sent.
struct Difference {
    std::uint8_t item = 0;
    quint16 sent = 0;
    std::optional<quint16> held; // nullopt: the controller's reply did not carry the item
    bool operator==(const Difference &) const = default;
};

// Every item of `sent` whose value `held` does not carry, in the order sent.
std::vector<Difference> differences(const std::vector<std::pair<std::uint8_t, quint16>> &sent,
                                    const ControllerValues &held);

} // namespace qmx
