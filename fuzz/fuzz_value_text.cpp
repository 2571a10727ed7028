// checkValue, the one function that turns a typed text into the number sent. The input is read
// as UTF-8, as raw UTF-16 and as Latin-1 text; its last bytes give a range and its first bytes a
// whole number.

#include "fuzz_support.h"

#include "frame.h"
#include "value_text.h"

#include <QString>

#include <vector>

using namespace qmx;

namespace {

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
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
    const long long k = in.take<std::int32_t>();
    const QString whole = QString::number(k);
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
