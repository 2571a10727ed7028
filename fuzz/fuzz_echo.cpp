// The command frame and the echo comparison of a command exchange. The first four bytes are the
// function, the item and the 16-bit value (high byte first) of the command sent, the rest is
// what came back.

#include "fuzz_support.h"

#include "frame.h"

#include <vector>

using namespace qmx;

namespace {

using Span = std::span<const std::uint8_t>;

std::vector<std::uint8_t> joined(Span a, Span b) {
    std::vector<std::uint8_t> out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::ByteReader reader(Span(data, size));
    const auto function = reader.take<std::uint8_t>();
    const auto item = reader.take<std::uint8_t>();
    const auto valueHi = reader.take<std::uint8_t>();
    const auto valueLo = reader.take<std::uint8_t>();
    const Span received = reader.rest();

    const auto value = static_cast<std::uint16_t>(valueHi << 8 | valueLo);
    const CommandFrame sent = commandFrame(static_cast<Func>(function), item, value);
    // Address 1, the function, the item as a 16-bit register, the value high byte first.
    const std::uint8_t head[] = {ControllerAddress, function, 0, item, valueHi, valueLo};
    FUZZ_CHECK(std::equal(std::begin(head), std::end(head), sent.begin()));
    // A command frame is closed by the same CRC as a data reply of eight bytes.
    FUZZ_CHECK(checkReply(sent, CommandFrameLength) == ReplyCheck::Accepted);

    const bool matches = echoMatches(sent, received);
    const bool sameBytes = received.size() >= CommandFrameLength &&
                           std::memcmp(received.data(), sent.data(), CommandFrameLength) == 0;
    FUZZ_CHECK(matches == sameBytes);

    FUZZ_CHECK(echoMatches(sent, sent));
    // Bytes after the eighth never decide: the caller has made sure there are none.
    FUZZ_CHECK(echoMatches(sent, joined(sent, received)));
    for (std::size_t k = 0; k < CommandFrameLength; ++k)
        FUZZ_CHECK(!echoMatches(sent, Span(sent).first(k)));

    // Any one byte changed refuses the echo, whatever the change.
    const std::size_t at = received.empty() ? 0 : received[0] % CommandFrameLength;
    const std::uint8_t mask = received.size() > 1 && received[1] != 0 ? received[1] : 0x01;
    auto damaged = sent;
    damaged[at] ^= mask;
    FUZZ_CHECK(!echoMatches(sent, damaged));
    return 0;
}
