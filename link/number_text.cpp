#include "number_text.h"

#include <cmath>

namespace qmx {

// Only spaces and tabs are skipped. "  12abc" gives 12, "-.5" gives -0.5, "1e" gives 1 and "abc"
// or "." gives 0. Only ASCII digits count, because isDigit also accepts digits of other scripts.
double leadingNumber(const QString &text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsStart = i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    qsizetype intDigits = i - digitsStart;
    qsizetype fracDigits = 0;
    if (i < n && text[i] == u'.') {
        const qsizetype f = i + 1;
        qsizetype j = f;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        fracDigits = j - f;
        if (intDigits + fracDigits > 0)
            i = j;
    }
    if (intDigits + fracDigits == 0)
        return 0.0;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype e = j;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        if (j > e)
            i = j;
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    // toDouble fails with 0 on underflow: the number is that close to zero, so 0 it is.
    if (!ok && v == 0)
        return text[start] == u'-' ? -0.0 : 0.0;
    if (!ok || !std::isfinite(v)) // a number too large for any field, never a silent 0
        return text[start] == u'-' ? -HUGE_VAL : HUGE_VAL;
    return v;
}

std::optional<long long> roundedInRange(double v, long long lo, long long hi) {
    if (!std::isfinite(v))
        return std::nullopt;
    // 2.5 gives 2 and 3.5 gives 4; -0.4 gives -0, which passes a range starting at 0 and is
    // returned as 0.
    const double r = std::nearbyint(v); // default rounding mode: half to even
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        return std::nullopt;
    return static_cast<long long>(r);
}

std::optional<quint16> frameValue(const QString &text) {
    const auto v = roundedInRange(leadingNumber(text), 0, 32767);
    if (!v)
        return std::nullopt;
    return static_cast<quint16>(*v);
}

// At most nine digits, so toLongLong cannot overflow; signs, dots and inner blanks are refused.
bool isWholeNumberIn(const QString &text, long long lo, long long hi) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9)
        return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return false;
    const long long v = t.toLongLong();
    return v >= lo && v <= hi;
}

} // namespace qmx
