#pragma once
// The one decoder of the replies that carry items (functions 1, 3 and 5): the reply's fields go
// into the value record under the items the table places there, and the read's verdict says
// whether the page can take them. Every reader of the controller's items goes through it.

#include "item_values.h"

#include <cstdint>
#include <optional>
#include <span>

namespace qmx {

enum class ReadOutcome {
    Apply,    // every value fits the page
    BadCrc,   // a wrong CRC, or a reply to another request: apply nothing
    NoReply,  // not the expected length
    Rejected, // a value the page cannot take: apply nothing and end the read
};

// The value that made a reply Rejected.
struct RefusedField {
    std::uint8_t item = 0;    // the parameter's item number, which names it
    std::optional<int> value; // nullopt: a 16-bit value of 32768 or more
    int lo = 0, hi = 0;       // what the page takes
};

struct ReplyValues {
    ReadOutcome outcome = ReadOutcome::NoReply;
    // Every item the reply carries as the controller holds it, in range or not: a 16-bit field of
    // 32768 or more keeps its raw number (a blank unit's memory reads all 0xFF). Empty unless the
    // reply came whole (Apply or Rejected).
    ControllerValues values;
    RefusedField refused;    // when Rejected: the first such item in the reply's order
    bool emptyField = false; // a 16-bit field of 32768 or more, which no item can hold
    bool whole() const { return outcome == ReadOutcome::Apply || outcome == ReadOutcome::Rejected; }
};

// A reply to function f (1, 3 or 5). The page takes any code of the items it does not show (the
// priority and the generator contact), and any count up to 32767 in the miss-phase box; every
// other item must be within its range.
ReplyValues decodeValues(Func f, std::span<const std::uint8_t> reply);

} // namespace qmx
