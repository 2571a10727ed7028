#pragma once
// What of Qt's message output reaches the command line's streams.

namespace qmx::cli {

// From now on Qt's own warnings (a read on a serial port it has just closed, ...) are dropped:
// they are not this program's output, and they would break the lines people and scripts read.
// The program's own logging categories (qmx920.*), switched on with QT_LOGGING_RULES, and fatal
// messages still go to the handler that was in place before.
void keepQtWarningsOffTheStreams();

} // namespace qmx::cli
