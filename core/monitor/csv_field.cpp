/*
 * Formats text for CSV: csvField puts an apostrophe before a leading formula character and then
 * quotes the field when needed, and csvLine joins fields with commas.
 */
#include "csv_field.h"

namespace qmx {

QString csvField(const QString &s) {
    QString v = s;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!v.isEmpty() && formulaStarts.contains(v.front()))
        v.prepend(u'\'');
    if (v.contains(u',') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r'))
        return u'"' + v.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return v;
}

QString csvLine(const QStringList &fields) {
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u',';
        out += csvField(fields[i]);
    }
    return out;
}

} // namespace qmx
