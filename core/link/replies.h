#pragma once
// Decoding of the data replies. Each decoder takes the whole reply, checks length and CRC with
// checkReply, and returns what the reply carries; callers never pick bytes out themselves.

#include "frame.h"

#include <cstdint>
#include <optional>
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
struct OptionsReply { // function 1
    std::uint8_t priority = 0, acIndex = 0, genContact = 0;
};
// Function 3: one-byte delays, then five 16-bit values; a 16-bit value of 0x8000 or more is empty.
struct ParamsReply {
    std::uint8_t abnormal1 = 0, abnormal2 = 0, stopDelay = 0;
    std::optional<std::uint16_t> overVolt, belowVolt, switchDelay, overClose, missPhase;
};

template <class T> struct Decoded {
    ReplyCheck check = ReplyCheck::WrongLength;
    T value{};
    bool ok() const { return check == ReplyCheck::Accepted; }
};

Decoded<DelaysReply> decodeDelays(std::span<const std::uint8_t> reply);
Decoded<StatusReply> decodeStatus(std::span<const std::uint8_t> reply);
Decoded<OptionsReply> decodeOptions(std::span<const std::uint8_t> reply);
Decoded<ParamsReply> decodeParams(std::span<const std::uint8_t> reply);

} // namespace qmx
