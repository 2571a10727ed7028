#pragma once
// The windows' captions in both languages, by the control's object name: the one place a
// control's text is written. The main window shows the Chinese column once it is built, and the
// English column when English was chosen; the start window shows the column of the language
// selected in it.

#include <span>

namespace qmx::ui {

struct Caption {
    const char *name; // objectName; "Main_Form" is the window caption
    const char *zh;
    const char *en;
};

std::span<const Caption> mainCaptions();
std::span<const Caption> startCaptions();

} // namespace qmx::ui
