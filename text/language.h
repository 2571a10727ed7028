#pragma once
// The interface language chosen in the start window for the whole run.

#include <cstdint>

namespace qmx {

// Lang_Flag: 0 Simplified Chinese, 1 English.
enum class Language : std::uint8_t { Chinese = 0, English = 1 };

constexpr Language languageOfFlag(std::uint8_t Lang_Flag) {
    return Lang_Flag == 1 ? Language::English : Language::Chinese;
}

} // namespace qmx
