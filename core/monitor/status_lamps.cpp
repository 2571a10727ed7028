/*
 * Turns a decoded status into the light of each of fifteen lamps. Each lamp tests one condition:
 * it is lit Green or Red when the condition holds, and shows White or OffGrey otherwise. The
 * lights are then paired with statusLampNames by index, so the two lists must keep the same order.
 */
#include "status_lamps.h"

namespace qmx {

std::array<LampState, StatusLampCount> statusLamps(const TransferStatus &s) {
    using enum LampLight;
    auto pick = [](bool lit, LampLight on, LampLight off) { return lit ? on : off; };
    const auto [state1, state2] = s.sourceState;
    const auto [switch1, switch2] = s.switchPosition;
    // For example, state1 Normal lights Shape2 Green while Shape13, Shape14 and Shape1 stay White.
    // With state1 Unknown none of the four is lit, and Shape2 shows OffGrey.
    const std::array<LampLight, StatusLampCount> lights{
        pick(s.mainSource == MainSource::Source1, Green, White),
        pick(s.mainSource == MainSource::Source2, Green, White),
        pick(s.mode == TransferMode::Automatic, Green, White),
        pick(s.mode == TransferMode::Manual, Green, White),
        pick(state1 == SourceState::OverVoltage, Red, White),
        pick(state1 == SourceState::UnderVoltage, Red, White),
        pick(state1 == SourceState::Normal, Green, OffGrey),
        pick(state1 == SourceState::PhaseLoss, Red, White),
        pick(state2 == SourceState::OverVoltage, Red, White),
        pick(state2 == SourceState::UnderVoltage, Red, White),
        pick(state2 == SourceState::Normal, Green, OffGrey),
        pick(state2 == SourceState::PhaseLoss, Red, White),
        pick(switch1 == SwitchPosition::Closed, Green, OffGrey),
        pick(switch2 == SwitchPosition::Closed, Green, OffGrey),
        pick(s.generatorStart == GeneratorStart::On, Green, White),
    };
    std::array<LampState, StatusLampCount> out;
    for (std::size_t i = 0; i < StatusLampCount; ++i)
        out[i] = {statusLampNames[i], lights[i]};
    return out;
}

} // namespace qmx
