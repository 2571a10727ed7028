#include "status_lamps.h"

namespace qmx {

std::array<LampState, StatusLampCount> statusLamps(const StatusReply &s) {
    using enum LampLight;
    auto pick = [](bool lit, LampLight on, LampLight off) { return lit ? on : off; };
    const std::array<LampLight, StatusLampCount> lights{
        pick(s.mainSource == 3, Green, White), pick(s.mainSource == 2, Green, White),
        pick(s.mode == 0, Green, White),       pick(s.mode != 0, Green, White),
        pick(s.state1 == 2, Red, White),       pick(s.state1 == 0, Red, White),
        pick(s.state1 == 1, Green, OffGrey),   pick(s.state1 == 3, Red, White),
        pick(s.state2 == 2, Red, White),       pick(s.state2 == 0, Red, White),
        pick(s.state2 == 1, Green, OffGrey),   pick(s.state2 == 3, Red, White),
        pick(s.switch1 == 0, Green, OffGrey),  pick(s.switch2 == 0, Green, OffGrey),
        pick(s.genStart == 1, Green, White),
    };
    std::array<LampState, StatusLampCount> out;
    for (std::size_t i = 0; i < StatusLampCount; ++i)
        out[i] = {statusLampNames[i], lights[i]};
    return out;
}

} // namespace qmx
