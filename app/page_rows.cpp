#include "page_rows.h"

#include "item_words.h"

#include <QString>

#include <algorithm>
#include <array>
#include <deque>
#include <string>

namespace qmx::ui {

namespace {

using enum Kind;

// clang-format off
constexpr auto rows = std::to_array<PageRow>({
    // item name label  display            bar         typed  bar h  min x  w    max x  w    blank zh, en
    {6,   "Label20",   "ABNormalⅠ_Delay",  "HScroll4", false, 255,   3600,  120, 5640,  360, false, false},
    {7,   "Label34",   "ABNormalⅡ_Delay",  "HScroll2", true,  255,   3600,  120, 5640,  360, false, false},
    {8,   "Label61",   "Stop_Delay",       "HScroll7", false, 250,   3600,  120, 5640,  360, false, true},
    {17,  "Label67",   "Label68",          "HScroll1", false, 250,   3600,  120, 5640,  360, false, false},
    {18,  "Label78",   "Label77",          "HScroll3", false, 250,   3600,  120, 5640,  360, false, false},
    {9,   "Label22",   "Over_Volt",        "HScroll8", false, 250,   3480,  240, 5595,  405, true,  false},
    {10,  "Label21",   "Below_Volt",       "HScroll9", false, 250,   3480,  240, 5595,  405, true,  false},
});

// The grid's frame and column headings; the rows lie under them, one every RowPitch twips.
constexpr auto frame = std::to_array<Control>({
    // name      kind   parent            x     y    w     h
    {"Frame10",  Group, "Set_Para_Frame", 120,  120, 6495, 3015},
    {"Label62",  Label, "Frame10",        2160, 240, 1170, 240},
    {"Label63",  Label, "Frame10",        3360, 240, 900,  240},
    {"Label64",  Label, "Frame10",        5400, 240, 1000, 240},
});
// clang-format on
constexpr int FirstRowTop = 480, RowPitch = 360;

constexpr unsigned ParamDisplay = Border | Centre | Opaque;
constexpr std::uint32_t Orange = 0x000080FF; // the displays' text

// The controls of one row; the captions' names are kept by the caller for as long as the layout.
void addRow(std::vector<Control> &out, const PageRow &r, int top, const char *unit, const char *min,
            const char *max) {
    out.push_back({r.nameLabel, Label, "Frame10", 120, top, 1980, 240, nullptr, FontId::Default,
                   NoColour, NoColour, Right});
    if (r.typed)
        out.push_back({r.display, Edit, "Frame10", 2160, top, 570, 270, nullptr, FontId::Default,
                       Orange, SysWindow, Centre});
    else
        out.push_back({r.display, Label, "Frame10", 2160, top, 570, 225, nullptr, FontId::Default,
                       Orange, SysWindow, ParamDisplay});
    out.push_back({unit, Label, "Frame10", 2880, top, 480, 240});
    out.push_back({min, Label, "Frame10", r.minX, top, r.minWidth, 240});
    out.push_back({r.bar, HScroll, "Frame10", 3720, top, 1815, r.barHeight});
    out.push_back({max, Label, "Frame10", r.maxX, top, r.maxWidth, 240});
}

std::string captionName(const char *prefix, const PageRow &r) {
    return prefix + std::string(r.bar);
}

} // namespace

std::span<const PageRow> pageRows() {
    return rows;
}

std::span<const Control> parameterGrid() {
    // Built once: the layout's rows point into these names for as long as the program runs.
    static const std::deque<std::string> names = [] {
        std::deque<std::string> out;
        for (const PageRow &r : rows)
            for (const char *prefix : {"unit_", "min_", "max_"})
                out.push_back(captionName(prefix, r));
        return out;
    }();
    static const std::vector<Control> grid = [] {
        std::vector<Control> out(frame.begin(), frame.end());
        for (std::size_t i = 0; i < rows.size(); ++i)
            addRow(out, rows[i], FirstRowTop + int(i) * RowPitch, names[3 * i].c_str(),
                   names[3 * i + 1].c_str(), names[3 * i + 2].c_str());
        return out;
    }();
    return grid;
}

std::vector<Caption> pageRowCaptions(std::span<const ItemInfo> items) {
    std::vector<Caption> out;
    for (const PageRow &r : rows) {
        const auto it = std::find_if(items.begin(), items.end(),
                                     [&r](const ItemInfo &i) { return i.item == r.item; });
        Q_ASSERT_X(it != items.end(), "page rows", r.nameLabel);
        if (it == items.end())
            continue;
        const QString blank = QStringLiteral(" ");
        out.push_back({QString::fromUtf8(r.nameLabel),
                       itemName(*it, Language::Chinese) + (r.zhBlank ? blank : QString()),
                       itemName(*it, Language::English) + (r.enBlank ? blank : QString())});
        // The same in both languages. The over-close delay counts tenths: its range is the count,
        // beside the unit "0.1s", as its display shows it.
        const QString unit = unitText(it->unit), min = QString::number(it->min),
                      max = QString::number(it->max);
        out.push_back({QString::fromStdString(captionName("unit_", r)), unit, unit});
        out.push_back({QString::fromStdString(captionName("min_", r)), min, min});
        out.push_back({QString::fromStdString(captionName("max_", r)), max, max});
    }
    return out;
}

} // namespace qmx::ui
