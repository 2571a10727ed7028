#pragma once
// The configuration file: one line of 85 ASCII characters, the header "QMX9200000" and fifteen
// five-digit fields, each an item's value; which item stands in which field is the item table's.
// Saving and loading are pure text functions from and to the value record.

#include "item_values.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace qmx {

constexpr qsizetype ConfigTextLength = 85;
constexpr int ConfigFieldCount = 15;
inline constexpr char ConfigHeader[] = "QMX9200000";
// Only this much of the header is examined on loading; older files differ in the rest.
constexpr qsizetype ConfigHeaderCheckedLength = 7;
inline constexpr char ConfigFilter[] = "Config Files (*.Qcf)|*.Qcf";
constexpr int ConfigFieldMax = 99999; // five digits
// The correction boxes take every value a save writes, so that a saved file always loads back.
constexpr int CorrectionFieldMax = ConfigFieldMax;

// What a field of a file being loaded can take: the item's range, or, for a correction, anything
// five digits hold.
std::pair<int, int> fieldRange(const ItemInfo &row);

// Why a save cannot make a file: the item whose value does not fit a field (or is not known).
struct ConfigSaveRefusal {
    std::uint8_t item = 0;
    std::optional<int> value; // nullopt: the record holds no value for it
    bool operator==(const ConfigSaveRefusal &) const = default;
};

struct ConfigSave {
    QString text; // the 85 characters, without the line end
    std::optional<ConfigSaveRefusal> refusal;
    bool ok() const { return !refusal; }
};

// The 85 characters for the record's file items. A value outside 0..99999, or an item the record
// does not hold, refuses the save: it would shift every later field.
ConfigSave configText(const ControllerValues &v);

enum class ConfigFault {
    WrongHeader,   // not this tool's file
    TooShort,      // the file ends before the field
    NotFiveDigits, // the field is not five ASCII digits
    OutOfRange,    // five digits the page or the correction boxes cannot take
};

struct ConfigLoadRefusal {
    ConfigFault fault = ConfigFault::WrongHeader;
    int field = 0;         // 1 to 15
    std::uint8_t item = 0; // the item the field holds
    QString characters;    // the field's characters as they stand in the file
    int lo = 0, hi = 0;    // OutOfRange: what the field takes
    bool operator==(const ConfigLoadRefusal &) const = default;
};

struct ConfigLoad {
    std::optional<ControllerValues> values; // set only when every field can be applied
    std::optional<ConfigLoadRefusal> refusal;
};

// Checks the whole text of a file: the first seven characters of the header, then fields 1 to
// 15, each exactly five ASCII digits and within what the page and the correction boxes can take.
// Anything else refuses the whole file, naming the first field at fault; anything after
// character 85 is ignored.
ConfigLoad parseConfigText(const QString &fileText);

} // namespace qmx
