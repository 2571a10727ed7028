#pragma once
// Decoding of the data replies. Each decoder takes the whole reply, checks length and CRC with
// checkReply, and returns what the reply carries; callers never pick bytes out themselves.

#include "frame.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qmx {

// Replies of 16-bit fields (functions 10, 11 and 5). Fields are decoded in order and decoding
// stops at the first field of 0x8000 or more, which the controller's signed values cannot hold:
// `values` then holds the fields before it and `overflow` is set.
struct WordFields {
    ReplyCheck check = ReplyCheck::WrongLength;
    std::vector<std::uint16_t> values;
    bool overflow = false;
    // Every field as the reply carries it, 0x8000 or more included: what the unit holds, for a
    // view that marks what it cannot take.
    std::vector<std::uint16_t> fields;
};
WordFields decodeWordFields(std::span<const std::uint8_t> reply, Func f);

struct DelaysReply { // function 4
    std::uint8_t normal1 = 0, normal2 = 0, start = 0;
};
struct StatusReply { // function 12, bytes 4..11
    std::uint8_t mainSource = 0, mode = 0, state1 = 0, state2 = 0, switch1 = 0, switch2 = 0,
                 genStart = 0, version = 0;
};
// The replies that carry items (functions 1, 3 and 5), as the controller lays them out from the
// fifth byte: its one-byte fields, then 16-bit ones, high byte first. Each field is the number it
// holds, a 16-bit one of 0x8000 or more included: which item stands where, and what such a number
// means, is the item table's to say (core/params). Empty unless the reply is accepted.
struct ItemFields {
    ReplyCheck check = ReplyCheck::WrongLength;
    std::vector<int> fields;
};
ItemFields decodeItemFields(std::span<const std::uint8_t> reply, Func f);

template <class T> struct Decoded {
    ReplyCheck check = ReplyCheck::WrongLength;
    T value{};
    bool ok() const { return check == ReplyCheck::Accepted; }
};

Decoded<DelaysReply> decodeDelays(std::span<const std::uint8_t> reply);
Decoded<StatusReply> decodeStatus(std::span<const std::uint8_t> reply);

} // namespace qmx
