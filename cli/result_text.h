#pragma once
// The command line's results in words, for people: each port's lines, a monitor's rows, the
// ports' list. Nothing here decides anything: the status and the result come from verdictOf.

#include "file_access.h"
#include "port_results.h"
#include "reading_row.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qmx::cli {

// A port's result as lines, each starting with the port; the first says how it ended.
QStringList reportLines(const PortReport &r, Language l);

// A port of `ports` as its line.
QString portListLine(const PortListEntry &e, Language l);

// A monitor's row as one line, starting with its port.
QString monitorLine(const ReadingRow &row, Language l);

// Why a port failed, as its line says it (the port first).
QString failureLine(const QString &port, const PortFailure &f, Language l);

// "FILE: why" for a file not written; a file of another kind says how --force replaces it.
QString fileRefusedText(const QString &file, const FileProblem &p, Language l);

// A text as one line a terminal shows as it is: control characters (line ends, escapes, bells,
// C1 controls) of arguments and files written as \n, \r, \t or \xHH.
QString oneLine(const QString &text);

} // namespace qmx::cli
