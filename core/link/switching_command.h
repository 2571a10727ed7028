#pragma once
// The switching commands of the one-line diagram (function 13): close onto 1# or 2#, automatic
// mode, manual mode.

#include "link.h"

namespace qmx {

enum class Command : std::uint8_t { CloseOnto1 = 0, CloseOnto2 = 1, Automatic = 3, Manual = 4 };

// Drops unsent bytes, pauses 1.5 s (the command leaves that long after the click at the
// earliest), then sends the command frame; true when the controller echoed it exactly. Port
// failures throw PortError.
bool sendSwitchingCommand(Link &link, Command c);

} // namespace qmx
