#pragma once
// Shared by the fuzz targets: a check that stops the run in every build type (assert is gone in
// release builds), and a reader that takes typed values from the fuzzer's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace qmx::fuzz {

// Takes values front to back; past the end it yields zeros, so every input is usable.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    template <class T> T take() {
        T v{};
        const std::size_t n = std::min(sizeof(T), m_bytes.size());
        if (n > 0) // an empty input may come without a buffer
            std::memcpy(&v, m_bytes.data(), n);
        m_bytes = m_bytes.subspan(n);
        return v;
    }

    std::span<const std::uint8_t> rest() const { return m_bytes; }

private:
    std::span<const std::uint8_t> m_bytes;
};

} // namespace qmx::fuzz
