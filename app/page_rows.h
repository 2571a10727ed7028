#pragma once
// The parameter page's scroll-bar rows, one row each: the item a row sets and the controls that
// show it. The grid's layout, the binding of each bar and display to its item, the page's tab
// order, the controls' accessible names and the row's captions are all made from these rows and
// the item table, so that a scroll-bar item is its item row and its page row
// (docs/architecture.md, "Adding an item").

#include "captions.h"
#include "items.h"
#include "layout.h"

#include <cstdint>
#include <span>
#include <vector>

namespace qmx::ui {

struct PageRow {
    std::uint8_t item;     // the item row whose facts the row shows
    const char *nameLabel; // the row's name, at its left
    const char *display;   // the bar's position in decimal
    const char *bar;       // its captions are unit_<bar>, min_<bar> and max_<bar>
    bool typed;            // the display is a text box the operator may type into
    int barHeight;         // twips
    int minX, minWidth;    // the minimum caption, ending at the bar
    int maxX, maxWidth;    // the maximum caption
    bool zhBlank, enBlank; // the design's name label ends in a blank in that language
};

// Top to bottom, which is also the order of the item table's page rows and the tab order.
std::span<const PageRow> pageRows();

// The parameter grid (Frame10 in Set_Para_Frame): its headings, then each row's name label,
// display, unit, minimum caption, bar and maximum caption.
std::span<const Control> parameterGrid();

// Each row's name label, unit, minimum and maximum captions in both languages, from the given
// item table's rows.
std::vector<Caption> pageRowCaptions(std::span<const ItemInfo> items);

} // namespace qmx::ui
