// Acceptance and decoding of data replies: the bytes go to checkReply at every length and for
// every function, and to every decoder, both as they come and closed with a correct CRC (and the
// address and function of the request), so that most inputs reach the decoding itself rather
// than stopping at the CRC.

#include "fuzz_support.h"

#include "read_check.h"
#include "replies.h"

#include <vector>

using namespace qmx;

namespace {

constexpr Func allFunctions[] = {Func::ReadOptions, Func::Write,           Func::ReadParams,
                                 Func::ReadDelays,  Func::ReadCorrections, Func::ReadSource1,
                                 Func::ReadSource2, Func::ReadStatus,      Func::Command};
constexpr Func readFunctions[] = {Func::ReadOptions,     Func::ReadParams,  Func::ReadDelays,
                                  Func::ReadCorrections, Func::ReadSource1, Func::ReadSource2,
                                  Func::ReadStatus};
constexpr std::size_t longestReply = 19;

using Span = std::span<const std::uint8_t>;

// The same CRC written the usual way, as one 16-bit register, so that the two-byte register of
// the link is checked against an independent computation.
std::uint16_t referenceCrc(Span bytes) {
    std::uint16_t r = 0xFFFF;
    for (std::uint8_t b : bytes) {
        r ^= b;
        for (int i = 0; i < 8; ++i)
            r = (r & 1) ? static_cast<std::uint16_t>((r >> 1) ^ 0xA001)
                        : static_cast<std::uint16_t>(r >> 1);
    }
    return r;
}

bool closedByCrc(Span reply) {
    const std::size_t n = reply.size();
    const std::uint16_t c = referenceCrc(reply.first(n - 2));
    return reply[n - 2] == (c >> 8) && reply[n - 1] == (c & 0xFF);
}

std::uint16_t word(Span reply, std::size_t offset) {
    return static_cast<std::uint16_t>(reply[offset] << 8 | reply[offset + 1]);
}

bool answersRequest(Span reply, Func f) {
    return reply.size() >= 2 && reply[0] == ControllerAddress &&
           reply[1] == static_cast<std::uint8_t>(f);
}

void checkAcceptance(Span reply) {
    for (std::size_t expected = 0; expected <= longestReply + 2; ++expected) {
        const ReplyCheck c = checkReply(reply, expected);
        if (expected < 6 || reply.size() != expected)
            FUZZ_CHECK(c == ReplyCheck::WrongLength);
        else
            FUZZ_CHECK(c == (closedByCrc(reply) ? ReplyCheck::Accepted : ReplyCheck::BadCrc));
    }
    // The reply to a request: its length and CRC, then address 1 and the request's function.
    for (Func f : allFunctions) {
        const ReplyCheck framed = checkReply(reply, replyLength(f));
        const ReplyCheck c = checkReply(reply, f);
        if (framed != ReplyCheck::Accepted)
            FUZZ_CHECK(c == framed);
        else
            FUZZ_CHECK(
                c == (answersRequest(reply, f) ? ReplyCheck::Accepted : ReplyCheck::WrongFunction));
    }
}

void checkField16(Span reply) {
    for (std::size_t off = 0; off <= reply.size() + 1; ++off) {
        const auto v = field16(reply, off);
        const bool fits = off + 1 < reply.size() && reply[off] < 0x80;
        FUZZ_CHECK(v.has_value() == fits);
        if (v)
            FUZZ_CHECK(*v == word(reply, off) && *v < 0x8000);
    }
}

void checkWordFields(Span reply, Func f) {
    const std::size_t n = replyLength(f);
    const WordFields w = decodeWordFields(reply, f);
    FUZZ_CHECK(w.check == checkReply(reply, f));
    if (w.check != ReplyCheck::Accepted) {
        FUZZ_CHECK(w.values.empty() && !w.overflow);
        return;
    }
    const std::size_t fields = (n - 6) / 2;
    FUZZ_CHECK(w.values.size() <= fields);
    for (std::size_t i = 0; i < w.values.size(); ++i)
        FUZZ_CHECK(w.values[i] < 0x8000 && w.values[i] == word(reply, 4 + 2 * i));
    if (w.overflow)
        FUZZ_CHECK(w.values.size() < fields && reply[4 + 2 * w.values.size()] >= 0x80);
    else
        FUZZ_CHECK(w.values.size() == fields);
}

template <class T> void checkAgrees(const Decoded<T> &d, Span reply, Func f) {
    FUZZ_CHECK(d.check == checkReply(reply, f));
    FUZZ_CHECK(d.ok() == (d.check == ReplyCheck::Accepted));
}

// The fields of a reply that carries items, and the values the one decoder makes of them.
void checkItemReply(Span reply, Func f) {
    const ItemFields fields = decodeItemFields(reply, f);
    FUZZ_CHECK(fields.check == checkReply(reply, f));
    const ReplyValues r = decodeValues(f, reply);
    if (fields.check == ReplyCheck::WrongLength)
        FUZZ_CHECK(r.outcome == ReadOutcome::NoReply);
    else if (fields.check == ReplyCheck::BadCrc || fields.check == ReplyCheck::WrongFunction)
        FUZZ_CHECK(r.outcome == ReadOutcome::BadCrc);
    else
        FUZZ_CHECK(r.outcome == ReadOutcome::Apply || r.outcome == ReadOutcome::Rejected);
    if (fields.check != ReplyCheck::Accepted) {
        FUZZ_CHECK(fields.fields.empty() && r.values.items.empty());
        return;
    }
    // One-byte fields first, then 16-bit ones up to the CRC.
    const std::size_t bytes = f == Func::ReadCorrections ? 0 : 3;
    FUZZ_CHECK(fields.fields.size() == bytes + (replyLength(f) - 6 - bytes) / 2);
    for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        const int expected = i < bytes ? reply[4 + i] : word(reply, 4 + bytes + 2 * (i - bytes));
        FUZZ_CHECK(fields.fields[i] == expected);
        // Each field under the item the table places there, as the controller holds it.
        if (const ItemInfo *row = itemOfReply(f, int(i)))
            FUZZ_CHECK(r.values.at(row->item) == expected);
    }
    for (const auto &[item, value] : r.values.items) {
        const auto [lo, hi] = heldRange(item);
        const bool fits = value >= lo && value <= hi;
        if (r.outcome == ReadOutcome::Apply && itemInfo(item).control != Control::Hidden)
            FUZZ_CHECK(fits);
    }
    if (r.outcome == ReadOutcome::Rejected) {
        const auto held = r.values.at(r.refused.item);
        FUZZ_CHECK(held && itemInfo(r.refused.item).control != Control::Hidden);
        FUZZ_CHECK(r.refused.value ? *r.refused.value == *held : *held >= 0x8000);
    }
}

void checkDecoders(Span reply) {
    const auto delays = decodeDelays(reply);
    checkAgrees(delays, reply, Func::ReadDelays);
    if (delays.ok()) {
        const DelaysReply &v = delays.value;
        FUZZ_CHECK(v.normal1 == reply[4] && v.normal2 == reply[5] && v.start == reply[6]);
    }

    const auto status = decodeStatus(reply);
    checkAgrees(status, reply, Func::ReadStatus);
    if (status.ok()) {
        const StatusReply &v = status.value;
        const std::uint8_t got[] = {v.mainSource, v.mode,    v.state1,   v.state2,
                                    v.switch1,    v.switch2, v.genStart, v.version};
        FUZZ_CHECK(std::equal(std::begin(got), std::end(got), reply.begin() + 4));
    }

    for (const Func f : {Func::ReadOptions, Func::ReadParams, Func::ReadCorrections})
        checkItemReply(reply, f);
}

void checkAll(Span reply) {
    checkAcceptance(reply);
    checkField16(reply);
    for (Func f : allFunctions)
        checkWordFields(reply, f);
    checkDecoders(reply);
}

// A reply of function f's length with the input as its first bytes (zeros after the input's
// end) and the right CRC; as f's own reply, its address and function are those of the request.
std::vector<std::uint8_t> closedReply(Span body, Func f, bool ownReply) {
    const std::size_t n = replyLength(f);
    std::vector<std::uint8_t> r(n, 0);
    std::copy_n(body.begin(), std::min(body.size(), n - 2), r.begin());
    if (ownReply) {
        r[0] = ControllerAddress;
        r[1] = static_cast<std::uint8_t>(f);
    }
    const std::uint16_t c = referenceCrc(Span(r).first(n - 2));
    r[n - 2] = static_cast<std::uint8_t>(c >> 8);
    r[n - 1] = static_cast<std::uint8_t>(c & 0xFF);
    return r;
}

void checkClosed(Span body, std::uint16_t damage) {
    for (Func f : readFunctions) {
        std::vector<std::uint8_t> r = closedReply(body, f, true);
        const std::size_t n = r.size();
        FUZZ_CHECK(checkReply(r, n) == ReplyCheck::Accepted);
        FUZZ_CHECK(checkReply(r, f) == ReplyCheck::Accepted);
        checkAll(r);

        // The input's own first bytes as address and function: taken only when they are those
        // of the request.
        const std::vector<std::uint8_t> asIs = closedReply(body, f, false);
        FUZZ_CHECK(checkReply(asIs, f) ==
                   (answersRequest(asIs, f) ? ReplyCheck::Accepted : ReplyCheck::WrongFunction));
        checkAll(asIs);

        // The CRC in Modbus order (low byte first) passes only when its two bytes are equal.
        std::vector<std::uint8_t> swapped = r;
        std::swap(swapped[n - 2], swapped[n - 1]);
        FUZZ_CHECK((checkReply(swapped, n) == ReplyCheck::Accepted) == (r[n - 2] == r[n - 1]));

        // The CRC catches every single-bit error.
        std::vector<std::uint8_t> flipped = r;
        const std::size_t bit = damage % (n * 8);
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        FUZZ_CHECK(checkReply(flipped, n) == ReplyCheck::BadCrc);
        checkAll(flipped);

        std::vector<std::uint8_t> longer = r;
        longer.push_back(static_cast<std::uint8_t>(damage >> 8));
        FUZZ_CHECK(checkReply(longer, n) == ReplyCheck::WrongLength);
        FUZZ_CHECK(checkReply(Span(r).first(n - 1), n) == ReplyCheck::WrongLength);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Span input(data, size);
    checkAll(input);
    fuzz::ByteReader reader(input);
    const auto damage = reader.take<std::uint16_t>();
    checkClosed(reader.rest(), damage);
    return 0;
}
