/*
 * Builds the frames the tool sends and judges replies: each CRC covers the bytes before it and is
 * stored high byte first. A reply is checked for length, then CRC, then address and function, in
 * that order.
 */
#include "frame.h"

#include <algorithm>

namespace qmx {

RequestFrame requestFrame(Func f) {
    RequestFrame out{ControllerAddress, static_cast<std::uint8_t>(f), 0, 0, 0, 0};
    const Crc c = crcOf(std::span(out).first(4));
    out[4] = c.hi;
    out[5] = c.lo;
    return out;
}

CommandFrame commandFrame(Func f, std::uint8_t item, std::uint16_t value) {
    CommandFrame out{ControllerAddress,
                     static_cast<std::uint8_t>(f),
                     0,
                     item,
                     static_cast<std::uint8_t>(value >> 8),
                     static_cast<std::uint8_t>(value & 0xFF),
                     0,
                     0};
    const Crc c = crcOf(std::span(out).first(6));
    out[6] = c.hi;
    out[7] = c.lo;
    return out;
}

bool echoMatches(std::span<const std::uint8_t, CommandFrameLength> sent,
                 std::span<const std::uint8_t> received) {
    // A longer reception still matches when its first eight bytes are the frame; a shorter one
    // never does.
    return received.size() >= sent.size() && std::equal(sent.begin(), sent.end(), received.begin());
}

ReplyCheck checkReply(std::span<const std::uint8_t> reply, std::size_t expectedLength) {
    // Under six bytes is refused, which also catches the 0 that replyLength returns outside its
    // cases.
    if (expectedLength < 6 || reply.size() != expectedLength)
        return ReplyCheck::WrongLength;
    const Crc c = crcOf(reply.first(expectedLength - 2));
    if (c.hi != reply[expectedLength - 2] || c.lo != reply[expectedLength - 1])
        return ReplyCheck::BadCrc;
    return ReplyCheck::Accepted;
}

ReplyCheck checkReply(std::span<const std::uint8_t> reply, Func f) {
    const ReplyCheck c = checkReply(reply, replyLength(f));
    if (c != ReplyCheck::Accepted)
        return c;
    // Safe to index because the length check above already passed.
    if (reply[0] != ControllerAddress || reply[1] != static_cast<std::uint8_t>(f))
        return ReplyCheck::WrongFunction;
    return ReplyCheck::Accepted;
}

std::optional<std::uint16_t> field16(std::span<const std::uint8_t> reply, std::size_t offset) {
    // In a 9-byte reply offset 7 reads bytes 7 and 8 while offset 8 is refused; bytes 0x01 0x2C
    // give 300, a first byte of 0x80 gives nullopt.
    if (offset + 1 >= reply.size() || reply[offset] >= 0x80)
        return std::nullopt;
    return static_cast<std::uint16_t>(reply[offset] << 8 | reply[offset + 1]);
}

} // namespace qmx
