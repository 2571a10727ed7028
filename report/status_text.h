#pragma once
// The status reply's fields in words, for the bus monitor, the report and the command line.

#include "language.h"
#include "status.h"

#include <QStringList>

namespace qmx {

// The status fields as people read them: each key and value as scripts see them (status.h),
// and where a lamp of the window shows that value, what its caption says:
// "main_source source_1 (1# main)", "switch2 open".
QStringList statusTexts(const TransferStatus &status, Language l);

} // namespace qmx
