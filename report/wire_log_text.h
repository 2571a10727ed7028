#pragma once
// The wire log in words: its counters as a table and its frames as a text or CSV export.

#include "language.h"
#include "output_file.h"
#include "wire_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

namespace qmx {

// The counters as a table, one row per function in code order: the monitor's counter table, its
// export and the report show the same.
QStringList counterHeader(Language l);
std::vector<QStringList> counterRows(const LinkCounters &c, Language l);

// The frames as a text or CSV file, with the counters: what the monitor's export writes.
QByteArray wireLogText(const std::vector<WireEvent> &frames, const LinkCounters &counters,
                       const std::optional<QDateTime> &linkStart, Language l);
QByteArray wireLogCsv(const std::vector<WireEvent> &frames, Language l);
// Either export's file, recognised by its first line.
OutputKind wireLogExportKind();

} // namespace qmx
