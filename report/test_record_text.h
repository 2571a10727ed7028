#pragma once
// A test record in words, step by step: the plan, each step with its outcome and why, each
// measurement with its value, unit, limits and outcome, and the records the steps made.

#include "language.h"
#include "unit_record.h"

#include <QStringList>

namespace qmx {

// Empty for a record that is not a test's.
QStringList testRecordLines(const UnitRecord &r, Language l);

} // namespace qmx
