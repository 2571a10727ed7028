#pragma once
// Frames of the controller protocol: 6-byte read requests, 8-byte command frames, and the
// acceptance and decoding of fixed-length data replies. Plain C++: no port, no widgets.

#include "crc.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qmx {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t ControllerAddress = 1;

// Every function code the tool sends.
enum class Func : std::uint8_t {
    ReadOptions = 1,     // priority, AC system, generator contact
    Write = 2,           // one item, confirmed by an echo
    ReadParams = 3,      // delays, limits, phase-loss detection
    ReadDelays = 4,      // the three delays of the test page
    ReadCorrections = 5, // six voltage corrections
    ReadSource1 = 10,
    ReadSource2 = 11,
    ReadStatus = 12,
    Command = 13, // switching commands, confirmed by an echo
};

constexpr std::size_t RequestFrameLength = 6;
constexpr std::size_t CommandFrameLength = 8;

// Length of the answer to each function: data replies for reads, the echo for 2 and 13.
constexpr std::size_t replyLength(Func f) {
    switch (f) {
    case Func::ReadOptions:
        return 9;
    case Func::Write:
        return CommandFrameLength;
    case Func::ReadParams:
        return 19;
    case Func::ReadDelays:
        return 9;
    case Func::ReadCorrections:
        return 18;
    case Func::ReadSource1:
    case Func::ReadSource2:
    case Func::ReadStatus:
        return 14;
    case Func::Command:
        return CommandFrameLength;
    }
    return 0;
}

constexpr bool isReadFunction(std::uint8_t code) {
    return code == 1 || code == 3 || code == 4 || code == 5 || code == 10 || code == 11 ||
           code == 12;
}

using RequestFrame = std::array<std::uint8_t, RequestFrameLength>;
using CommandFrame = std::array<std::uint8_t, CommandFrameLength>;

// Address 1, the function, item 0, and the CRC of those four bytes.
RequestFrame requestFrame(Func f);
// Address 1, the function, the item and the value, both 16 bits high byte first, and the CRC.
CommandFrame commandFrame(Func f, std::uint8_t item, std::uint16_t value);

// An echo confirms a command frame when its first eight bytes are the frame sent. The caller
// takes the echo only once exactly eight bytes are waiting.
bool echoMatches(std::span<const std::uint8_t, CommandFrameLength> sent,
                 std::span<const std::uint8_t> received);

enum class ReplyCheck {
    Accepted,
    WrongLength,
    BadCrc,
    WrongFunction, // address or function byte not those of the request: a reply to another one
};

// A frame of exactly expectedLength bytes whose last two bytes are the CRC of the others, high
// byte first.
ReplyCheck checkReply(std::span<const std::uint8_t> reply, std::size_t expectedLength);
// The data reply to a request of function f: its length and CRC as above, then address 1 and the
// function in bytes 0 and 1, which a controller always returns. A reply that arrives late, in
// the wait of the next request, is thereby never taken for the next request's answer.
ReplyCheck checkReply(std::span<const std::uint8_t> reply, Func f);

// A 16-bit data field as the controller's signed value: high bytes of 0x80 and more do not fit.
std::optional<std::uint16_t> field16(std::span<const std::uint8_t> reply, std::size_t offset);

} // namespace qmx
