// The number conversion of value texts. The input is read as UTF-8, as raw UTF-16 and as
// Latin-1 text, and its first bytes also give a double, a range and an integer for the rounding.

#include "fuzz_support.h"

#include "number_text.h"

#include <QString>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace qmx;

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The standard library's parser as a second opinion on the number a text starts with.
void checkAgainstStandardParser(const QString &t, double v) {
    qsizetype i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t'))
        ++i;
    std::string s;
    for (; i < t.size() && t[i].unicode() < 128; ++i)
        s += static_cast<char>(t[i].unicode());
    bool negative = false;
    std::size_t from = 0;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        from = 1;
    }
    const std::string rest = s.substr(from);
    // from_chars also takes "inf", "nan" and a second sign; none of them is a number here.
    if (rest.empty() || !(std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '.')) {
        FUZZ_CHECK(v == 0);
        return;
    }
    double x = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), x);
    if (ec == std::errc::invalid_argument) {
        FUZZ_CHECK(v == 0);
    } else if (ec == std::errc()) {
        FUZZ_CHECK(v == (negative ? -x : x));
    } else {
        // Beyond the range of a double: a long double tells overflow from underflow.
        const long double wide = std::strtold(std::string(rest.data(), end).c_str(), nullptr);
        if (wide > DBL_MAX)
            FUZZ_CHECK(std::isinf(v) && std::signbit(v) == negative);
        else
            FUZZ_CHECK(std::fabs(v) <= DBL_MIN);
    }
}

void checkRounding(double v, long long lo, long long hi) {
    const auto r = roundedInRange(v, lo, hi);
    if (!std::isfinite(v) || lo > hi) {
        FUZZ_CHECK(!r);
        return;
    }
    if (r) {
        FUZZ_CHECK(*r >= lo && *r <= hi);
        const double diff = std::fabs(static_cast<double>(*r) - v);
        FUZZ_CHECK(diff <= 0.5);
        if (diff == 0.5)
            FUZZ_CHECK(*r % 2 == 0);
    } else {
        FUZZ_CHECK(!(v > static_cast<double>(lo) - 0.5 && v < static_cast<double>(hi) + 0.5));
    }
}

void checkText(const QString &t) {
    const double v = leadingNumber(t);
    FUZZ_CHECK(!std::isnan(v));
    checkAgainstStandardParser(t, v);

    // Blanks before the number are skipped, and nothing after it changes it.
    FUZZ_CHECK(leadingNumber(QChar(u' ') + t) == v);
    for (const char16_t *tail : {u"x", u".", u"e", u"e+", u"\u0661", u"\uFF11"})
        FUZZ_CHECK(leadingNumber(t + QString::fromUtf16(tail)) == v);
    if (!t.isEmpty() && (isAsciiDigit(t[0]) || t[0] == u'.'))
        FUZZ_CHECK(leadingNumber(QChar(u'-') + t) == -v);

    const auto sent = frameValue(t);
    const auto rounded = roundedInRange(v, 0, 32767);
    FUZZ_CHECK(sent.has_value() == rounded.has_value());
    if (sent)
        FUZZ_CHECK(*sent <= 32767 && *sent == *rounded);
    checkRounding(v, 0, 32767);

    if (isWholeNumberIn(t, 0, 99999)) {
        const QString s = t.trimmed();
        FUZZ_CHECK(!s.isEmpty() && std::all_of(s.begin(), s.end(), isAsciiDigit));
        const double n = leadingNumber(s);
        FUZZ_CHECK(n >= 0 && n <= 99999 && n == static_cast<double>(s.toLongLong()));
    }
}

std::optional<quint16> sendable(long long v) {
    if (v < 0 || v > 32767)
        return std::nullopt;
    return static_cast<quint16>(v);
}

void checkNumbers(fuzz::ByteReader &in) {
    const double d = in.take<double>();
    const long long lo = in.take<std::int32_t>();
    const long long hi = in.take<std::int32_t>();
    const long long k = in.take<std::int32_t>();

    checkRounding(d, lo, hi);
    checkRounding(d, 0, 32767);
    if (std::isfinite(d))
        FUZZ_CHECK(leadingNumber(QString::number(d, 'g', 17)) == d);

    const QString whole = QString::number(k);
    FUZZ_CHECK(leadingNumber(whole) == static_cast<double>(k));
    FUZZ_CHECK(frameValue(whole) == sendable(k));

    // k and a half goes to the even neighbour.
    const long long m = std::llabs(k);
    const long long even = m % 2 == 0 ? m : m + 1;
    const QString half =
        (k < 0 ? QStringLiteral("-") : QString()) + QString::number(m) + QStringLiteral(".5");
    FUZZ_CHECK(frameValue(half) == sendable(k < 0 ? -even : even));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *chars = reinterpret_cast<const char *>(data);
    const auto n = static_cast<qsizetype>(size);
    checkText(QString::fromUtf8(chars, n));
    checkText(QString::fromLatin1(chars, n));
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    // Raw code units, unpaired surrogates included.
    checkText(QString(reinterpret_cast<const QChar *>(units.data()),
                      static_cast<qsizetype>(units.size())));

    fuzz::ByteReader reader(std::span(data, size));
    checkNumbers(reader);
    return 0;
}
