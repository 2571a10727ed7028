#pragma once
// The number conversion of a value text before it goes into a write frame: the number at the
// start of the text (leading blanks skipped; no number gives 0), rounded half to even.

#include <QString>

#include <optional>

namespace qmx {

// The number the text starts with, as a double; 0 when it starts with none, infinite when it
// is too large for a double.
double leadingNumber(const QString &text);

// Rounds half to even; nullopt when the result does not fit in the range [lo, hi].
std::optional<long long> roundedInRange(double v, long long lo, long long hi);

// The 16-bit value that a write of `text` sends, or nullopt when it lies outside 0..32767.
std::optional<quint16> frameValue(const QString &text);

// True when `text` is a plain whole number (digits only, optional surrounding blanks) in lo..hi.
bool isWholeNumberIn(const QString &text, long long lo, long long hi);

} // namespace qmx
