// The configuration file loader on any text. It accepts a file only when every field is five
// ASCII digits the page can take, and then the file saves again to the same fields and loads to
// the same values; whatever it refuses must say why, naming the first field at fault.

#include "fuzz_support.h"

#include "config_file.h"

#include <QString>

using namespace qmx;

namespace {

const QString headerChecked = QString::fromLatin1(ConfigHeader, ConfigHeaderCheckedLength);

bool takeable(const ConfigValues &v) {
    for (int c : v.corrections)
        if (c < 0 || c > CorrectionFieldMax)
            return false;
    const std::pair<ScrollParam, int> scrolls[] = {
        {ScrollParam::Abnormal1, v.abnormal1}, {ScrollParam::Abnormal2, v.abnormal2},
        {ScrollParam::StopDelay, v.stopDelay}, {ScrollParam::OverVolt, v.overVolt},
        {ScrollParam::BelowVolt, v.belowVolt}, {ScrollParam::SwitchDelay, v.switchDelay},
        {ScrollParam::OverClose, v.overClose}};
    for (const auto &[p, value] : scrolls)
        if (!inRange(p, value))
            return false;
    return v.acIndex >= 0 && v.acIndex < AcIndexCount && v.check1 >= CheckUnchecked &&
           v.check1 <= CheckGrey;
}

// The range of field k (from 1), as the page and the correction boxes take it.
std::pair<int, int> fieldRange(int k) {
    if (k <= CorrectionCount)
        return {0, CorrectionFieldMax};
    const auto scroll = [](ScrollParam p) { return std::pair{info(p).min, info(p).max}; };
    switch (k) {
    case 7:
        return scroll(ScrollParam::Abnormal1);
    case 8:
        return scroll(ScrollParam::Abnormal2);
    case 9:
        return scroll(ScrollParam::StopDelay);
    case 10:
        return scroll(ScrollParam::OverVolt);
    case 11:
        return scroll(ScrollParam::BelowVolt);
    case 12:
        return {0, AcIndexCount - 1};
    case 13:
        return scroll(ScrollParam::SwitchDelay);
    case 14:
        return scroll(ScrollParam::OverClose);
    default:
        return {CheckUnchecked, CheckGrey};
    }
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The first field (1 to 15) that is missing, not five ASCII digits or out of its range; 0 when
// every field can be applied. Field k starts at character 5k + 6, counting from 1.
int firstFieldAtFault(const QString &file) {
    for (int k = 1; k <= ConfigFieldCount; ++k) {
        const QString chars = file.mid(5 * k + 5, 5);
        if (chars.size() != 5 || !std::all_of(chars.begin(), chars.end(), isDigit))
            return k;
        const auto [lo, hi] = fieldRange(k);
        const int value = chars.toInt();
        if (value < lo || value > hi)
            return k;
    }
    return 0;
}

// What the page would hand to the save after loading these values.
ConfigSaveInput pageHolding(const ConfigValues &v) {
    ConfigSaveInput in;
    for (std::size_t i = 0; i < in.corrections.size(); ++i)
        in.corrections[i] = QString::number(v.corrections[i]);
    const auto set = [&in](ScrollParam p, int value) {
        in.positions[static_cast<std::size_t>(p)] = value;
    };
    set(ScrollParam::Abnormal1, v.abnormal1);
    set(ScrollParam::Abnormal2, v.abnormal2);
    set(ScrollParam::StopDelay, v.stopDelay);
    set(ScrollParam::OverVolt, v.overVolt);
    set(ScrollParam::BelowVolt, v.belowVolt);
    set(ScrollParam::SwitchDelay, v.switchDelay);
    set(ScrollParam::OverClose, v.overClose);
    in.switchDelayText = QString::number(v.switchDelay);
    in.overCloseText = QString::number(v.overClose);
    in.acIndex = v.acIndex;
    in.check1 = v.check1;
    return in;
}

void checkAccepted(const QString &file, const ConfigValues &v, std::uint8_t lang) {
    FUZZ_CHECK(file.startsWith(headerChecked));
    FUZZ_CHECK(file.size() >= ConfigTextLength);
    FUZZ_CHECK(takeable(v));

    const auto text = configText(v);
    FUZZ_CHECK(text.has_value());
    FUZZ_CHECK(text->size() == ConfigTextLength && text->startsWith(QLatin1String(ConfigHeader)));
    for (qsizetype i = qsizetype(sizeof(ConfigHeader) - 1); i < text->size(); ++i)
        FUZZ_CHECK(text->at(i) >= u'0' && text->at(i) <= u'9');

    // Only five-digit fields are accepted, and they come back exactly as they were.
    const QString fields = file.mid(10, ConfigTextLength - 10);
    FUZZ_CHECK(std::all_of(fields.begin(), fields.end(), isDigit));
    FUZZ_CHECK(text->mid(10) == fields);

    const ConfigSaveResult saved = configText(pageHolding(v), languageOfFlag(lang));
    FUZZ_CHECK(saved.ok() && saved.text == *text);

    const ConfigLoadResult again =
        parseConfigText(saved.text + QStringLiteral("\r\n"), languageOfFlag(lang));
    FUZZ_CHECK(again.values == v);
    FUZZ_CHECK(parseConfigText(saved.text, languageOfFlag(lang)).values == v);
}

void checkLoad(const QString &file) {
    const ConfigLoadResult zh = parseConfigText(file, languageOfFlag(0));
    const ConfigLoadResult en = parseConfigText(file, languageOfFlag(1));
    // The language changes the wording, never the verdict.
    FUZZ_CHECK(zh.values == en.values);
    for (const auto &[r, lang] :
         {std::pair{&zh, std::uint8_t{0}}, std::pair{&en, std::uint8_t{1}}}) {
        if (r->values)
            checkAccepted(file, *r->values, lang);
        else
            FUZZ_CHECK(!r->message.isEmpty() && !r->title.isEmpty());
    }
    if (!file.startsWith(headerChecked)) {
        FUZZ_CHECK(!en.values);
        FUZZ_CHECK(zh.message == en.message && zh.title == en.title);
    } else {
        // The strict field rule: accepted exactly when no field is at fault, and a refusal
        // names the first one that is.
        const int fault = firstFieldAtFault(file);
        FUZZ_CHECK(en.values.has_value() == (fault == 0));
        if (fault != 0)
            FUZZ_CHECK(en.message.contains(QStringLiteral("field %1 (").arg(fault)) &&
                       zh.message.contains(QStringLiteral("第%1项").arg(fault)));
    }
    // Characters after the 85th are never looked at.
    if (file.size() >= ConfigTextLength)
        FUZZ_CHECK(parseConfigText(file.left(ConfigTextLength), languageOfFlag(1)).values ==
                   en.values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *chars = reinterpret_cast<const char *>(data);
    const auto n = static_cast<qsizetype>(size);
    checkLoad(QString::fromUtf8(chars, n));
    checkLoad(QString::fromLatin1(chars, n));
    return 0;
}
