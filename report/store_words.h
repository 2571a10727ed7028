#pragma once
// Why the records cannot be kept or read, in words, the same in the window and on the command
// line: the file or the server it is about, and the database's own words when it gave any.

#include "language.h"
#include "record_store.h"

#include <QString>

namespace qmx {

QString storeProblemText(const StoreProblem &p, Language l);

// The words scripts read for a store problem (the command line's JSON "reason").
const char *storeFaultName(StoreFault fault);

} // namespace qmx
