/*
 * Turns a decoded status reply into named enum values and gives each value a lowercase machine
 * name. statusFields pairs seven keys with those names. statusFieldKeys takes its keys from
 * statusFields itself, so the two cannot drift apart. statusFieldValues lists every name each
 * field can take, fields in the same order.
 */
#include "status.h"

namespace qmx {

namespace {

SourceState sourceState(std::uint8_t byte) {
    switch (byte) {
    case 0:
        return SourceState::UnderVoltage;
    case 1:
        return SourceState::Normal;
    case 2:
        return SourceState::OverVoltage;
    case 3:
        return SourceState::PhaseLoss;
    default:
        return SourceState::Unknown;
    }
}

// Only 0 means closed: any other byte, 1 or 255 alike, reads as Open.
SwitchPosition switchPosition(std::uint8_t byte) {
    return byte == 0 ? SwitchPosition::Closed : SwitchPosition::Open;
}

} // namespace

TransferStatus transferStatus(const StatusReply &reply) {
    TransferStatus s;
    // The numbering runs backwards: byte 3 gives Source1 and byte 2 gives Source2, while 0, 1 or
    // anything else gives None.
    s.mainSource = reply.mainSource == 3   ? MainSource::Source1
                   : reply.mainSource == 2 ? MainSource::Source2
                                           : MainSource::None;
    s.mode = reply.mode == 0 ? TransferMode::Automatic : TransferMode::Manual;
    s.sourceState = {sourceState(reply.state1), sourceState(reply.state2)};
    s.switchPosition = {switchPosition(reply.switch1), switchPosition(reply.switch2)};
    // Only byte 1 is On; 0 and every other byte read as Off.
    s.generatorStart = reply.genStart == 1 ? GeneratorStart::On : GeneratorStart::Off;
    s.versionTenths = reply.version;
    return s;
}

// The switch has no default, so None breaks out to the return below. An enum value outside the
// listed ones also falls through to "none".
std::string_view machineName(MainSource v) {
    switch (v) {
    case MainSource::Source1:
        return "source_1";
    case MainSource::Source2:
        return "source_2";
    case MainSource::None:
        break;
    }
    return "none";
}

std::string_view machineName(TransferMode v) {
    return v == TransferMode::Automatic ? "automatic" : "manual";
}

std::string_view machineName(SourceState v) {
    switch (v) {
    case SourceState::UnderVoltage:
        return "under_voltage";
    case SourceState::Normal:
        return "normal";
    case SourceState::OverVoltage:
        return "over_voltage";
    case SourceState::PhaseLoss:
        return "phase_loss";
    case SourceState::Unknown:
        break;
    }
    return "unknown";
}

std::string_view machineName(SwitchPosition v) {
    return v == SwitchPosition::Closed ? "closed" : "open";
}

std::string_view machineName(GeneratorStart v) {
    return v == GeneratorStart::On ? "on" : "off";
}

std::array<StatusField, StatusFieldCount> statusFields(const TransferStatus &s) {
    return {{{"main_source", machineName(s.mainSource)},
             {"mode", machineName(s.mode)},
             {"source1_state", machineName(s.sourceState[0])},
             {"source2_state", machineName(s.sourceState[1])},
             {"switch1", machineName(s.switchPosition[0])},
             {"switch2", machineName(s.switchPosition[1])},
             {"generator_start", machineName(s.generatorStart)}}};
}

std::array<std::string_view, StatusFieldCount> statusFieldKeys() {
    std::array<std::string_view, StatusFieldCount> keys;
    // Keys do not depend on the values, so a default status serves. A key renamed in statusFields
    // changes here as well.
    const auto fields = statusFields(TransferStatus{});
    for (std::size_t i = 0; i < StatusFieldCount; ++i)
        keys[i] = fields[i].key;
    return keys;
}

std::array<std::vector<std::string_view>, StatusFieldCount> statusFieldValues() {
    // Each argument is passed through the machineName overload chosen by its enum type.
    const auto names = [](auto... values) {
        return std::vector<std::string_view>{machineName(values)...};
    };
    const auto states =
        names(SourceState::UnderVoltage, SourceState::Normal, SourceState::OverVoltage,
              SourceState::PhaseLoss, SourceState::Unknown);
    const auto positions = names(SwitchPosition::Closed, SwitchPosition::Open);
    // The order must match statusFields. The source states appear twice, once each for
    // source1_state and source2_state, and the positions appear twice for switch1 and switch2.
    return {names(MainSource::Source1, MainSource::Source2, MainSource::None),
            names(TransferMode::Automatic, TransferMode::Manual),
            states,
            states,
            positions,
            positions,
            names(GeneratorStart::On, GeneratorStart::Off)};
}

} // namespace qmx
