// The configuration file loader on any text. It accepts a file only when every field is five
// ASCII digits the page can take, and then the file saves again to the same fields and loads to
// the same values; whatever it refuses must say why, naming the first field at fault and its
// item.

#include "fuzz_support.h"

#include "config_file.h"

#include <QString>

using namespace qmx;

namespace {

const QString headerChecked = QString::fromLatin1(ConfigHeader, ConfigHeaderCheckedLength);

// Every field's item with a value its field takes, as the table says.
bool takeable(const ControllerValues &v) {
    if (v.items.size() != std::size_t(ConfigFieldCount))
        return false;
    for (int k = 1; k <= ConfigFieldCount; ++k) {
        const ItemInfo *row = itemOfFileField(k);
        const auto value = row ? v.at(row->item) : std::nullopt;
        const auto [lo, hi] = row ? qmx::fieldRange(*row) : std::pair{0, -1};
        if (!value || *value < lo || *value > hi)
            return false;
    }
    return true;
}

// The range of field k (from 1), as the page and the correction boxes take it: written out here
// apart from the item table, so that a wrong row shows.
std::pair<int, int> fieldRange(int k) {
    if (k <= 6)
        return {0, 99999};
    constexpr std::pair<int, int> ranges[] = {{1, 30}, {1, 30}, {1, 60}, {50, 300}, {50, 300},
                                              {0, 1},  {1, 20}, {0, 50}, {0, 2}};
    return ranges[k - 7];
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

void checkAccepted(const QString &file, const ControllerValues &v) {
    FUZZ_CHECK(file.startsWith(headerChecked));
    FUZZ_CHECK(file.size() >= ConfigTextLength);
    FUZZ_CHECK(takeable(v));

    const ConfigSave saved = configText(v);
    FUZZ_CHECK(saved.ok());
    const QString &text = saved.text;
    FUZZ_CHECK(text.size() == ConfigTextLength && text.startsWith(QLatin1String(ConfigHeader)));
    for (qsizetype i = qsizetype(sizeof(ConfigHeader) - 1); i < text.size(); ++i)
        FUZZ_CHECK(text.at(i) >= u'0' && text.at(i) <= u'9');

    // Only five-digit fields are accepted, and they come back exactly as they were.
    const QString fields = file.mid(10, ConfigTextLength - 10);
    FUZZ_CHECK(std::all_of(fields.begin(), fields.end(), isDigit));
    FUZZ_CHECK(text.mid(10) == fields);

    FUZZ_CHECK(parseConfigText(text + QStringLiteral("\r\n")).values == v);
    FUZZ_CHECK(parseConfigText(text).values == v);
}

void checkLoad(const QString &file) {
    const ConfigLoad r = parseConfigText(file);
    // Either the values or why not, never both.
    FUZZ_CHECK(r.values.has_value() != r.refusal.has_value());
    if (r.values)
        checkAccepted(file, *r.values);
    if (!file.startsWith(headerChecked)) {
        FUZZ_CHECK(r.refusal && r.refusal->fault == ConfigFault::WrongHeader);
    } else {
        // The strict field rule: accepted exactly when no field is at fault, and a refusal
        // names the first one that is, with the item the field holds.
        const int fault = firstFieldAtFault(file);
        FUZZ_CHECK(r.values.has_value() == (fault == 0));
        if (fault != 0) {
            FUZZ_CHECK(r.refusal->field == fault);
            FUZZ_CHECK(r.refusal->fault != ConfigFault::WrongHeader);
            FUZZ_CHECK(itemOfFileField(fault)->item == r.refusal->item);
        }
    }
    // Characters after the 85th are never looked at.
    if (file.size() >= ConfigTextLength) {
        const ConfigLoad cut = parseConfigText(file.left(ConfigTextLength));
        FUZZ_CHECK(cut.values == r.values && cut.refusal == r.refusal);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *chars = reinterpret_cast<const char *>(data);
    const auto n = static_cast<qsizetype>(size);
    checkLoad(QString::fromUtf8(chars, n));
    checkLoad(QString::fromLatin1(chars, n));
    return 0;
}
