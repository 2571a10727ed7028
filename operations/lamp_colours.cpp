/*
 * Maps each lamp light to the colour it is painted in, and pairs each status lamp's name with its
 * colour, in the order statusLamps gives.
 */
#include "lamp_colours.h"

namespace qmx {

QColor colourOf(LampLight light) {
    switch (light) {
    case LampLight::Green:
        return lamp::Green;
    case LampLight::Red:
        return lamp::Red;
    case LampLight::White:
        // White leaves the switch and takes the final return, which also serves any value outside
        // the four enumerators.
        break;
    case LampLight::OffGrey:
        return lamp::OffGrey;
    }
    return lamp::White;
}

std::array<LampColour, StatusLampCount> statusLampColours(const TransferStatus &s) {
    std::array<LampColour, StatusLampCount> out;
    const auto lamps = statusLamps(s);
    for (std::size_t i = 0; i < StatusLampCount; ++i)
        out[i] = {lamps[i].name, colourOf(lamps[i].light)};
    return out;
}

} // namespace qmx
