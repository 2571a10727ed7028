#pragma once
// CRC-16 of the controller protocol: reflected polynomial 0xA001, initial 0xFFFF, no final
// XOR. Unlike Modbus RTU the register's high byte goes first on the wire.

#include <cstddef>
#include <cstdint>
#include <span>

namespace qmx {

// Shifts the 16-bit quantity Vh:Vl right by one bit, in place.
constexpr void ShiftR(std::uint8_t &Vh, std::uint8_t &Vl) {
    Vl = static_cast<std::uint8_t>(Vl >> 1);
    if (Vh & 0x01)
        Vl |= 0x80;
    Vh = static_cast<std::uint8_t>(Vh >> 1);
}

// The CRC register, kept as the two separate bytes the protocol names.
struct Crc {
    std::uint8_t Crc_Hi = 0xFF;
    std::uint8_t Crc_Lo = 0xFF;

    constexpr void reset() {
        Crc_Hi = 0xFF;
        Crc_Lo = 0xFF;
    }

    constexpr void Calc_CRC(std::uint8_t Va) {
        Crc_Lo ^= Va;
        for (int i = 0; i < 8; ++i) {
            const bool carry = Crc_Lo & 0x01;
            ShiftR(Crc_Hi, Crc_Lo);
            if (carry) {
                Crc_Hi ^= 0xA0;
                Crc_Lo ^= 0x01;
            }
        }
    }

    constexpr std::uint16_t value() const {
        return static_cast<std::uint16_t>(Crc_Hi << 8 | Crc_Lo);
    }
};

constexpr Crc crcOf(std::span<const std::uint8_t> bytes) {
    Crc c;
    for (std::uint8_t b : bytes)
        c.Calc_CRC(b);
    return c;
}

namespace detail {
constexpr std::uint8_t checkDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
}
static_assert(crcOf(detail::checkDigits).value() == 0x4B37, "CRC-16 check value");

} // namespace qmx
