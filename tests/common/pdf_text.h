#pragma once
// A PDF as its reader sees it: its text layer laid out by pdftotext (poppler-utils), page by
// page, and a page drawn as a picture by pdftoppm.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qmx::test {

// The PDF's text, laid out as on the page; or, not laid out, in the order it was drawn (a
// table cell's lines together, not interleaved with the cells beside it).
inline QString pdfText(const QByteArray &pdf, bool layout = true) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    QProcess p;
    p.start(
        QStringLiteral("pdftotext"),
        {layout ? QStringLiteral("-layout") : QStringLiteral("-raw"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of the text that holds `what`, blanks simplified.
inline QString lineWith(const QString &text, const QString &what) {
    for (const QString &line : text.split(u'\n'))
        if (line.simplified().contains(what))
            return line.simplified();
    return {};
}

// Each page's text, laid out as on the page.
inline QStringList pdfPages(const QByteArray &pdf) {
    QStringList pages = pdfText(pdf).split(u'\f');
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The page's lines with text, blanks simplified, the footer left out.
inline QStringList bodyLines(const QString &page) {
    QStringList lines;
    for (const QString &line : page.split(u'\n'))
        if (!line.simplified().isEmpty())
            lines << line.simplified();
    if (!lines.isEmpty())
        lines.removeLast();
    return lines;
}

// The PDF's first page drawn at `dpi` into `png` (pdftoppm); false when it could not be.
inline bool firstPageAsPng(const QByteArray &pdf, const QString &png, int dpi) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return false;
    f.close();
    QString stem = png;
    stem.chop(4); // pdftoppm adds ".png" itself
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-singlefile"), path, stem});
    return p.waitForFinished(30000) && p.exitCode() == 0 && QFile::exists(png);
}

// What every bar or QR code that zbarimg finds in a picture holds, one entry a code.
inline QStringList codesIn(const QString &png) {
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace qmx::test
