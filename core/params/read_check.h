#pragma once
// The parameter read's verdict on the two replies: the whole reply is checked against what the
// page can take before any value of it is applied.

#include "items.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qmx {

enum class ReadOutcome {
    Apply,    // every value fits the page
    BadCrc,   // a wrong CRC, or a reply to another request: apply nothing
    NoReply,  // not the expected length
    Rejected, // a value the page cannot take: apply nothing and end the read
};

struct OptionsToApply {
    std::optional<Priority> priority; // codes other than 1 to 3 leave the group as it is
    int acIndex = 0;
    std::optional<GenContact> genContact; // codes other than 0 and 1 leave the group as it is
};

struct ParamsToApply {
    // (item, value) in the reply's order, which is the order they are applied in; the miss-phase
    // box is apart, as check1.
    std::vector<std::pair<std::uint8_t, int>> values;
    int check1 = CheckUnchecked;
};

// The value that made a reply Rejected.
struct RefusedField {
    std::uint8_t item = 0;    // the parameter's item number, which names it
    std::optional<int> value; // nullopt: a 16-bit value of 32768 or more
    int lo = 0, hi = 0;       // what the page takes
};

template <class T> struct ReadCheck {
    ReadOutcome outcome = ReadOutcome::NoReply;
    T values{};
    RefusedField refused; // when Rejected
};

ReadCheck<OptionsToApply> checkOptionsReply(std::span<const std::uint8_t> reply);
ReadCheck<ParamsToApply> checkParamsReply(std::span<const std::uint8_t> reply);

} // namespace qmx
