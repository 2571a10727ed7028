#pragma once
// The quantities a plan names are the monitor's row keys, with the units the row gives them: a
// plan, its output and its records all read them from the row's one table.

#include "reading_row.h"

#include <QString>
#include <QStringList>

namespace qmx {

// In the row's order: every key of the row but its time and port.
QStringList planQuantities();
// A status field or the version, which are words; the rest are numbers.
bool isWordQuantity(const QString &quantity);
// The quantity's unit (None for words and unknown keys).
ReadingUnit quantityUnit(const QString &quantity);

} // namespace qmx
