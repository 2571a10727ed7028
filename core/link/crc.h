#pragma once
// CRC-16 of the controller protocol: reflected polynomial 0xA001, initial 0xFFFF, no final
// XOR. Unlike Modbus RTU the register's high byte goes first on the wire.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qmx {

// Shifts the 16-bit quantity Vh:Vl right by one bit, in place.
constexpr void shiftRight(std::uint8_t &Vh, std::uint8_t &Vl) {
    Vl = static_cast<std::uint8_t>(Vl >> 1);
    if (Vh & 0x01)
        Vl |= 0x80;
    Vh = static_cast<std::uint8_t>(Vh >> 1);
}

// The CRC register, kept as the two separate bytes the protocol names.
struct Crc {
    std::uint8_t hi = 0xFF;
    std::uint8_t lo = 0xFF;

    constexpr void reset() {
        hi = 0xFF;
        lo = 0xFF;
    }

    constexpr void add(std::uint8_t Va) {
        lo ^= Va;
        for (int i = 0; i < 8; ++i) {
            const bool carry = lo & 0x01;
            shiftRight(hi, lo);
            if (carry) {
                hi ^= 0xA0;
                lo ^= 0x01;
            }
        }
    }

    constexpr std::uint16_t value() const { return static_cast<std::uint16_t>(hi << 8 | lo); }
};

constexpr Crc crcOf(std::span<const std::uint8_t> bytes) {
    Crc c;
    for (std::uint8_t b : bytes)
        c.add(b);
    return c;
}

namespace detail {
constexpr std::uint8_t checkDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
}
static_assert(crcOf(detail::checkDigits).value() == 0x4B37, "CRC-16 check value");

} // namespace qmx
