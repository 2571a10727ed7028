#pragma once
// The records of every unit as the command line shows them: `history`, and what it says when the
// store cannot do what a call asked of it.

#include "cli_request.h"
#include "record_store.h"

#include <QStringList>
#include <QTextStream>

namespace qmx::cli {

// The words scripts read for a store problem (JSON "reason").
const char *storeFaultName(StoreFault fault);
QString storeProblemText(const StoreProblem &p, Language l);

// `history`: the records the request's filter finds, newest first, or one record in full. Reads
// the shared database when one is set up, else this machine's file; opens no port.
Status showHistory(const Request &r, QTextStream &out, QTextStream &err);

// One record as one line: time, kind, result, port, serial, program, id.
QString historyLine(const UnitRecord &r);
// history --csv: the header row and one record's row.
QString historyCsvHeader();
QString historyCsvRow(const UnitRecord &r);
// history --id: the record in full, its values before, sent and read back side by side.
QStringList recordInFull(const UnitRecord &r, Language l);

} // namespace qmx::cli
