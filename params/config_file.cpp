/*
 * Converts the parameter page's values to and from the configuration file's text, which is a
 * header followed by ConfigFieldCount fields of five digits each: the correction boxes come first
 * and the scalar fields after them. The scalarFields table and the helpers fieldName, fieldRef and
 * fieldRange map a field number k (counted from 1) to its name, its storage and its accepted
 * range. Saving and loading therefore walk the fields in the same order. Saving checks every input
 * first and returns either the text or a message. Loading checks the header, then the length,
 * digits and range of each field, and returns values only when every field passes.
 */
#include "config_file.h"

#include "number_text.h"

#include <algorithm>

namespace qmx {

namespace {

// Fields 7 to 15 in file order, with the range the page accepts for each.
struct ScalarField {
    // Points to the ConfigValues member this field fills, so one table serves both saving and
    // loading through fieldRef.
    int ConfigValues::*member;
    int min, max;
    // Gives the field's name in the operator's language, for error messages.
    QString (*name)(std::uint8_t);
};

// Turns parameterName into a plain function for each parameter, so that it fits the name pointer
// of ScalarField.
template <ScrollParam P> QString scrollName(std::uint8_t lang) {
    return parameterName(P, lang);
}

// Takes the range from the same info(P) that sets the page's scroll bar, so a loaded value is one
// the bar can hold.
template <ScrollParam P> constexpr ScalarField scrollField(int ConfigValues::*m) {
    return {m, info(P).min, info(P).max, &scrollName<P>};
}

// Entry i is field CorrectionCount + 1 + i: entry 0 is field 7 and entry 8 is field 15. The AC
// index and the check box have no scroll bar, so their ranges are given here directly.
constexpr std::array<ScalarField, ConfigFieldCount - CorrectionCount> scalarFields{{
    scrollField<ScrollParam::Abnormal1>(&ConfigValues::abnormal1),
    scrollField<ScrollParam::Abnormal2>(&ConfigValues::abnormal2),
    scrollField<ScrollParam::StopDelay>(&ConfigValues::stopDelay),
    scrollField<ScrollParam::OverVolt>(&ConfigValues::overVolt),
    scrollField<ScrollParam::BelowVolt>(&ConfigValues::belowVolt),
    {&ConfigValues::acIndex, 0, AcIndexCount - 1, &acSystemName},
    scrollField<ScrollParam::SwitchDelay>(&ConfigValues::switchDelay),
    scrollField<ScrollParam::OverClose>(&ConfigValues::overClose),
    {&ConfigValues::check1, CheckUnchecked, CheckGrey, &missPhaseName},
}};

// A k from 1 to CorrectionCount names a correction box (k = 3 gives correction index 2). A larger
// k indexes the table, so k = 7 gives entry 0. Callers pass k from 1 to ConfigFieldCount.
QString fieldName(int k, std::uint8_t lang) {
    return k <= CorrectionCount
               ? correctionName(k - 1, lang)
               : scalarFields[static_cast<std::size_t>(k - CorrectionCount - 1)].name(lang);
}

// Returns a writable reference so that the same mapping serves reading a field when saving and
// filling it when loading.
int &fieldRef(ConfigValues &v, int k) {
    return k <= CorrectionCount
               ? v.corrections[static_cast<std::size_t>(k - 1)]
               : v.*scalarFields[static_cast<std::size_t>(k - CorrectionCount - 1)].member;
}

// This is the range applied on loading. All corrections share 0..CorrectionFieldMax; every other
// field uses its table entry.
std::pair<int, int> fieldRange(int k) {
    if (k <= CorrectionCount)
        return {0, CorrectionFieldMax};
    const ScalarField &f = scalarFields[static_cast<std::size_t>(k - CorrectionCount - 1)];
    return {f.min, f.max};
}

// Field k (from 1) starts at character 5k + 6, counting characters from 1.
constexpr qsizetype fieldOffset(int k) {
    // Gives the zero-based index for QString::mid. For example, k = 1 gives 10 and k = 15 gives
    // 80, so a file with all fields needs at least 85 characters.
    return 5 * k + 5;
}

// Requires exactly five characters, each an ASCII digit. A sign, a space or a digit from another
// script is refused, although a plain toInt might accept them.
bool isFiveDigits(const QString &chars) {
    return chars.size() == 5 &&
           std::all_of(chars.begin(), chars.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A field's characters as a message can show them: line ends and other control characters
// written out, so that a file cut short shows where its line ended.
QString shown(const QString &chars) {
    QString out;
    for (QChar c : chars) {
        // Each other control character becomes two hex digits: a tab shows as \x09 and DEL as
        // \x7f.
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Flag 0 gives the Chinese text and any other flag the English one. The argument what names the
// field, and text is the refused value as it was entered.
QString saveRefusal(const QString &what, const QString &text, std::uint8_t lang) {
    return lang == 0
               ? QStringLiteral("无法保存配置：%1的值“%2”不是0到99999之间的整数。文件未保存。")
                     .arg(what, text)
               : QStringLiteral("Cannot save the configuration: %1 holds \"%2\", which is "
                                "not a whole number from 0 to 99999. Nothing was saved.")
                     .arg(what, text);
}

} // namespace

QString configErrorTitle(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("错误") : QStringLiteral("Error");
}

// Writes the header, then each field zero-padded to five digits (42 becomes 00042). It returns
// nothing when any field is outside 0..ConfigFieldMax, because a wider value would move every
// later field. The copy is needed because fieldRef takes a non-const ConfigValues.
std::optional<QString> configText(const ConfigValues &v) {
    QString out = QString::fromLatin1(ConfigHeader);
    ConfigValues copy = v;
    for (int k = 1; k <= ConfigFieldCount; ++k) {
        const int value = fieldRef(copy, k);
        if (value < 0 || value > ConfigFieldMax)
            return std::nullopt;
        out += QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
    }
    return out;
}

// Builds a ConfigValues from the page's raw inputs. The typed texts (the corrections and the two
// caption displays) are checked as whole numbers, then trimmed before toInt. Scroll positions, the
// AC index and the check state are taken as they are. The first field that fails ends the save,
// with the message in r.error and no text.
ConfigSaveResult configText(const ConfigSaveInput &in, std::uint8_t langFlag) {
    ConfigSaveResult r;
    ConfigValues v;
    for (int i = 0; i < CorrectionCount; ++i) {
        const QString &t = in.corrections[static_cast<std::size_t>(i)];
        if (!isWholeNumberIn(t, 0, ConfigFieldMax)) {
            r.error = saveRefusal(correctionName(i, langFlag), t, langFlag);
            return r;
        }
        v.corrections[static_cast<std::size_t>(i)] = t.trimmed().toInt();
    }
    const auto pos = [&in](ScrollParam p) { return in.positions[static_cast<std::size_t>(p)]; };
    v.abnormal1 = pos(ScrollParam::Abnormal1);
    v.abnormal2 = pos(ScrollParam::Abnormal2);
    v.stopDelay = pos(ScrollParam::StopDelay);
    v.overVolt = pos(ScrollParam::OverVolt);
    v.belowVolt = pos(ScrollParam::BelowVolt);
    v.acIndex = in.acIndex;
    v.check1 = in.check1;
    // These two parameters are saved from their display text, not from the scroll position.
    const std::pair<const QString &, ScrollParam> captions[] = {
        {in.switchDelayText, ScrollParam::SwitchDelay}, {in.overCloseText, ScrollParam::OverClose}};
    for (const auto &[text, p] : captions) {
        if (!isWholeNumberIn(text, 0, ConfigFieldMax)) {
            r.error = saveRefusal(parameterName(p, langFlag), text, langFlag);
            return r;
        }
    }
    v.switchDelay = in.switchDelayText.trimmed().toInt();
    v.overClose = in.overCloseText.trimmed().toInt();
    // A value of the page outside five digits (an AC system with no entry selected) would shift
    // every later field; name it rather than write a file that cannot be loaded.
    for (int k = CorrectionCount + 1; k <= ConfigFieldCount; ++k) {
        const int value = fieldRef(v, k);
        if (value < 0 || value > ConfigFieldMax) {
            r.error = saveRefusal(fieldName(k, langFlag), QString::number(value), langFlag);
            return r;
        }
    }
    // Every field has passed 0..ConfigFieldMax by this point (the corrections through
    // isWholeNumberIn, the rest in the loop above), so the overload cannot return empty here.
    r.text = *configText(v);
    return r;
}

// r.values is set only after every field passes. On any failure the caller receives a title and a
// message, never a partial set of values.
ConfigLoadResult parseConfigText(const QString &ConfigVal, std::uint8_t langFlag) {
    ConfigLoadResult r;
    // Only the first ConfigHeaderCheckedLength characters of the header are compared, so a file
    // whose header differs after them is still read.
    if (!ConfigVal.startsWith(QLatin1String(ConfigHeader, ConfigHeaderCheckedLength))) {
        // The one message of the file that is Chinese in both languages.
        r.message = QStringLiteral("载入错误的文件！        ");
        r.title = QStringLiteral("错误");
        return r;
    }
    r.title = configErrorTitle(langFlag);
    ConfigValues v;
    for (int k = 1; k <= ConfigFieldCount; ++k) {
        const qsizetype at = fieldOffset(k);
        // For example, a file of 84 characters fails at k = 15, because that field's five
        // characters need indexes 80 to 84.
        if (ConfigVal.size() < at + 5) {
            r.message =
                langFlag == 0
                    ? QStringLiteral("载入失败：文件太短，第%1项（%2）不完整。页面未作任何改动。")
                          .arg(QString::number(k), fieldName(k, langFlag))
                    : QStringLiteral("Load failed: the file is too short, field %1 (%2) is "
                                     "incomplete. Nothing was changed.")
                          .arg(QString::number(k), fieldName(k, langFlag));
            return r;
        }
        const QString chars = ConfigVal.mid(at, 5);
        // This tool writes every field as five digits; anything else is a damaged file, and a
        // lenient reading of it ("0006O" as 6, "002.5" as 2) would load a value nobody saved.
        if (!isFiveDigits(chars)) {
            r.message =
                langFlag == 0
                    ? QStringLiteral(
                          "载入失败：第%1项（%2）为“%3”，不是五位数字。页面未作任何改动。")
                          .arg(QString::number(k), fieldName(k, langFlag), shown(chars))
                    : QStringLiteral("Load failed: field %1 (%2) reads \"%3\", which is not five "
                                     "digits. Nothing was changed.")
                          .arg(QString::number(k), fieldName(k, langFlag), shown(chars));
            return r;
        }
        // Five ASCII digits always convert, so toInt needs no failure check here.
        const int value = chars.toInt();
        // This is the page's own range for the field, not the 0..ConfigFieldMax check used when
        // saving.
        const auto [lo, hi] = fieldRange(k);
        if (value < lo || value > hi) {
            r.message =
                langFlag == 0
                    ? QStringLiteral(
                          "载入失败：第%1项（%2）为“%3”，不在%4到%5之间。页面未作任何改动。")
                          .arg(QString::number(k), fieldName(k, langFlag), chars,
                               QString::number(lo), QString::number(hi))
                    : QStringLiteral("Load failed: field %1 (%2) reads \"%3\", which is not from "
                                     "%4 to %5. Nothing was changed.")
                          .arg(QString::number(k), fieldName(k, langFlag), chars,
                               QString::number(lo), QString::number(hi));
            return r;
        }
        fieldRef(v, k) = value;
    }
    r.values = v;
    return r;
}

} // namespace qmx
