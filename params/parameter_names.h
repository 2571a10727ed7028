#pragma once
// The page's own names of the parameters and correction boxes, for messages that must say which
// value is wrong in the operator's language.

#include "parameter_set.h"

#include <QString>

#include <cstdint>

namespace qmx {

constexpr int CorrectionCount = 6;

QString parameterName(ScrollParam p, std::uint8_t langFlag);
QString acSystemName(std::uint8_t langFlag);
QString missPhaseName(std::uint8_t langFlag);
// Boxes volt1a_corr .. volt2c_corr, in item order 11..16.
QString correctionName(int index, std::uint8_t langFlag);
QString correctionBoxName(int index);

} // namespace qmx
