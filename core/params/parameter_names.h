#pragma once
// The page's own names of the parameters and correction boxes, for messages that must say which
// value is wrong in the operator's language.

#include "language.h"
#include "parameter_set.h"

#include <QString>

#include <cstdint>

namespace qmx {

constexpr int CorrectionCount = 6;
constexpr std::uint8_t FirstCorrectionItem = 11; // 1A; 1B..2C follow as 12..16
// The largest correction written: the boxes hold three digits.
constexpr int CorrectionWriteMax = 999;

QString parameterName(ScrollParam p, Language l);
QString acSystemName(Language l);
QString missPhaseName(Language l);
// Boxes volt1a_corr .. volt2c_corr, in item order 11..16.
QString correctionName(int index, Language l);
QString correctionBoxName(int index);
// The name of whatever a write of function 2 sends under this item (1 to 19); the number itself
// for an item the tool does not write.
QString itemName(std::uint8_t item, Language l);

} // namespace qmx
