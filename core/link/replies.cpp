#include "replies.h"

#include <optional>

namespace qmx {

WordFields decodeWordFields(std::span<const std::uint8_t> reply, Func f) {
    WordFields out;
    const std::size_t n = replyLength(f);
    out.check = checkReply(reply, f);
    if (out.check != ReplyCheck::Accepted)
        return out;
    for (std::size_t off = 4; off + 1 < n - 2; off += 2) {
        out.fields.push_back(std::uint16_t(reply[off] << 8 | reply[off + 1]));
        const auto v = field16(reply, off);
        if (!v)
            out.overflow = true;
        if (!out.overflow)
            out.values.push_back(*v);
    }
    return out;
}

Decoded<DelaysReply> decodeDelays(std::span<const std::uint8_t> reply) {
    Decoded<DelaysReply> d;
    d.check = checkReply(reply, Func::ReadDelays);
    if (d.ok())
        d.value = {reply[4], reply[5], reply[6]};
    return d;
}

Decoded<StatusReply> decodeStatus(std::span<const std::uint8_t> reply) {
    Decoded<StatusReply> d;
    d.check = checkReply(reply, Func::ReadStatus);
    if (d.ok())
        d.value = {reply[4], reply[5], reply[6],  reply[7],
                   reply[8], reply[9], reply[10], reply[11]};
    return d;
}

namespace {
// How many one-byte fields open each reply that carries items; 16-bit fields fill the rest.
std::optional<std::size_t> byteFieldCount(Func f) {
    switch (f) {
    case Func::ReadOptions:
    case Func::ReadParams:
        return 3;
    case Func::ReadCorrections:
        return 0;
    default:
        return std::nullopt;
    }
}
} // namespace

ItemFields decodeItemFields(std::span<const std::uint8_t> reply, Func f) {
    ItemFields out;
    const auto bytes = byteFieldCount(f);
    if (!bytes) {
        out.check = ReplyCheck::WrongFunction;
        return out;
    }
    out.check = checkReply(reply, f);
    if (out.check != ReplyCheck::Accepted)
        return out;
    const std::size_t end = replyLength(f) - 2; // the CRC follows
    std::size_t off = 4;
    for (; off < 4 + *bytes; ++off)
        out.fields.push_back(reply[off]);
    for (; off + 1 < end; off += 2)
        out.fields.push_back(reply[off] << 8 | reply[off + 1]);
    return out;
}

} // namespace qmx
