#pragma once
// The records' and the report's texts in both languages (report_texts.def): what a frame on the
// line means and what became of it, the wire log's export and counters, the trend's legend, the
// commissioning report. Whoever shows a record (bus monitor, trends window, report, command line)
// takes its words from here.

#include "common_texts.h"

namespace qmx {

enum class ReportText {
#define QMX_TEXT(key, zh, en) key,
#include "report_texts.def"
#undef QMX_TEXT
};

QString text(ReportText t, Language l);

} // namespace qmx
