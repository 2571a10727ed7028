#pragma once
// The controller's items, one row each: every fact about an item stands in its row of items.cpp
// and nowhere else. The pages, the file, the backups, the comparison, the command line, the
// report and the bus monitor look an item up here; adding an item is adding a row
// (docs/architecture.md, "Adding an item").

#include "frame.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qmx {

// Where an item lives on the pages.
enum class Control : std::uint8_t {
    Hidden,        // radio buttons never shown: only a read or a backup sets them
    Choice,        // a drop-down list; the value is the entry's index
    ScrollBar,     // a scroll bar with its display on the parameter page
    CheckBox,      // three states: 0 unchecked, 1 checked, 2 grey
    CorrectionBox, // a text box of the test page, written behind the password
};

enum class Unit : std::uint8_t { None, Seconds, TenthSeconds, Volts };

struct ItemInfo {
    std::uint8_t item = 0;      // its number on the wire: function 2 writes it under this
    std::string_view key;       // stable snake_case name: backups, JSON, the command line
    std::u16string_view zh, en; // the page's own names, as a sentence quotes them
    Unit unit = Unit::None;
    int min = 0, max = 0;       // what the page takes and a write sends
    std::optional<int> factory; // what "restore" sets; none: the defaults leave it alone
    Control control = Control::Hidden;
    int pageRow = -1;               // scroll bars: the row from the top of the page, from 0
    int largeChange = 1;            // scroll bars: the step of a click beside the thumb
    int fileField = 0;              // its field in a .Qcf file, 1 to 15; 0: not in a file
    bool fileFromDisplay = false;   // the file takes the display's caption, not the bar's position
    Func readBy = Func::ReadParams; // the read whose reply carries it
    int replyField = 0;             // its place among that reply's fields, from 0
};

// Every item, in item order.
std::span<const ItemInfo> itemTable();
// The row of an item; nullptr for a number the tool does not know.
const ItemInfo *findItem(std::uint8_t item);
// The row of an item the caller knows is in the table.
const ItemInfo &itemInfo(std::uint8_t item);
const ItemInfo *findItemByKey(std::string_view key);
// The item in field k (1 to 15) of a configuration file, the item at a scroll-bar row, the item
// at a place of a read's reply.
const ItemInfo *itemOfFileField(int field);
const ItemInfo *itemOfScrollRow(int row);
const ItemInfo *itemOfReply(Func f, int field);

// The parameter items a write sends, in its order (item order); the correction items 11 to 16.
const std::vector<std::uint8_t> &parameterItems();
const std::vector<std::uint8_t> &correctionItems();
bool isCorrection(std::uint8_t item);
// The items no page shows (priority, generator-start contact): a write sends them as the
// controller holds them, unless given otherwise.
const std::vector<std::uint8_t> &hiddenItems();
// The items a configuration file holds, by field number.
const std::vector<std::uint8_t> &fileItems();

// Items whose codes the code below gives a meaning to; the rest are plain numbers.
constexpr std::uint8_t PriorityItem = 1, AcSystemItem = 2, GenContactItem = 3, MissPhaseItem = 19;
// The voltage limits, which the trends and the report draw as lines.
constexpr std::uint8_t OverVoltageItem = 9, UnderVoltageItem = 10;
// With the limits, what tells one unit's backup from another's at a glance.
constexpr std::uint8_t SwitchDelayItem = 17;
constexpr int CorrectionCount = 6;
constexpr std::uint8_t FirstCorrectionItem = 11; // 1A; 1B..2C follow as 12..16

// Priority option codes on the wire: 3 = Option1 (source I main), 2 = Option2, 1 = Option3.
enum class Priority : std::uint8_t { NoMain = 1, Source2 = 2, Source1 = 3 };
// Generator-start output contact: 0 = Option4 (normally open), 1 = Option5 (normally closed).
enum class GenContact : std::uint8_t { NormallyOpen = 0, NormallyClosed = 1 };
constexpr int CheckUnchecked = 0, CheckChecked = 1, CheckGrey = 2;

// The generator-start contact the parameter page opens with (the defaults leave it alone).
constexpr GenContact GenContactAtStart = GenContact::NormallyClosed;
// What a new unit, or one holding no valid value for the item, is set up with: the factory
// default, and for the generator-start contact the one the page opens with. The window's offer
// and the command line's advice both take it from here. nullopt for the corrections, which are
// each unit's own calibration.
std::optional<quint16> newUnitValue(std::uint8_t item);

} // namespace qmx
