#pragma once
// The controller's operating parameters: ranges, items, factory defaults and the preset sets.
// Plain data shared by the parameter page, the read, the write and the configuration file.

#include <array>
#include <cstdint>
#include <string_view>

namespace qmx {

// The seven parameters set by a scroll bar, in the page's row order (top to bottom).
enum class ScrollParam {
    Abnormal1,
    Abnormal2,
    StopDelay,
    SwitchDelay,
    OverClose,
    OverVolt,
    BelowVolt
};
constexpr std::size_t ScrollParamCount = 7;

struct ScrollParamInfo {
    std::string_view display; // objectName of the value display
    std::string_view scroll;  // objectName of the scroll bar
    int min, max, largeChange;
    int factory, minimumSet, maximumSet;
    std::uint8_t item; // written under this item
};

inline constexpr std::array<ScrollParamInfo, ScrollParamCount> scrollParams{{
    {"ABNormalⅠ_Delay", "HScroll4", 1, 30, 1, 5, 1, 30, 6},
    {"ABNormalⅡ_Delay", "HScroll2", 1, 30, 1, 5, 1, 30, 7},
    {"Stop_Delay", "HScroll7", 1, 60, 1, 60, 1, 60, 8},
    {"Label68", "HScroll1", 1, 20, 1, 1, 1, 20, 17},
    {"Label77", "HScroll3", 0, 50, 1, 0, 0, 50, 18},
    {"Over_Volt", "HScroll8", 50, 300, 10, 264, 50, 300, 9},
    {"Below_Volt", "HScroll9", 50, 300, 10, 172, 50, 300, 10},
}};

constexpr const ScrollParamInfo &info(ScrollParam p) {
    return scrollParams[static_cast<std::size_t>(p)];
}
constexpr bool inRange(ScrollParam p, long long v) {
    return v >= info(p).min && v <= info(p).max;
}

// Priority option codes on the wire: 3 = Option1 (source I main), 2 = Option2, 1 = Option3.
enum class Priority : std::uint8_t { NoMain = 1, Source2 = 2, Source1 = 3 };
// Generator-start output contact: 0 = Option4 (normally open), 1 = Option5 (normally closed).
enum class GenContact : std::uint8_t { NormallyOpen = 0, NormallyClosed = 1 };

constexpr int AcIndexCount = 2; // "单相2线" / "3相4线"
constexpr int FactoryAcIndex = 1;
constexpr int CheckUnchecked = 0, CheckChecked = 1, CheckGrey = 2;

constexpr std::uint8_t PriorityItem = 1, AcSystemItem = 2, GenContactItem = 3, MissPhaseItem = 19;

// Delays shown read-only on the test page, with their factory defaults.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> testPageDelayDefaults{
    {{"Normal1_Delay", "10"}, {"Normal2_Delay", "10"}, {"Start_Delay", "30"}}};

} // namespace qmx
