#pragma once
// Writing one value to one controller item (function 2), confirmed by its echo: tries in series
// of three, and between series asks the caller whether to go on.

#include "link.h"

#include <functional>

namespace qmx {

constexpr int TriesPerSeries = 3;

// True as soon as the controller echoed the write; false when retryAfterFailures() (asked after
// every three unconfirmed tries) says to stop, or when the program ends. Port failures throw
// PortError to the caller. lastEcho, when given, gets the last try's echo.
bool writeItem(Link &link, std::uint8_t item, quint16 value,
               const std::function<bool()> &retryAfterFailures, EchoResult *lastEcho = nullptr);

} // namespace qmx
