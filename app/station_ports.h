#pragma once
// The ports the test station offers: every COM port of the port list (COM1 to COM17 and the ones
// the port map or a link adds), each with what can be told of it without opening it, since
// opening a line can wake the equipment on it. The units' own threads open them later.

#include "port.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qmx {

enum class StationPortState : std::uint8_t {
    Ready,    // the device is there and this user may open it
    Missing,  // nothing there now
    NoAccess, // there, but refused to this user
    Held,     // a lock file names another process holding it
    Network,  // a converter on the network: known only once opened
    Main,     // the main window's own port: lent to the station while it runs
};

struct StationPort {
    int number = 0; // n of COMn
    QString device; // where COMn leads now
    StationPortState state = StationPortState::Missing;
    std::optional<qint64> holder; // Held: the process
    // Whether a unit can be tested there: a missing port cannot be ticked.
    bool usable() const { return state != StationPortState::Missing; }
};

// Every listed port in number order; `mainPort` is the main window's (0: none).
std::vector<StationPort> stationPorts(int mainPort);

// Opens COMn for a unit on the controller's line; throws PortError as an open does (a device
// this user may not open: Permission, naming it).
std::unique_ptr<Port> openStationPort(int number);

} // namespace qmx
