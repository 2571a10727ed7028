/*
 * Turns the byte spans that requestFrame and commandFrame build into QByteArray for writing to
 * ports, and turns received bytes back into spans for checkReply and decodeStatus.
 */
#pragma once
// Frame helpers shared by the simulator tests.

#include "frame.h"

#include <QByteArray>

#include <cstdint>
#include <span>

inline QByteArray toBytes(std::span<const std::uint8_t> b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

// The span borrows b's storage, so it must not outlive b or any change to it.
inline std::span<const std::uint8_t> view(const QByteArray &b) {
    return {reinterpret_cast<const std::uint8_t *>(b.constData()),
            static_cast<std::size_t>(b.size())};
}

inline QByteArray request(qmx::Func f) {
    return toBytes(qmx::requestFrame(f));
}

inline QByteArray command(qmx::Func f, std::uint8_t item, std::uint16_t value) {
    return toBytes(qmx::commandFrame(f, item, value));
}
