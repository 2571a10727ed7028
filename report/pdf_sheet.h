#pragma once
// The house look of the tool's PDFs (the commissioning report, the test certificate): an A4 page
// at 300 dpi with 15 mm margins, a sans face with the Chinese glyphs embedded, bold headings that
// stay with what follows them, tables whose cells wrap and whose heading row comes again on each
// page they reach, and "page n of m" with the document's title in every footer.
//
// Rendering needs a QGuiApplication (fonts come from the platform's font database): a program
// without windows creates one on the "offscreen" platform. Chinese texts need a CJK font.

#include "language.h"
#include "report_texts.h"

#include <QByteArray>
#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QPdfWriter;

namespace qmx {

// A cell's text in lines no wider than `width`: broken at blanks, and anywhere inside a word
// that is wider than the line by itself (a serial number without blanks is printed whole).
QStringList wrapped(const QString &text, const QFontMetricsF &metrics, double width);

// One page after another, top to bottom: headings, lines, tables and pictures, with the page
// count in each footer (a document is laid out twice, the first time to count). A heading goes
// with what follows it, never alone at the foot of a page; a table that fits on a page is kept
// whole, and a longer one repeats its heading row on each page it reaches.
class PdfSheet {
public:
    // footerTitle: printed at the left of every footer.
    PdfSheet(QPdfWriter &writer, Language l, int pages, QString footerTitle);

    double line() const;
    static double mm(double v);
    QPainter &painter() { return m_painter; }
    int page() const { return m_pageNumber; }
    double pageHeight() const { return m_page.height(); }
    double pageWidth() const { return m_page.width(); }

    // A line printed at the top of every page after the first (who and what the pages are of).
    void setRunningHead(const QString &t) { m_runningHead = t; }

    void title(const QString &t) { boldLine(t, 16, 1.4); }
    // Drawn with the next block, on the same page, with its note (a line of plain text) under it.
    void heading(const QString &t, const QString &note = {});
    void paragraph(const QString &t);
    // Rows of cells; widths are shares of the page's width. Marked rows are shaded. Long values
    // wrap within their cells.
    void table(const QStringList &header, const std::vector<QStringList> &rows,
               const std::vector<double> &widths, const std::vector<bool> &marked = {});
    // The same with each row's own shade (an invalid colour: none).
    void table(const QStringList &header, const std::vector<QStringList> &rows,
               const std::vector<double> &widths, const std::vector<QColor> &fills);
    // A rectangle of this height across the page, on a new page when it does not fit.
    QRectF area(double height);
    void finish() { footer(); }

private:
    struct Cell {
        double width;
        QString text; // its lines
    };
    struct Row {
        QFont font;
        std::vector<Cell> cells;
        double height;
    };

    std::vector<double> columnWidths(const QStringList &header,
                                     const std::vector<double> &shares) const;
    void draw(const Row &r, const QColor &fill);
    QFont headingFont() const;
    double headingHeight() const;
    void keep(double height);
    void boldLine(const QString &t, double points, double spacing);
    bool room(double height);
    void footer();

    QPdfWriter &m_writer;
    QPainter m_painter;
    Language m_language;
    int m_pages;
    QString m_footerTitle;
    QString m_runningHead;
    QRectF m_page;
    double m_y = 0;
    int m_pageNumber = 1;
    QString m_heading; // waiting for the block it heads
    QString m_headingNote;
};

// Who signs: the column's caption and the name printed on its name line (empty: left blank).
struct Signer {
    ReportText who;
    QString name;
};
// Two columns side by side, each with lines for the name, the signature and the date; a known
// name is printed on its line when it fits.
void signOff(PdfSheet &s, Language l, const std::array<Signer, 2> &signers);

// A PDF of `title` (its metadata), laid out by `render` twice: first to count the pages (pages
// is 0 then), then for good with the count; render returns the pages it used.
QByteArray pdfDocument(const QString &title,
                       const std::function<int(QPdfWriter &writer, int pages)> &render);

} // namespace qmx
