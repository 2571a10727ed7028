#include "value_text.h"

#include <algorithm>

namespace qmx {

CheckedValue checkValue(const QString &text, long long lo, long long hi) {
    lo = std::max(lo, 0LL);
    hi = std::min(hi, MaxWireValue);
    const QString t = text.trimmed(); // every Unicode blank, not only ' ' and '\t'
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return {std::nullopt, ValueProblem::NotWholeNumber};
    long long v = 0;
    for (QChar c : t) {
        v = v * 10 + (c.unicode() - u'0');
        if (v > MaxWireValue) // no overflow however many digits follow
            return {std::nullopt, ValueProblem::OutOfRange};
    }
    if (v < lo || v > hi)
        return {std::nullopt, ValueProblem::OutOfRange};
    return {static_cast<quint16>(v), ValueProblem::None};
}

} // namespace qmx
