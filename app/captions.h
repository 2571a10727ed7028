#pragma once
// The main window's texts in both languages. The Chinese column is the design text the window is
// built with; applyLanguage puts the English column in place when English was chosen.

#include <span>

namespace qmx::ui {

struct Caption {
    const char *name; // objectName; "Main_Form" is the window caption
    const char *zh;
    const char *en;
};

std::span<const Caption> mainCaptions();

} // namespace qmx::ui
