#pragma once
// The colours the windows paint the lamps in.

#include "status_lamps.h"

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

QColor colourOf(LampLight light);

struct LampColour {
    std::string_view name;
    QColor colour;
};

std::array<LampColour, StatusLampCount> statusLampColours(const TransferStatus &s);

} // namespace qmx
