#pragma once
// What the tool's three text tables have in common: the window's (ui/texts.def), the records' and
// report's (report/report_texts.def) and the command line's (cli/cli_texts.def). Each table is a
// list of QMX_TEXT(key, Chinese, English) rows, expanded once into its enumeration and once into
// its rows, so that a key and its two texts are written in one place and nothing depends on where
// a key stands in the list.

#include "language.h"

#include <QString>

#include <cstddef>
#include <span>

namespace qmx {

struct TextRow {
    const char16_t *zh;
    const char16_t *en;
};

// The row of a key, as the enumeration made from the same list numbers it.
inline QString textOfRow(std::span<const TextRow> rows, std::size_t key, Language l) {
    const TextRow &r = rows[key];
    return QString::fromUtf16(l == Language::English ? r.en : r.zh);
}

// Two sentences one after the other, with the blank English puts between them.
inline QString sentences(const QString &first, const QString &second, Language l) {
    return l == Language::English ? first + u' ' + second : first + second;
}

} // namespace qmx
