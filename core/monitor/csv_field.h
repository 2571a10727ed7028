#pragma once
// One field, and one row, of every CSV file the tool writes: the log of readings, monitor --csv,
// the bus monitor's export, the records' export and history --csv. No sentences.

#include <QString>
#include <QStringList>

namespace qmx {

// The field as CSV has it: in double quotes (its quotes doubled) when it holds a comma, a quote
// or a line end. A field a spreadsheet would take for a formula (it starts with =, +, -, @, a
// tab or a carriage return, and is not simply a number) gets an apostrophe before it, so that
// opening the file never runs what a serial, a port or a file name holds.
QString csvField(const QString &s);

// The fields, each as csvField makes it, separated by commas; no line end.
QString csvLine(const QStringList &fields);

} // namespace qmx
