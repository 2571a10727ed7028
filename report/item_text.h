#pragma once
// How the tools beyond the pages show a controller item's value: its unit, what an option's code
// means, and the factory default the parameter page's "restore" applies. Plain data and texts:
// the bus monitor, the report and the command line show values the same way.

#include "language.h"
#include "status.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qmx {

// "s", "0.1s", "V", or empty for the options, as the pages' unit labels read in both languages.
QString itemUnit(std::uint8_t item);
// What an option item's code means ("1# main"), empty for plain numbers and unknown codes.
QString itemValueMeaning(std::uint8_t item, quint16 value, Language l);
// The value with its unit or meaning: "264 V", "3 (1# main)".
QString itemValueText(std::uint8_t item, quint16 value, Language l);
// The factory default of a parameter item; nullopt for the generator contact (the defaults leave
// it as it is) and the corrections (they have none).
std::optional<quint16> factoryValue(std::uint8_t item);

// The status fields as people read them: each key and value as scripts see them (status.h),
// and where a lamp of the window shows that value, what its caption says:
// "main_source source_1 (1# main)", "switch2 open".
QStringList statusTexts(const TransferStatus &status, Language l);

} // namespace qmx
