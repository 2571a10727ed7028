#pragma once
// The interface language chosen in the start window for the whole run.

#include <cstdint>

namespace qmx {

// The login's language code (the design's Lang_Flag): 0 Simplified Chinese, 1 English.
enum class Language : std::uint8_t { Chinese = 0, English = 1 };

constexpr Language languageOfFlag(std::uint8_t languageCode) {
    return languageCode == 1 ? Language::English : Language::Chinese;
}

} // namespace qmx
