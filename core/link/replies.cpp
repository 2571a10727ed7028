/*
 * Decodes data replies. Each decoder runs checkReply first and fills its result only when the
 * reply is accepted; otherwise the fields stay zero or empty. Data bytes are read from offset 4
 * onward.
 */
#include "replies.h"

namespace qmx {

WordFields decodeWordFields(std::span<const std::uint8_t> reply, Func f) {
    WordFields out;
    const std::size_t n = replyLength(f);
    out.check = checkReply(reply, f);
    if (out.check != ReplyCheck::Accepted)
        return out;
    // The last two bytes are never read as a field. For n = 12, fields are read at offsets 4, 6
    // and 8; 10 stops the loop because 11 < 10 fails.
    for (std::size_t off = 4; off + 1 < n - 2; off += 2) {
        // The raw field is stored before checking, so fields keeps every word, including those
        // after an overflow.
        out.fields.push_back(std::uint16_t(reply[off] << 8 | reply[off + 1]));
        const auto v = field16(reply, off);
        if (!v)
            out.overflow = true;
        // Once overflow is set, later fields are still recorded in fields but no longer in values.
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

Decoded<OptionsReply> decodeOptions(std::span<const std::uint8_t> reply) {
    Decoded<OptionsReply> d;
    d.check = checkReply(reply, Func::ReadOptions);
    if (d.ok())
        d.value = {reply[4], reply[5], reply[6]};
    return d;
}

Decoded<ParamsReply> decodeParams(std::span<const std::uint8_t> reply) {
    Decoded<ParamsReply> d;
    d.check = checkReply(reply, Func::ReadParams);
    if (!d.ok())
        return d;
    ParamsReply &p = d.value;
    p.abnormal1 = reply[4];
    p.abnormal2 = reply[5];
    p.stopDelay = reply[6];
    // The 16-bit fields begin at odd offsets, 7 to 15, right after the three one-byte values.
    p.overVolt = field16(reply, 7);
    p.belowVolt = field16(reply, 9);
    p.switchDelay = field16(reply, 11);
    p.overClose = field16(reply, 13);
    p.missPhase = field16(reply, 15);
    return d;
}

} // namespace qmx
