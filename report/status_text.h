#pragma once
// The status reply's fields in words, for the bus monitor, the report and the command line's
// text: what the lamps of the test page say, in the language asked. Scripts read the machine
// names of status.h in JSON and CSV instead.

#include "language.h"
#include "status.h"

#include <QStringList>

namespace qmx {

// One text for each status field, in the order of statusFields: "1# main", "automatic",
// "1# normal", "2# normal", "1# closed", "2# open", "generator start off".
QStringList statusTexts(const TransferStatus &status, Language l);

} // namespace qmx
