/*
 * Builds the two-language table from cli_texts.def, one row per key, and looks texts up by key.
 */
#include "cli_texts.h"

namespace qmx::cli {

namespace {
constexpr TextRow rows[] = {
#define QMX_TEXT(key, zh, en) {zh, en},
#include "cli_texts.def"
#undef QMX_TEXT
};
} // namespace

QString text(CliText t, Language l) {
    return textOfRow(rows, static_cast<std::size_t>(t), l);
}

} // namespace qmx::cli
