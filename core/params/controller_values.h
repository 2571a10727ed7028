#pragma once
// What the controller holds, read into the value record through functions 1 and 3 (and 5 for the
// corrections), and how it differs from what a write sent.

#include "item_values.h"
#include "link.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx {

struct ValuesRead {
    std::optional<ControllerValues> values; // everything asked for, or nothing
    Func failedAt = Func::ReadOptions;      // the request without a usable answer
    ReadFault fault = ReadFault::NoReply;   // what came instead of that answer
};

// Reads functions 1 and 3 and, when asked, 5, each with the read wait. A missing, damaged or
// foreign reply gives no values at all; a reply that came whole gives the numbers the controller
// holds as they are, in range or not (see outOfRange). Port failures throw PortError.
ValuesRead readControllerValues(Link &link, bool withCorrections);

// An item whose value the controller does not hold as it was sent.
struct Difference {
    std::uint8_t item = 0;
    quint16 sent = 0;
    std::optional<quint16> held; // nullopt: the controller's reply did not carry the item
    bool operator==(const Difference &) const = default;
};

// Every item of `sent` whose value `held` does not carry, in the order a write sends them.
std::vector<Difference> differences(const ControllerValues &sent, const ControllerValues &held);

} // namespace qmx
