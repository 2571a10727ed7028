#pragma once
// The windows' captions in both languages, by the control's object name: the one place a
// control's text is written (the parameter rows' are made from their items, page_rows.cpp). The
// main window shows the Chinese column once it is built, and the English column when English was
// chosen; the start window shows the column of the language selected in it.

#include "items.h"

#include <QString>

#include <span>
#include <vector>

namespace qmx::ui {

struct Caption {
    QString name; // objectName; "Main_Form" is the window caption
    QString zh;
    QString en;
};

// Every caption of the main window; the parameter rows' from the item table.
const std::vector<Caption> &mainCaptions();
// The same, the parameter rows' from the given rows of an item table.
std::vector<Caption> mainCaptions(std::span<const ItemInfo> items);
const std::vector<Caption> &startCaptions();

} // namespace qmx::ui
