#pragma once
// The one way a typed value becomes a number that goes on the wire. Whatever this accepts is
// exactly the value sent; anything else is refused with the reason, and nothing is sent.

#include <QString>

#include <cstdint>
#include <optional>

namespace qmx {

// The largest value a 16-bit field of this protocol carries.
constexpr long long MaxWireValue = 32767;

enum class ValueProblem {
    None,
    NotWholeNumber, // anything but decimal digits 0-9 between blanks
    OutOfRange,     // a whole number outside the range asked for
};

struct CheckedValue {
    std::optional<quint16> value; // set exactly when problem is None
    ValueProblem problem = ValueProblem::NotWholeNumber;
    bool ok() const { return problem == ValueProblem::None; }
};

// Blanks of any kind around the number are ignored (the ideographic space of Chinese input
// methods, no-break spaces, tabs, line ends); an empty text is 0; otherwise the text must be
// ASCII digits only, and the number must lie in lo..hi (which lies within 0..32767).
CheckedValue checkValue(const QString &text, long long lo, long long hi);

} // namespace qmx
