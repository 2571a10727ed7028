#pragma once
// How the tools show a controller item: its name, its unit, what an option's code means, and the
// factory default the parameter page's "restore" applies, all from the item table. The pages, the
// bus monitor, the report and the command line show items the same way.

#include "item_values.h"
#include "language.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qmx {

// The page's own name of whatever a write of function 2 sends under this item; the number itself
// for an item the tool does not write.
QString itemName(std::uint8_t item, Language l);
QString itemName(const ItemInfo &row, Language l);
// "a、b、c" or "a, b, c": the items already written, for a write that stopped.
QString itemList(const std::vector<std::uint8_t> &items, Language l);

// "s", "0.1s", "V", or empty for the options, as the pages' unit labels read in both languages.
QString itemUnit(std::uint8_t item);
QString unitText(Unit unit);
// What an option item's code means ("1# main"), empty for plain numbers and unknown codes.
QString itemValueMeaning(std::uint8_t item, quint16 value, Language l);
// The one way a person reads an item's value, in every window, message, record and report: in
// its unit ("264 V", "5 s", tenths of a second as seconds, "2.5 s"), an option's code with what it
// means ("3 (1# main)"), any other number as it is. The value is the item's raw count, in range
// or not, as the controller holds it.
QString itemValueText(std::uint8_t item, int value, Language l);
// "name: value" for each item, as a list, each value as itemValueText says it: "Priority
// Select: 3 (1# main), Over Close Delay: 0.5 s".
QString itemValuesText(const std::vector<std::pair<std::uint8_t, quint16>> &values, Language l);
// The values a new unit is set up with (newUnitValue) for these items, as itemValuesText says
// them; items without one are left out.
QString newUnitValuesText(const std::vector<std::uint8_t> &items, Language l);
// Each item with the number the controller holds and what it takes, as a list: "AC System: 255
// (takes 0 to 1), over voltage: 65535 (takes 50 to 300)".
QString heldOutsideRangeText(const std::vector<HeldOutOfRange> &held, Language l);
// The factory default of a parameter item; nullopt for the generator contact (the defaults leave
// it as it is) and the corrections (they have none).
std::optional<quint16> factoryValue(std::uint8_t item);

} // namespace qmx
