// The configuration file loader on any text. Whatever it accepts must save again to a file
// that loads to the same values; whatever it refuses must say why.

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

    // Fields written as plain digits come back exactly as they were.
    const QString fields = file.mid(10, ConfigTextLength - 10);
    if (std::all_of(fields.begin(), fields.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        FUZZ_CHECK(text->mid(10) == fields);

    const ConfigSaveResult saved = SaveConfigVal2(pageHolding(v), lang);
    FUZZ_CHECK(saved.ok() && saved.text == *text);

    const ConfigLoadResult again = LoadConfigVal2(saved.text + QStringLiteral("\r\n"), lang);
    FUZZ_CHECK(again.values == v);
    FUZZ_CHECK(LoadConfigVal2(saved.text, lang).values == v);
}

void checkLoad(const QString &file) {
    const ConfigLoadResult zh = LoadConfigVal2(file, 0);
    const ConfigLoadResult en = LoadConfigVal2(file, 1);
    // The language changes the wording, never the verdict.
    FUZZ_CHECK(zh.values == en.values);
    for (const auto &[r, lang] :
         {std::pair{&zh, std::uint8_t{0}}, std::pair{&en, std::uint8_t{1}}}) {
        if (r->values)
            checkAccepted(file, *r->values, lang);
        else
            FUZZ_CHECK(!r->message.isEmpty() && !r->title.isEmpty());
    }
    if (!file.startsWith(headerChecked))
        FUZZ_CHECK(zh.message == en.message && zh.title == en.title);
    // Characters after the 85th are never looked at.
    if (file.size() >= ConfigTextLength)
        FUZZ_CHECK(LoadConfigVal2(file.left(ConfigTextLength), 1).values == en.values);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *chars = reinterpret_cast<const char *>(data);
    const auto n = static_cast<qsizetype>(size);
    checkLoad(QString::fromUtf8(chars, n));
    checkLoad(QString::fromLatin1(chars, n));
    return 0;
}
