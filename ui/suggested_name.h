#pragma once
// The name a save dialog offers for what the tool saves: where, which unit and when, so that a
// folder of reports, logs and exports sorts and reads without opening them.

#include "language.h"

#include <QDate>
#include <QString>

namespace qmx {

// What a saved file holds, by which its name ends.
enum class SavedKind { Report, CsvLog, BusMonitorExport, HistoryExport };

struct NameParts {
    QString site;   // where the unit is commissioned, as the last report named it; empty: unknown
    QString serial; // the unit's serial; empty: none given
    QDate date;
};

// "Site_Serial_2026-03-01_report.pdf": the parts that are known, each made fit for a file name
// on any system (no separators, reserved or control characters, no leading dot), joined by "_".
QString suggestedFileName(SavedKind kind, const NameParts &parts, Language l);

} // namespace qmx
