/*
 * Turns a value record into the configuration text and back. configText appends each file item's
 * value as five zero-padded digits after the header. parseConfigText checks the header's first
 * seven characters, then reads fields 1 to 15 in turn and stops at the first fault.
 */
#include "config_file.h"

#include <algorithm>

namespace qmx {

namespace {

// Field k (from 1) starts at character 5k + 6, counting characters from 1.
constexpr qsizetype fieldOffset(int k) {
    // Zero-based index: field 1 starts at 10, just after the ten-character header, and field 15
    // spans 80 to 84, the last of the 85 characters.
    return 5 * k + 5;
}

bool isFiveDigits(const QString &chars) {
    return chars.size() == 5 &&
           std::all_of(chars.begin(), chars.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

std::pair<int, int> fieldRange(const ItemInfo &row) {
    if (row.control == Control::CorrectionBox)
        return {0, CorrectionFieldMax};
    return {row.min, row.max};
}

ConfigSave configText(const ControllerValues &v) {
    ConfigSave out;
    QString text = QString::fromLatin1(ConfigHeader);
    for (std::uint8_t item : fileItems()) {
        const std::optional<int> value = v.at(item);
        // A value the record lacks, or one outside 0..99999 (100000 would need six digits), stops
        // the save before any text is returned.
        if (!value || *value < 0 || *value > ConfigFieldMax) {
            out.refusal = ConfigSaveRefusal{item, value};
            return out;
        }
        text += QStringLiteral("%1").arg(*value, 5, 10, QLatin1Char('0'));
    }
    out.text = text;
    return out;
}

ConfigLoad parseConfigText(const QString &fileText) {
    ConfigLoad r;
    if (!fileText.startsWith(QLatin1String(ConfigHeader, ConfigHeaderCheckedLength))) {
        r.refusal = ConfigLoadRefusal{};
        return r;
    }
    ControllerValues v;
    for (int k = 1; k <= ConfigFieldCount; ++k) {
        const ItemInfo &row = *itemOfFileField(k);
        const qsizetype at = fieldOffset(k);
        // Field k needs at + 5 characters: a 20-character text holds fields 1 and 2 and fails at
        // field 3, which needs 25.
        if (fileText.size() < at + 5) {
            r.refusal = ConfigLoadRefusal{ConfigFault::TooShort, k, row.item, {}, 0, 0};
            return r;
        }
        const QString chars = fileText.mid(at, 5);
        // This tool writes every field as five digits; anything else is a damaged file, and a
        // lenient reading of it ("0006O" as 6, "002.5" as 2) would load a value nobody saved.
        if (!isFiveDigits(chars)) {
            r.refusal = ConfigLoadRefusal{ConfigFault::NotFiveDigits, k, row.item, chars, 0, 0};
            return r;
        }
        const int value = chars.toInt();
        // Corrections take anything five digits hold, so only their digits are checked; other
        // items use the table's min and max.
        const auto [lo, hi] = fieldRange(row);
        if (value < lo || value > hi) {
            r.refusal = ConfigLoadRefusal{ConfigFault::OutOfRange, k, row.item, chars, lo, hi};
            return r;
        }
        v.items[row.item] = value;
    }
    r.values = v;
    return r;
}

} // namespace qmx
