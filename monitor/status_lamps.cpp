/*
 * A status reply becomes fifteen lamp colours. The colour at each index belongs to the lamp named
 * at the same index of statusLampNames, and statusExchange paints them in that order.
 */
#include "status_lamps.h"

namespace qmx {

std::array<LampColour, StatusLampCount> statusLampColours(const StatusReply &s) {
    using namespace lamp;
    auto pick = [](bool lit, const QColor &on, const QColor &off) { return lit ? on : off; };
    // The order must match statusLampNames. For example, state1 == 1 lights Shape2 green, and
    // otherwise Shape2 is OffGrey. The state values 0, 2 and 3 each light their own lamp red, and
    // the other lamps stay white.
    const std::array<QColor, StatusLampCount> colours{
        pick(s.mainSource == 3, Green, White), pick(s.mainSource == 2, Green, White),
        pick(s.mode == 0, Green, White),       pick(s.mode != 0, Green, White),
        pick(s.state1 == 2, Red, White),       pick(s.state1 == 0, Red, White),
        pick(s.state1 == 1, Green, OffGrey),   pick(s.state1 == 3, Red, White),
        pick(s.state2 == 2, Red, White),       pick(s.state2 == 0, Red, White),
        pick(s.state2 == 1, Green, OffGrey),   pick(s.state2 == 3, Red, White),
        pick(s.switch1 == 0, Green, OffGrey),  pick(s.switch2 == 0, Green, OffGrey),
        pick(s.genStart == 1, Green, White),
    };
    std::array<LampColour, StatusLampCount> out;
    for (std::size_t i = 0; i < StatusLampCount; ++i)
        out[i] = {statusLampNames[i], colours[i]};
    return out;
}

} // namespace qmx
