#pragma once
// Frames travel as QByteArray on the port and as byte spans in the protocol code.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <span>

namespace qmx {

inline std::span<const std::uint8_t> byteSpan(const QByteArray &b) {
    return {reinterpret_cast<const std::uint8_t *>(b.constData()),
            static_cast<std::size_t>(b.size())};
}

template <std::size_t N> QByteArray toByteArray(const std::array<std::uint8_t, N> &a) {
    return QByteArray(reinterpret_cast<const char *>(a.data()), static_cast<qsizetype>(N));
}

} // namespace qmx
