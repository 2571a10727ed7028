#pragma once
// Why the records of every unit cannot be kept or read, in words: the same in the window and on
// the command line.

#include "language.h"
#include "record_store.h"

#include <QString>

namespace qmx {

// What went wrong, with the database's or the system's own words when it gave any.
QString storeProblemText(const StoreProblem &p, Language l);

} // namespace qmx
