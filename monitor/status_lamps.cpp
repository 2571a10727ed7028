#include "status_lamps.h"

namespace qmx {

std::array<LampColour, StatusLampCount> statusLampColours(const StatusReply &s) {
    using namespace lamp;
    auto pick = [](bool lit, const QColor &on, const QColor &off) { return lit ? on : off; };
    return {{
        {"Shape5", pick(s.mainSource == 3, Green, White)},
        {"Shape6", pick(s.mainSource == 2, Green, White)},
        {"Shape7", pick(s.mode == 0, Green, White)},
        {"Shape8", pick(s.mode != 0, Green, White)},
        {"Shape13", pick(s.state1 == 2, Red, White)},
        {"Shape14", pick(s.state1 == 0, Red, White)},
        {"Shape2", pick(s.state1 == 1, Green, OffGrey)},
        {"Shape1", pick(s.state1 == 3, Red, White)},
        {"Shape20", pick(s.state2 == 2, Red, White)},
        {"Shape21", pick(s.state2 == 0, Red, White)},
        {"Shape3", pick(s.state2 == 1, Green, OffGrey)},
        {"Shape4", pick(s.state2 == 3, Red, White)},
        {"Load1(0)", pick(s.switch1 == 0, Green, OffGrey)},
        {"Load2(1)", pick(s.switch2 == 0, Green, OffGrey)},
        {"Shape19", pick(s.genStart == 1, Green, White)},
    }};
}

} // namespace qmx
