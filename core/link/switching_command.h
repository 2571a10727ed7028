#pragma once
// The switching commands of the one-line diagram (function 13): close onto 1# or 2#, automatic
// mode, manual mode.

#include "link.h"

#include <optional>
#include <string_view>

namespace qmx {

enum class Command : std::uint8_t { CloseOnto1 = 0, CloseOnto2 = 1, Automatic = 3, Manual = 4 };

// The word that names a command where a person or a script gives one: close1, close2, auto,
// manual; and back (nullopt for any other word).
std::string_view commandWord(Command c);
std::optional<Command> commandFromWord(std::string_view word);

// Drops unsent bytes, pauses 1.5 s (the command leaves that long after the click at the
// earliest), then sends the command frame; true when the controller echoed it exactly. Port
// failures throw PortError.
bool sendSwitchingCommand(Link &link, Command c);

} // namespace qmx
