// The number conversions of value texts: checkValue, the one that turns a typed text into the
// number sent, and leadingNumber, which reads the configuration file's fields. The input is read
// as UTF-8, as raw UTF-16 and as Latin-1 text, and its first bytes also give a double, a range
// and an integer for the rounding.

#include "fuzz_support.h"

#include "frame.h"
#include "number_text.h"
#include "value_text.h"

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

// The digits of a text that holds nothing else, read as decimal; nullopt for any other text.
// Past the wire's maximum the number is only known to be too large.
std::optional<long long> plainDigits(const QString &s) {
    long long v = 0;
    for (QChar c : s) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        v = std::min(v * 10 + (c.unicode() - u'0'), MaxWireValue + 1);
    }
    return v;
}

// Whatever checkValue accepts is exactly the number its text shows once the blanks around it
// are dropped, and the frame built from it carries that number; a whole number outside the range
// is refused as such, and anything else is refused.
void checkTypedValue(const QString &t, long long lo, long long hi) {
    const CheckedValue c = checkValue(t, lo, hi);
    FUZZ_CHECK(c.ok() == c.value.has_value());
    const auto digits = plainDigits(t.trimmed());
    if (!digits) {
        FUZZ_CHECK(c.problem == ValueProblem::NotWholeNumber);
        return;
    }
    const bool inRange = *digits >= std::max(lo, 0LL) && *digits <= std::min(hi, MaxWireValue);
    if (!inRange) {
        FUZZ_CHECK(c.problem == ValueProblem::OutOfRange);
        return;
    }
    FUZZ_CHECK(c.ok() && *c.value == *digits);
    const CommandFrame f = commandFrame(Func::Write, 7, *c.value);
    FUZZ_CHECK((f[4] << 8 | f[5]) == *digits);
    // Blanks of any kind around the text change nothing.
    const CheckedValue padded = checkValue(QChar(0x3000) + t + QChar(0x00A0), lo, hi);
    FUZZ_CHECK(padded.ok() && padded.value == c.value);
}

void checkText(const QString &t, long long lo, long long hi) {
    const double v = leadingNumber(t);
    FUZZ_CHECK(!std::isnan(v));
    checkAgainstStandardParser(t, v);

    // Blanks before the number are skipped, and nothing after it changes it.
    FUZZ_CHECK(leadingNumber(QChar(u' ') + t) == v);
    for (const char16_t *tail : {u"x", u".", u"e", u"e+", u"\u0661", u"\uFF11"})
        FUZZ_CHECK(leadingNumber(t + QString::fromUtf16(tail)) == v);
    if (!t.isEmpty() && (isAsciiDigit(t[0]) || t[0] == u'.'))
        FUZZ_CHECK(leadingNumber(QChar(u'-') + t) == -v);
    checkRounding(v, 0, 32767);

    if (isWholeNumberIn(t, 0, 99999)) {
        const QString s = t.trimmed();
        FUZZ_CHECK(!s.isEmpty() && std::all_of(s.begin(), s.end(), isAsciiDigit));
        const double n = leadingNumber(s);
        FUZZ_CHECK(n >= 0 && n <= 99999 && n == static_cast<double>(s.toLongLong()));
    }

    checkTypedValue(t, 0, MaxWireValue);
    checkTypedValue(t, 1, 30); // the typed delay
    checkTypedValue(t, lo, hi);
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
    FUZZ_CHECK(checkValue(whole, 0, MaxWireValue).value == sendable(k));

    // k and a half is not a whole number: refused, never rounded to a neighbour.
    const QString half = whole + QStringLiteral(".5");
    FUZZ_CHECK(!checkValue(half, 0, MaxWireValue).ok());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *chars = reinterpret_cast<const char *>(data);
    const auto n = static_cast<qsizetype>(size);
    // A range from the input's last bytes, so that it varies apart from the number read first.
    fuzz::ByteReader tail(std::span(data, size).last(std::min<std::size_t>(size, 4)));
    const long long lo = tail.take<std::int16_t>();
    const long long hi = tail.take<std::uint16_t>();
    checkText(QString::fromUtf8(chars, n), lo, hi);
    checkText(QString::fromLatin1(chars, n), lo, hi);
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    // Raw code units, unpaired surrogates included.
    checkText(QString(reinterpret_cast<const QChar *>(units.data()),
                      static_cast<qsizetype>(units.size())),
              lo, hi);

    fuzz::ByteReader reader(std::span(data, size));
    checkNumbers(reader);
    return 0;
}
