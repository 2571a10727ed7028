#pragma once
// The configuration file: one line of 85 ASCII characters, the header "QMX9200000" and fifteen
// five-digit fields. Saving and loading are pure text functions; the page reads and writes files.

#include "parameter_names.h"

#include <QString>

#include <array>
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

// The fifteen fields as whole numbers.
struct ConfigValues {
    std::array<int, CorrectionCount> corrections{}; // fields 1-6
    int abnormal1 = 0;                              // 7, position of HScroll4
    int abnormal2 = 0;                              // 8, position of HScroll2
    int stopDelay = 0;                              // 9, position of HScroll7
    int overVolt = 0;                               // 10, position of HScroll8
    int belowVolt = 0;                              // 11, position of HScroll9
    int acIndex = 0;                                // 12
    int switchDelay = 0;                            // 13, caption of Label68 / position of HScroll1
    int overClose = 0;                              // 14, caption of Label77 / position of HScroll3
    int check1 = 0;                                 // 15, 0 unchecked, 1 checked, 2 grey
    bool operator==(const ConfigValues &) const = default;
};

// The 85 characters for these values, or nullopt when a field does not fit in five digits.
std::optional<QString> configText(const ConfigValues &v);

// What the page offers for saving, as the controls hold it.
struct ConfigSaveInput {
    std::array<QString, CorrectionCount> corrections; // texts of volt1a_corr .. volt2c_corr
    std::array<int, ScrollParamCount> positions{};    // in ScrollParam order
    QString switchDelayText;                          // caption of Label68
    QString overCloseText;                            // caption of Label77
    int acIndex = 0;
    int check1 = 0;
};

struct ConfigSaveResult {
    QString text;  // the 85 characters, without the line end
    QString error; // why nothing can be saved, in the operator's language
    bool ok() const { return error.isEmpty(); }
};

// Builds the file's text. A correction text that is not a whole number from 0 to 99999 (or any
// other value that would not keep its field five digits wide) refuses the save, naming the box.
ConfigSaveResult configText(const ConfigSaveInput &in, Language lang);

struct ConfigLoadResult {
    std::optional<ConfigValues> values; // set only when every field can be applied
    QString message;                    // otherwise why not, naming the field
    QString title;
};

// Checks the whole text of a file: the first seven characters of the header, then fields 1 to
// 15, each exactly five ASCII digits and within what the page and the correction boxes can take.
// Anything else refuses the whole file, naming the first field at fault; anything after
// character 85 is ignored.
ConfigLoadResult parseConfigText(const QString &fileText, Language lang);

} // namespace qmx
