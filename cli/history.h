#pragma once
// The records of every unit as the command line shows them: `history`, newest first, a page at a
// time. The words and the CSV layout are the records' own (report/record_words.h), shared with
// the History window; only the printing is the command line's.

#include "cli_request.h"
#include "record_store.h"

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>

namespace qmx::cli {

// `history`: the records the request's filter finds, newest first (at most --limit, 0 for all),
// or one record in full. Reads the shared database when one is set up and answers (sending this
// machine's waiting records first), else this machine's file; opens no port. What the results
// do not show (a shared database not read, more records) is said after them.
Status showHistory(const Request &r, QTextStream &out, QTextStream &err);

// "1 record", "17 records".
QString recordsCounted(long long n, Language l);

// One record as one line: time, kind, result, port, serial, program, id, and "waiting" when it
// has not reached the shared database yet.
QString historyLine(const FoundRecord &found);
// One record as history --json has it: the record's JSON with "waiting".
QJsonObject historyJson(const FoundRecord &found);
// history --id: the record in full, its values before, sent and read back side by side.
QStringList recordInFull(const UnitRecord &r, Language l);

} // namespace qmx::cli
