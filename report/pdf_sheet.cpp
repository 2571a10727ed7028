/*
 * Lays a PDF page down from top to bottom: PdfSheet keeps a cursor m_y inside the page rectangle,
 * and each block asks room or keep for its height first, which closes the page with its footer and
 * opens a new one with the running head when the block does not fit. A heading only waits in
 * m_heading until keep draws it together with the start of the next block, so a heading never ends
 * a page alone. pdfDocument renders twice, first to count the pages and then with that count for
 * the "page n of m" footers. wrapped breaks text at blanks, and words wider than a line at
 * character boundaries.
 */
#include "pdf_sheet.h"

#include "report_texts.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <numeric>
#include <utility>

namespace qmx {

namespace {

// At 300 dpi a 15 mm margin is about 177 device units.
constexpr int Dpi = 300;
constexpr double MarginMm = 15;

void setUp(QPdfWriter &w, const QString &title) {
    w.setResolution(Dpi);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                QPageLayout::Millimeter));
    w.setTitle(title);
    w.setCreator(QStringLiteral("QMX920"));
}

} // namespace

QStringList wrapped(const QString &text, const QFontMetricsF &metrics, double width) {
    QStringList lines;
    QString current;
    const auto fits = [&](const QString &s) { return metrics.horizontalAdvance(s) <= width; };
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString joined = current.isEmpty() ? word : current + u' ' + word;
        if (fits(joined)) {
            current = joined;
            continue;
        }
        if (!current.isEmpty())
            lines << std::exchange(current, QString());
        // Piece by piece at character boundaries, never splitting one character's code points.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        // Each step ends one grapheme; toNextBoundary returns -1 past the end, which ends the
        // loop.
        for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
            const QString piece = word.mid(from, at - from);
            // The last piece of a split word stays in current, so the next word may join its line.
            if (!current.isEmpty() && !fits(current + piece)) {
                lines << std::exchange(current, QString());
            }
            current += piece;
            from = at;
        }
    }
    // Empty text still gives one empty line, so a cell keeps a line's height.
    if (!current.isEmpty() || lines.isEmpty())
        lines << current;
    return lines;
}

PdfSheet::PdfSheet(QPdfWriter &writer, Language l, int pages, QString footerTitle)
    : m_writer(writer), m_painter(&writer), m_language(l), m_pages(pages),
      m_footerTitle(std::move(footerTitle)) {
    QFont f;
    // Latin text in a plain sans face. Chinese preferably from Droid Sans Fallback: Qt names
    // each glyph in the PDF's text layer by the lowest code point mapped to it, and Noto Sans
    // CJK maps many characters' glyphs to the look-alike Kangxi radicals too, so that text
    // copied or searched in the file would not be what is printed.
    f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Droid Sans Fallback"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPointSizeF(9);
    // No ligatures: a reader who copies "off" from the file gets three letters.
    f.setStyleStrategy(QFont::PreferNoShaping);
    m_painter.setFont(f);
    m_page = m_painter.viewport();
    // Two lines below the text are kept free; footer draws in the second of them.
    m_page.setBottom(m_page.bottom() - line() * 2); // the footer's room
    m_y = m_page.top();
}

double PdfSheet::line() const {
    // Metrics on the writer are in its device units, so all heights here share them.
    return QFontMetricsF(m_painter.font(), &m_writer).height() * 1.25;
}

double PdfSheet::mm(double v) {
    // 10 mm gives 10 × 300 / 25.4 ≈ 118 units.
    return v * Dpi / 25.4;
}

// Nothing is drawn yet: keep places the heading with the block that follows.
void PdfSheet::heading(const QString &t, const QString &note) {
    m_heading = t;
    m_headingNote = note;
}

void PdfSheet::paragraph(const QString &t) {
    QTextOption wrap(Qt::AlignLeft);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The height is measured at page width in a tall rectangle before keep decides whether the
    // paragraph still fits.
    const double h = m_painter.boundingRect(QRectF(0, 0, m_page.width(), 1e6), t, wrap).height();
    keep(h);
    m_painter.drawText(QRectF(m_page.left(), m_y, m_page.width(), h), t, wrap);
    m_y += h + line() * 0.2;
}

void PdfSheet::table(const QStringList &header, const std::vector<QStringList> &rows,
                     const std::vector<double> &widths, const std::vector<bool> &marked) {
    std::vector<QColor> fills;
    fills.reserve(marked.size());
    // Marked rows get a pale yellow fill; others an invalid colour, which draw takes as no fill.
    for (const bool m : marked)
        fills.push_back(m ? QColor(255, 240, 170) : QColor());
    table(header, rows, widths, fills);
}

void PdfSheet::table(const QStringList &header, const std::vector<QStringList> &rows,
                     const std::vector<double> &widths, const std::vector<QColor> &fills) {
    const std::vector<double> columns = columnWidths(header, widths);
    const auto layout = [&](const QStringList &cells, bool bold) {
        QFont f = m_painter.font();
        f.setBold(bold);
        const QFontMetricsF metrics(f, &m_writer);
        // Each row is at least 1.15 lines high; every further wrapped line adds one line spacing.
        Row r{f, {}, line() * 1.15};
        for (qsizetype i = 0; i < cells.size() && std::size_t(i) < columns.size(); ++i) {
            const double w = columns[std::size_t(i)];
            const QStringList lines = wrapped(cells[i], metrics, w - mm(2));
            r.cells.push_back({w, lines.join(u'\n')});
            r.height = std::max(r.height, metrics.lineSpacing() * double(lines.size()) +
                                              line() * 1.15 - metrics.height());
        }
        return r;
    };
    const Row head = layout(header, true);
    std::vector<Row> body;
    double bodyHeight = 0;
    for (const QStringList &cells : rows) {
        body.push_back(layout(cells, false));
        bodyHeight += body.back().height;
    }
    // Whole when it fits on a page; else at least its heading row and first row together.
    const double whole = head.height + bodyHeight;
    // A table taller than the page, less its waiting heading, only needs room for its header row
    // and first row before it begins.
    keep(whole <= m_page.height() - headingHeight()
             ? whole
             : head.height + (body.empty() ? 0 : body.front().height));
    draw(head, QColor(230, 230, 230));
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A row that starts a new page gets the header row repeated above it.
        if (room(body[i].height))
            draw(head, QColor(230, 230, 230));
        draw(body[i], i < fills.size() ? fills[i] : QColor());
    }
    m_y += line() * 0.3;
}

// Reserves a block of the given height for the caller's own painting and moves the cursor below
// it.
QRectF PdfSheet::area(double height) {
    keep(height);
    const QRectF r(m_page.left(), m_y, m_page.width(), height);
    m_y += height;
    return r;
}

// The shares of the page's width, widened where a column's heading has a word that would not
// fit (a heading breaks at its blanks only), the room taken from the other columns.
std::vector<double> PdfSheet::columnWidths(const QStringList &header,
                                           const std::vector<double> &shares) const {
    // Shares are relative: shares 1 and 3 give a quarter and three quarters of the page width.
    const double total = std::accumulate(shares.begin(), shares.end(), 0.0);
    QFont bold = m_painter.font();
    bold.setBold(true);
    const QFontMetricsF metrics(bold, &m_writer);
    std::vector<double> widths;
    std::vector<bool> fixed;
    double needed = 0;
    double flexible = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
        widths.push_back(m_page.width() * shares[i] / total);
        double widest = 0;
        if (qsizetype(i) < header.size())
            for (const QString &word : header[qsizetype(i)].split(u' ', Qt::SkipEmptyParts))
                widest = std::max(widest, metrics.horizontalAdvance(word) + mm(2.5));
        fixed.push_back(widest > widths[i]);
        if (fixed.back()) {
            needed += widest - widths[i];
            widths[i] = widest;
        } else {
            flexible += widths[i];
        }
    }
    // Other columns shrink only when they can give the room: with 900 flexible and 50 needed each
    // is scaled by 850/900; otherwise the table runs wider than the page.
    if (needed > 0 && flexible > needed)
        for (std::size_t i = 0; i < widths.size(); ++i)
            if (!fixed[i])
                widths[i] *= (flexible - needed) / flexible;
    return widths;
}

void PdfSheet::draw(const Row &r, const QColor &fill) {
    double x = m_page.left();
    if (fill.isValid())
        m_painter.fillRect(QRectF(x, m_y, m_page.width(), r.height), fill);
    m_painter.save();
    m_painter.setFont(r.font);
    for (const Cell &c : r.cells) {
        m_painter.drawText(QRectF(x + mm(1), m_y, c.width - mm(2), r.height),
                           Qt::AlignLeft | Qt::AlignVCenter, c.text);
        x += c.width;
    }
    m_painter.restore();
    // A pen width of 0 draws the thinnest line the device has.
    m_painter.setPen(QPen(QColor(180, 180, 180), 0));
    m_painter.drawLine(QPointF(m_page.left(), m_y + r.height),
                       QPointF(m_page.right(), m_y + r.height));
    m_painter.setPen(Qt::black);
    m_y += r.height;
}

QFont PdfSheet::headingFont() const {
    QFont bold = m_painter.font();
    bold.setPointSizeF(11);
    bold.setBold(true);
    return bold;
}

double PdfSheet::headingHeight() const {
    if (m_heading.isEmpty())
        return 0;
    // Room above the heading, the heading at 11 points with 1.3 spacing, and one more line when a
    // note follows.
    return line() * (m_headingNote.isEmpty() ? 0.6 : 1.6) +
           QFontMetricsF(headingFont(), &m_writer).height() * 1.3;
}

// Room for the waiting heading and the first `height` of the block that follows it; then the
// heading.
void PdfSheet::keep(double height) {
    room(headingHeight() + height);
    if (m_heading.isEmpty())
        return;
    m_y += line() * 0.6;
    boldLine(std::exchange(m_heading, QString()), 11, 1.3);
    if (!m_headingNote.isEmpty()) {
        m_painter.drawText(QRectF(m_page.left(), m_y, m_page.width(), line()),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           std::exchange(m_headingNote, QString()));
        m_y += line();
    }
}

void PdfSheet::boldLine(const QString &t, double points, double spacing) {
    QFont bold = m_painter.font();
    bold.setPointSizeF(points);
    bold.setBold(true);
    m_painter.save();
    m_painter.setFont(bold);
    const double h = QFontMetricsF(bold, &m_writer).height() * spacing;
    m_painter.drawText(QRectF(m_page.left(), m_y, m_page.width(), h),
                       Qt::AlignLeft | Qt::AlignVCenter, t);
    m_painter.restore();
    m_y += h;
}

// True when a new page had to begin.
bool PdfSheet::room(double height) {
    // A page already at its top never breaks again, so a block taller than a page is drawn anyway
    // instead of leaving empty pages.
    if (m_y + height <= m_page.bottom() || m_y == m_page.top())
        return false;
    // The footer goes on the page being closed, before newPage.
    footer();
    m_writer.newPage();
    ++m_pageNumber;
    m_y = m_page.top();
    if (!m_runningHead.isEmpty()) {
        // The running head repeats in grey at the top of each page after the first.
        const QStringList lines =
            wrapped(m_runningHead, QFontMetricsF(m_painter.font(), &m_writer), m_page.width());
        m_painter.save();
        m_painter.setPen(QColor(90, 90, 90));
        for (const QString &l : lines) {
            m_painter.drawText(QRectF(m_page.left(), m_y, m_page.width(), line()),
                               Qt::AlignLeft | Qt::AlignVCenter, l);
            m_y += line();
        }
        m_painter.restore();
        m_y += line() * 0.5;
    }
    return true;
}

void PdfSheet::footer() {
    m_painter.save();
    m_painter.setPen(QColor(90, 90, 90));
    // Placed in the two lines reserved below the page rectangle.
    const QRectF r(m_page.left(), m_page.bottom() + line(), m_page.width(), line());
    m_painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, m_footerTitle);
    m_painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter,
                       text(ReportText::ReportPage, m_language).arg(m_pageNumber).arg(m_pages));
    m_painter.restore();
}

void signOff(PdfSheet &s, Language l, const std::array<Signer, 2> &signers) {
    QPainter &p = s.painter();
    const double rowHeight = s.line() * 2.4;
    // One caption line of 1.6 lines and three rows (name, signature, date) of 2.4 lines each.
    const QRectF r = s.area(s.line() * 1.6 + rowHeight * 3);
    const double gap = s.mm(12);
    const double columnWidth = (r.width() - gap) / 2;
    const double captionWidth = s.mm(22);
    const auto column = [&](double left, ReportText who, const QString &name) {
        QFont bold = p.font();
        bold.setBold(true);
        p.save();
        p.setFont(bold);
        p.drawText(QRectF(left, r.top(), columnWidth, s.line() * 1.6),
                   Qt::AlignLeft | Qt::AlignVCenter, text(who, l));
        p.restore();
        const ReportText captions[] = {ReportText::ReportSignName, ReportText::ReportSignature,
                                       ReportText::ReportSignDate};
        for (int i = 0; i < 3; ++i) {
            // The bottom of row i, where its caption, name and line sit, 0.3 lines above the row's
            // end.
            const double bottom = r.top() + s.line() * 1.6 + rowHeight * (i + 1) - s.line() * 0.3;
            const QRectF caption(left, bottom - s.line(), captionWidth, s.line());
            p.drawText(caption, Qt::AlignLeft | Qt::AlignBottom,
                       text(CommonText::LabelValue, l).arg(text(captions[i], l), QString()));
            const QRectF blank(left + captionWidth, bottom - s.line(), columnWidth - captionWidth,
                               s.line());
            // A name too long for its line is left to the pen rather than printed cut short.
            if (i == 0 && QFontMetricsF(p.font(), p.device()).horizontalAdvance(name) <=
                              blank.width() - s.mm(1))
                p.drawText(blank.adjusted(s.mm(1), 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom, name);
            p.drawLine(QPointF(blank.left(), bottom + s.mm(0.8)),
                       QPointF(blank.right(), bottom + s.mm(0.8)));
        }
    };
    column(r.left(), signers[0].who, signers[0].name);
    column(r.left() + columnWidth + gap, signers[1].who, signers[1].name);
}

QByteArray pdfDocument(const QString &title,
                       const std::function<int(QPdfWriter &writer, int pages)> &render) {
    // render returns the number of pages it made.
    int pages = 1;
    {
        // The first pass counts the pages for the footers.
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter counting(&scratch);
        setUp(counting, title);
        // This pass's PDF is thrown away with the scratch buffer.
        pages = render(counting, 0);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&out);
        setUp(writer, title);
        render(writer, pages);
    }
    return out.data();
}

} // namespace qmx
