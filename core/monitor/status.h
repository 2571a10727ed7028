#pragma once
// The status reply read for what it says: the transfer switch's state as named fields. Every
// byte value the controller may send has a value here; a byte that means nothing known says
// `unknown` rather than borrowing a name. The lamps, the logs, the command line and the report
// all start from this one reading, and scripts see the machine names below (documented in the
// command line's manual page), never a lamp's design name.

#include "replies.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qmx {

enum class MainSource { Source1, Source2, None }; // byte 4: 3, 2, other
enum class TransferMode { Automatic, Manual };    // byte 5: 0, other
enum class SourceState { UnderVoltage, Normal, OverVoltage, PhaseLoss, Unknown }; // 0..3, other
enum class SwitchPosition { Closed, Open }; // bytes 8, 9: 0, other
enum class GeneratorStart { On, Off };      // byte 10: 1, other

struct TransferStatus {
    MainSource mainSource = MainSource::None;
    TransferMode mode = TransferMode::Automatic;
    std::array<SourceState, 2> sourceState{SourceState::Unknown, SourceState::Unknown};
    std::array<SwitchPosition, 2> switchPosition{SwitchPosition::Open, SwitchPosition::Open};
    GeneratorStart generatorStart = GeneratorStart::Off;
    std::uint8_t versionTenths = 0; // the software version times ten, as the reply carries it
};

TransferStatus transferStatus(const StatusReply &reply);

// The machine names of the values, as JSON and CSV write them.
std::string_view machineName(MainSource v);
std::string_view machineName(TransferMode v);
std::string_view machineName(SourceState v);
std::string_view machineName(SwitchPosition v);
std::string_view machineName(GeneratorStart v);

// One named field of the status: its key and its value's machine name.
struct StatusField {
    std::string_view key;
    std::string_view value;
};

constexpr std::size_t StatusFieldCount = 7;

// The fields in reply order: main_source, mode, source1_state, source2_state, switch1, switch2,
// generator_start. The version is a number and stays apart.
std::array<StatusField, StatusFieldCount> statusFields(const TransferStatus &s);
// The keys alone, in the same order, for headers of rows that carry no status.
std::array<std::string_view, StatusFieldCount> statusFieldKeys();
// Every value each field can take, fields in the same order: what a test plan may expect of them.
std::array<std::vector<std::string_view>, StatusFieldCount> statusFieldValues();

} // namespace qmx
