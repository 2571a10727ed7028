#include "config_file.h"

#include "texts.h"

#include <algorithm>
#include <tuple>

namespace qmx {

namespace {

// Fields 7 to 15 in file order, with the range the page accepts for each.
struct ScalarField {
    int ConfigValues::*member;
    int min, max;
    QString (*name)(Language);
};

template <ScrollParam P> QString scrollName(Language lang) {
    return parameterName(P, lang);
}

template <ScrollParam P> constexpr ScalarField scrollField(int ConfigValues::*m) {
    return {m, info(P).min, info(P).max, &scrollName<P>};
}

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

QString fieldName(int k, Language lang) {
    return k <= CorrectionCount
               ? correctionName(k - 1, lang)
               : scalarFields[static_cast<std::size_t>(k - CorrectionCount - 1)].name(lang);
}

int &fieldRef(ConfigValues &v, int k) {
    return k <= CorrectionCount
               ? v.corrections[static_cast<std::size_t>(k - 1)]
               : v.*scalarFields[static_cast<std::size_t>(k - CorrectionCount - 1)].member;
}

std::pair<int, int> fieldRange(int k) {
    if (k <= CorrectionCount)
        return {0, CorrectionFieldMax};
    const ScalarField &f = scalarFields[static_cast<std::size_t>(k - CorrectionCount - 1)];
    return {f.min, f.max};
}

// Field k (from 1) starts at character 5k + 6, counting characters from 1.
constexpr qsizetype fieldOffset(int k) {
    return 5 * k + 5;
}

bool isFiveDigits(const QString &chars) {
    return chars.size() == 5 &&
           std::all_of(chars.begin(), chars.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A field's characters as a message can show them: line ends, other control characters and bytes
// beyond ASCII written out, so that a file cut short shows where its line ended.
QString shown(const QString &chars) {
    QString out;
    for (QChar c : chars) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0xff))
            // Bytes of a file beyond ASCII (full-width digits saved as UTF-8, say) are shown as
            // bytes: a field may hold half a character, which as text would read as noise.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A box's text as a field: a whole number of at most five digits, blanks around it ignored.
std::optional<int> fieldNumber(const QString &shownText) {
    const QString t = shownText.trimmed();
    if (t.isEmpty() || t.size() > 5 || !isFiveDigits(t.rightJustified(5, u'0')))
        return std::nullopt;
    return t.toInt();
}

QString saveRefusal(const QString &what, const QString &shownText, Language lang) {
    return text(Text::ConfigSaveRefused, lang)
        .arg(what, shownText, QStringLiteral("0"), QString::number(ConfigFieldMax));
}

} // namespace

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

ConfigSaveResult configText(const ConfigSaveInput &in, Language lang) {
    ConfigSaveResult r;
    ConfigValues v;
    for (int i = 0; i < CorrectionCount; ++i) {
        const QString &t = in.corrections[static_cast<std::size_t>(i)];
        const auto n = fieldNumber(t);
        if (!n) {
            r.error = saveRefusal(correctionName(i, lang), t, lang);
            return r;
        }
        v.corrections[static_cast<std::size_t>(i)] = *n;
    }
    const auto pos = [&in](ScrollParam p) { return in.positions[static_cast<std::size_t>(p)]; };
    v.abnormal1 = pos(ScrollParam::Abnormal1);
    v.abnormal2 = pos(ScrollParam::Abnormal2);
    v.stopDelay = pos(ScrollParam::StopDelay);
    v.overVolt = pos(ScrollParam::OverVolt);
    v.belowVolt = pos(ScrollParam::BelowVolt);
    v.acIndex = in.acIndex;
    v.check1 = in.check1;
    const std::tuple<const QString &, ScrollParam, int &> captions[] = {
        {in.switchDelayText, ScrollParam::SwitchDelay, v.switchDelay},
        {in.overCloseText, ScrollParam::OverClose, v.overClose}};
    for (const auto &[shownText, p, field] : captions) {
        const auto n = fieldNumber(shownText);
        if (!n) {
            r.error = saveRefusal(parameterName(p, lang), shownText, lang);
            return r;
        }
        field = *n;
    }
    // A value of the page outside five digits (an AC system with no entry selected) would shift
    // every later field; name it rather than write a file that cannot be loaded.
    for (int k = CorrectionCount + 1; k <= ConfigFieldCount; ++k) {
        const int value = fieldRef(v, k);
        if (value < 0 || value > ConfigFieldMax) {
            r.error = saveRefusal(fieldName(k, lang), QString::number(value), lang);
            return r;
        }
    }
    r.text = *configText(v);
    return r;
}

ConfigLoadResult parseConfigText(const QString &fileText, Language lang) {
    ConfigLoadResult r;
    if (!fileText.startsWith(QLatin1String(ConfigHeader, ConfigHeaderCheckedLength))) {
        // The one message of the file that is Chinese in both languages, with its title.
        r.message = text(Text::ConfigWrongFile, lang);
        r.title = text(Text::ConfigErrorTitle, Language::Chinese);
        return r;
    }
    r.title = text(Text::ConfigErrorTitle, lang);
    ConfigValues v;
    for (int k = 1; k <= ConfigFieldCount; ++k) {
        const qsizetype at = fieldOffset(k);
        if (fileText.size() < at + 5) {
            r.message =
                text(Text::ConfigTooShort, lang).arg(QString::number(k), fieldName(k, lang));
            return r;
        }
        const QString chars = fileText.mid(at, 5);
        // This tool writes every field as five digits; anything else is a damaged file, and a
        // lenient reading of it ("0006O" as 6, "002.5" as 2) would load a value nobody saved.
        if (!isFiveDigits(chars)) {
            r.message = text(Text::ConfigNotFiveDigits, lang)
                            .arg(QString::number(k), fieldName(k, lang), shown(chars));
            return r;
        }
        const int value = chars.toInt();
        const auto [lo, hi] = fieldRange(k);
        if (value < lo || value > hi) {
            r.message = text(Text::ConfigOutOfRange, lang)
                            .arg(QString::number(k), fieldName(k, lang), chars, QString::number(lo),
                                 QString::number(hi));
            return r;
        }
        fieldRef(v, k) = value;
    }
    r.values = v;
    return r;
}

} // namespace qmx
