/*
 * Builds the Chinese and English text rows from the same definition list that makes the ReportText
 * enum, so each enumerator's value is its row's index.
 */
#include "report_texts.h"

namespace qmx {

namespace {
constexpr TextRow rows[] = {
#define QMX_TEXT(key, zh, en) {zh, en},
#include "report_texts.def"
#undef QMX_TEXT
};
} // namespace

QString text(ReportText t, Language l) {
    return textOfRow(rows, static_cast<std::size_t>(t), l);
}

} // namespace qmx
