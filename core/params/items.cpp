/*
 * Holds the single item table and answers every lookup with a linear scan that returns the first
 * matching row. The static_assert keeps the rows strictly ascending, so item order, write order
 * and the derived lists agree, and no item number appears twice. Each item list is built once, on
 * its first call, from the same table, so a new row reaches all of them.
 */
#include "items.h"

#include <algorithm>
#include <array>

namespace qmx {

namespace {

using enum Control;
using enum Unit;
constexpr Func Options = Func::ReadOptions, Params = Func::ReadParams,
               Corrections = Func::ReadCorrections;

// Names are the captions of the page's row labels, trailing blanks dropped: they end up inside a
// sentence. Items 4 and 5 are the controller's own and never written by this tool.
// clang-format off
constexpr std::array table{
//           item key                 zh                     en                      unit          min max  factory control        row step field display read          at
    ItemInfo{1,  "priority",          u"优先级",             u"Priority Select",     None,         1,  3,   3,      Hidden,        -1, 1,  0,  false,  Options,      0},
    ItemInfo{2,  "ac_system",         u"交流制式",           u"AC System",           None,         0,  1,   1,      Choice,        -1, 1,  12, false,  Options,      1},
    ItemInfo{3,  "generator_contact", u"发电机开机",         u"Gens start state",    None,         0,  1,   {},     Hidden,        -1, 1,  0,  false,  Options,      2},
    ItemInfo{6,  "abnormal1_delay",   u"Ⅰ路电压异常延时",    u"1# abnormal delay",   Seconds,      1,  30,  5,      ScrollBar,     0,  1,  7,  false,  Params,       0},
    ItemInfo{7,  "abnormal2_delay",   u"Ⅱ路电压异常延时",    u"2# abnormal delay",   Seconds,      1,  30,  5,      ScrollBar,     1,  1,  8,  false,  Params,       1},
    ItemInfo{8,  "stop_delay",        u"发电机组停机延时",   u"generator stop delay", Seconds,     1,  60,  60,     ScrollBar,     2,  1,  9,  false,  Params,       2},
    ItemInfo{9,  "over_voltage",      u"电压上限值",         u"over voltage",        Volts,        50, 300, 264,    ScrollBar,     5,  10, 10, false,  Params,       3},
    ItemInfo{10, "under_voltage",     u"电压下限值",         u"under voltage",       Volts,        50, 300, 172,    ScrollBar,     6,  10, 11, false,  Params,       4},
    ItemInfo{11, "correction_1a",     u"Ⅰ路A相电压修正值",   u"1# A Correction",     Volts,        0,  999, {},     CorrectionBox, -1, 1,  1,  false,  Corrections,  0},
    ItemInfo{12, "correction_1b",     u"Ⅰ路B相电压修正值",   u"1# B Correction",     Volts,        0,  999, {},     CorrectionBox, -1, 1,  2,  false,  Corrections,  1},
    ItemInfo{13, "correction_1c",     u"Ⅰ路C相电压修正值",   u"1# C Correction",     Volts,        0,  999, {},     CorrectionBox, -1, 1,  3,  false,  Corrections,  2},
    ItemInfo{14, "correction_2a",     u"Ⅱ路A相电压修正值",   u"2# A Correction",     Volts,        0,  999, {},     CorrectionBox, -1, 1,  4,  false,  Corrections,  3},
    ItemInfo{15, "correction_2b",     u"Ⅱ路B相电压修正值",   u"2# B Correction",     Volts,        0,  999, {},     CorrectionBox, -1, 1,  5,  false,  Corrections,  4},
    ItemInfo{16, "correction_2c",     u"Ⅱ路C相电压修正值",   u"2# C Correction",     Volts,        0,  999, {},     CorrectionBox, -1, 1,  6,  false,  Corrections,  5},
    ItemInfo{17, "switch_delay",      u"转换间隔延时",       u"Switch delay",        Seconds,      1,  20,  1,      ScrollBar,     3,  1,  13, true,   Params,       5},
    ItemInfo{18, "over_close_delay",  u"过合闸延时",         u"Over Close Delay",    TenthSeconds, 0,  50,  0,      ScrollBar,     4,  1,  14, true,   Params,       6},
    ItemInfo{19, "miss_phase",        u"缺相检测",           u"Miss Phase",          None,         0,  2,   0,      CheckBox,      -1, 1,  15, false,  Params,       7},
};
// clang-format on

constexpr bool rowsInItemOrder() {
    // Strictly increasing rather than just sorted: a repeated item number fails here, so findItem
    // can never hide a second row.
    for (std::size_t i = 1; i < table.size(); ++i)
        if (table[i - 1].item >= table[i].item)
            return false;
    return true;
}
static_assert(rowsInItemOrder(), "the write sends the parameters in item order");

// Returns a pointer into the constexpr table, which lives for the whole program; nullptr when no
// row matches.
template <class Pred> const ItemInfo *findWhere(Pred pred) {
    const auto it = std::find_if(table.begin(), table.end(), pred);
    return it == table.end() ? nullptr : &*it;
}

// Keeps table order, hence item order, for every list built from it.
std::vector<std::uint8_t> itemsWhere(bool (*pred)(const ItemInfo &)) {
    std::vector<std::uint8_t> out;
    for (const ItemInfo &row : table)
        if (pred(row))
            out.push_back(row.item);
    return out;
}

} // namespace

std::span<const ItemInfo> itemTable() {
    return table;
}

const ItemInfo *findItem(std::uint8_t item) {
    return findWhere([item](const ItemInfo &r) { return r.item == item; });
}

const ItemInfo &itemInfo(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    // Debug builds stop on an unknown number; otherwise the first row (priority) is returned so
    // the caller still gets a valid reference.
    Q_ASSERT(row);
    return row ? *row : table.front();
}

const ItemInfo *findItemByKey(std::string_view key) {
    return findWhere([key](const ItemInfo &r) { return r.key == key; });
}

const ItemInfo *itemOfFileField(int field) {
    // The field > 0 test keeps a lookup of 0 from matching the rows that hold 0 to mean not in a
    // file.
    return findWhere([field](const ItemInfo &r) { return field > 0 && r.fileField == field; });
}

const ItemInfo *itemOfScrollRow(int row) {
    // Only scroll-bar rows count, so the -1 of every other row never matches; rows 0 to 6 are the
    // seven bars.
    return findWhere(
        [row](const ItemInfo &r) { return r.control == ScrollBar && r.pageRow == row; });
}

const ItemInfo *itemOfReply(Func f, int field) {
    // Reply and field together pick the row: ReadParams field 7 gives item 19, ReadOptions field 7
    // gives nothing.
    return findWhere(
        [f, field](const ItemInfo &r) { return r.readBy == f && r.replyField == field; });
}

const std::vector<std::uint8_t> &parameterItems() {
    // Everything but the corrections, hidden and choice items included: 1, 2, 3, 6, 7, 8, 9, 10,
    // 17, 18, 19.
    static const std::vector<std::uint8_t> items =
        itemsWhere([](const ItemInfo &r) { return r.control != CorrectionBox; });
    return items;
}

const std::vector<std::uint8_t> &correctionItems() {
    static const std::vector<std::uint8_t> items =
        itemsWhere([](const ItemInfo &r) { return r.control == CorrectionBox; });
    return items;
}

const std::vector<std::uint8_t> &hiddenItems() {
    static const std::vector<std::uint8_t> items =
        itemsWhere([](const ItemInfo &r) { return r.control == Hidden; });
    return items;
}

std::optional<quint16> newUnitValue(std::uint8_t item) {
    // Checked before the table because the generator contact's row has no factory value; it gets
    // the page's opening contact, normally closed, that is 1.
    if (item == GenContactItem)
        return quint16(GenContactAtStart);
    const ItemInfo *row = findItem(item);
    // An unknown item and the corrections, which have no factory value, both give nullopt; item 1
    // gives 3.
    if (!row || !row->factory)
        return std::nullopt;
    return quint16(*row->factory);
}

bool isCorrection(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    // An unknown number is not a correction, so inWriteOrder sends it with the parameters.
    return row && row->control == CorrectionBox;
}

const std::vector<std::uint8_t> &fileItems() {
    static const std::vector<std::uint8_t> items = [] {
        std::vector<std::uint8_t> out;
        // Counts up from field 1 and stops at the first field no row holds: fields 1 to 15 are all
        // taken, so the list is 11 to 16, then 6 to 10, 2, 17, 18, 19, and k = 16 ends it.
        for (int k = 1; const ItemInfo *row = itemOfFileField(k); ++k)
            out.push_back(row->item);
        return out;
    }();
    return items;
}

} // namespace qmx
