#pragma once
// The window's texts in both languages, keyed by what they say: messages, questions, titles, menus
// and the windows' own words (texts.def). The records' and report's texts are in report/, the
// command line's in cli/.

#include "common_texts.h"

namespace qmx {

enum class Text {
#define QMX_TEXT(key, zh, en) key,
#include "texts.def"
#undef QMX_TEXT
};

QString text(Text t, Language l);

} // namespace qmx
