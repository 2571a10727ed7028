#pragma once
// Which colour each status lamp takes for a status reply, in the order the reply sets them.

#include "replies.h"

#include <QColor>

#include <array>
#include <string_view>

namespace qmx {

namespace lamp {
inline const QColor Green(0, 255, 0);
inline const QColor Red(255, 0, 0);
inline const QColor White(255, 255, 255);
inline const QColor OffGrey(127, 127, 127);
inline const QColor DesignGrey(128, 128, 128); // circles before the first status reply
} // namespace lamp

constexpr std::size_t StatusLampCount = 15;

// The lamps' names in the order a status reply sets them.
inline constexpr std::array<std::string_view, StatusLampCount> statusLampNames{
    "Shape5",  "Shape6",  "Shape7", "Shape8", "Shape13",  "Shape14",  "Shape2", "Shape1",
    "Shape20", "Shape21", "Shape3", "Shape4", "Load1(0)", "Load2(1)", "Shape19"};

struct LampColour {
    std::string_view name;
    QColor colour;
};

std::array<LampColour, StatusLampCount> statusLampColours(const StatusReply &s);

} // namespace qmx
