/*
 * Builds the save dialog's suggested name from four parts: the site, the serial, the ISO date and
 * the kind's word in the chosen language. Each part is cleaned by fitForFileName, parts that end
 * up empty are dropped, and the rest are joined with "_". The kind's suffix goes on the end. For
 * example, site "North Hall", serial "A/7" and date 2026-03-01 begin the name "North
 * Hall_A_7_2026-03-01_".
 */
#include "suggested_name.h"

#include "texts.h"

#include <QStringList>

namespace qmx {

namespace {

// The length limit for each part, counted after cleaning and before the final trim.
constexpr qsizetype PartMaxLength = 40;

// Characters no file name may hold somewhere (a path's separators, Windows' reserved ones, control
// characters) become "_"; blanks run together; dots and blanks go from both ends.
QString fitForFileName(const QString &part) {
    QString out;
    // simplified() trims the ends and turns each run of whitespace, tabs and line breaks included,
    // into one blank before the check.
    for (const QChar c : part.simplified()) {
        const bool reserved =
            QStringView(u"\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control;
        out += reserved ? QChar(u'_') : c;
    }
    // Leading dots go, so the suggested name does not start with a dot.
    while (!out.isEmpty() && (out.front() == u'.' || out.front() == u' '))
        out.remove(0, 1);
    // Cutting comes before trimming the end, because a cut at 40 can leave a trailing dot or
    // blank. For example, a part whose 40th character is a blank ends up with 39 characters.
    out.truncate(PartMaxLength);
    while (!out.isEmpty() && (out.back() == u'.' || out.back() == u' '))
        out.chop(1);
    return out;
}

} // namespace

QString suggestedFileName(SavedKind kind, const NameParts &parts, Language l) {
    Text word = Text::FileNameReport;
    // Report is the default: the word FileNameReport and ".pdf". The other cases replace both.
    QString suffix = QStringLiteral(".pdf");
    switch (kind) {
    case SavedKind::Report:
        break;
    case SavedKind::CsvLog:
        word = Text::FileNameTrendLog;
        suffix = QStringLiteral(".csv");
        break;
    case SavedKind::BusMonitorExport:
        word = Text::FileNameBusMonitor;
        suffix = QStringLiteral(".txt");
        break;
    case SavedKind::HistoryExport:
        word = Text::FileNameHistory;
        suffix = QStringLiteral(".csv");
        break;
    }
    // An invalid date gives an empty string. Each part that cleaning empties is left out, so the
    // name never holds two "_" in a row or starts with one.
    QStringList kept;
    for (const QString &part :
         {parts.site, parts.serial,
          parts.date.isValid() ? parts.date.toString(Qt::ISODate) : QString(), text(word, l)})
        if (const QString fit = fitForFileName(part); !fit.isEmpty())
            kept << fit;
    return kept.join(u'_') + suffix;
}

} // namespace qmx
