#pragma once
// The texts the window and the command line share (common_texts.def).

#include "text_table.h"

namespace qmx {

enum class CommonText {
#define QMX_TEXT(key, zh, en) key,
#include "common_texts.def"
#undef QMX_TEXT
};

QString text(CommonText t, Language l);

} // namespace qmx
