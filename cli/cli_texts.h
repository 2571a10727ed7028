#pragma once
// The command line's texts in both languages (cli_texts.def): its help, its refusals of a call and
// what it says about each port. No window links them.

#include "common_texts.h"

namespace qmx::cli {

enum class CliText {
#define QMX_TEXT(key, zh, en) key,
#include "cli_texts.def"
#undef QMX_TEXT
};

QString text(CliText t, Language l);

} // namespace qmx::cli
