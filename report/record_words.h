#pragma once
// The records of every unit in words, once for the History window and the command line: a
// record's kind, result and item fates, the items it holds in the write's order with their values
// in their units, and the one CSV layout of a record (one row per record and item, with the
// columns both man pages name). The window and `history` differ only in how they lay them out.

#include "language.h"
#include "unit_record.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx {

QString recordKindText(RecordKind k, Language l);
QString recordResultText(RecordResult r, Language l);
QString itemFateText(ItemFate f, Language l);
// "2026-12-13 18:02:07 +08:00": the time as the bench that made it saw it, with its offset, so
// that records from benches in other zones read alike.
QString recordTimeText(const QDateTime &t);

// Every item the record holds anything of: the write's order (parameters, then corrections),
// then any other by number.
std::vector<std::uint8_t> recordItems(const UnitRecord &r);
// What became of the item in the record's write, or nullptr.
const RecordedItem *recordedFate(const UnitRecord &r, std::uint8_t item);
// Where the record says the item differs, or what was sent and what was read back disagree.
bool recordItemDiffers(const UnitRecord &r, std::uint8_t item);
// A value as a record shows it: in its unit, or with its meaning; "—" for none.
QString recordValueText(std::uint8_t item, const std::optional<int> &v, Language l);

// The records' CSV: the header, and one record's rows (one per item it holds; one with the item's
// columns empty when it holds none). Every field goes through the one CSV field writer.
QString recordCsvHeader();
QStringList recordCsvRows(const UnitRecord &r);

} // namespace qmx
