#pragma once
// Which light each status lamp shows for a status reply, in the order the reply sets them. No
// colours here: the windows paint them (lamp_colours.h). The lamps' names are the object names of
// the window's lamps only; what programs without windows write comes from status.h.

#include "status.h"

#include <array>
#include <string_view>

namespace qmx {

// What a lamp shows: lit green or red, or one of its two unlit looks.
enum class LampLight { Green, Red, White, OffGrey };

constexpr std::size_t StatusLampCount = 15;

// The lamps' object names in the order a status reply sets them.
inline constexpr std::array<std::string_view, StatusLampCount> statusLampNames{
    "Shape5",  "Shape6",  "Shape7", "Shape8", "Shape13",  "Shape14",  "Shape2", "Shape1",
    "Shape20", "Shape21", "Shape3", "Shape4", "Load1(0)", "Load2(1)", "Shape19"};

struct LampState {
    std::string_view name;
    LampLight light = LampLight::White;
    bool lit() const { return light == LampLight::Green || light == LampLight::Red; }
};

std::array<LampState, StatusLampCount> statusLamps(const TransferStatus &s);

} // namespace qmx
