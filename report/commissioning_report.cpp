#include "commissioning_report.h"

#include "item_words.h"
#include "items.h"
#include "replies.h"
#include "report_texts.h"
#include "status_text.h"
#include "trend_picture.h"
#include "wire_log_text.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextOption>

#include <numeric>
#include <utility>

namespace qmx {

ReportRead readForReport(Link &link) {
    ReportRead out;
    out.on = link.port().connection();
    const ValuesRead values = readControllerValues(link, true);
    out.values = values.values;
    out.failedAt = values.failedAt;
    out.fault = values.fault;
    if (!out.values)
        return out;
    // One tick's readings, as the sampling cycle asks for them.
    ReadingRow &row = out.sample;
    for (const Func f : {Func::ReadSource1, Func::ReadSource2}) {
        const ReadResult r = link.read(f, Link::DataWaitMs);
        const WordFields w = decodeWordFields(byteSpan(r.reply), f);
        const std::size_t first = f == Func::ReadSource1 ? 0 : 4;
        for (std::size_t i = 0; w.check == ReplyCheck::Accepted && i < w.values.size() && i < 4;
             ++i)
            row.volts.at(first + i) = w.values[i];
    }
    if (const auto d = decodeDelays(byteSpan(link.read(Func::ReadDelays, Link::DataWaitMs).reply));
        d.ok())
        row.delays = d.value;
    if (const auto s =
            decodeStatus(byteSpan(link.read(Func::ReadStatus, Link::StatusWaitMs).reply));
        s.ok())
        row.status = transferStatus(s.value);
    row.time = QDateTime::currentDateTime();
    return out;
}

ReportData makeReportData(const ReportRead &read, const ReportHeader &header, const QString &port,
                          const QString &toolVersion, const LinkCounters &counters,
                          const std::deque<TrendSample> &trend) {
    ReportData d;
    d.header = header;
    d.time = read.sample.time.isValid() ? read.sample.time : QDateTime::currentDateTime();
    d.port = port;
    d.toolVersion = toolVersion;
    if (read.values)
        d.values = *read.values;
    d.sample = read.sample;
    d.sample.port = port;
    d.counters = counters;
    d.trend = trend;
    d.limits = {d.values.at(OverVoltageItem), d.values.at(UnderVoltageItem)};
    return d;
}

namespace {

constexpr int Dpi = 300;
constexpr double MarginMm = 15;

// A cell's text in lines no wider than `width`: broken at blanks, and anywhere inside a word
// that is wider than the line by itself (a serial number without blanks is printed whole).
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
        for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary()) {
            const QString piece = word.mid(from, at - from);
            if (!current.isEmpty() && !fits(current + piece)) {
                lines << std::exchange(current, QString());
            }
            current += piece;
            from = at;
        }
    }
    if (!current.isEmpty() || lines.isEmpty())
        lines << current;
    return lines;
}

// One page after another, top to bottom: headings, lines, tables and pictures, with the page
// count in each footer (the report is laid out twice, the first time to count). A heading goes
// with what follows it, never alone at the foot of a page; a table that fits on a page is kept
// whole, and a longer one repeats its heading row on each page it reaches.
class Sheet {
public:
    Sheet(QPdfWriter &writer, Language l, int pages)
        : m_writer(writer), m_painter(&writer), m_language(l), m_pages(pages) {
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
        m_page.setBottom(m_page.bottom() - line() * 2); // the footer's room
        m_y = m_page.top();
    }

    double line() const { return QFontMetricsF(m_painter.font(), &m_writer).height() * 1.25; }
    double mm(double v) const { return v * Dpi / 25.4; }
    QPainter &painter() { return m_painter; }
    int page() const { return m_pageNumber; }
    double pageHeight() const { return m_page.height(); }

    void title(const QString &t) { boldLine(t, 16, 1.4); }

    // Drawn with the next block, on the same page, with its note (a line of plain text) under it.
    void heading(const QString &t, const QString &note = {}) {
        m_heading = t;
        m_headingNote = note;
    }

    void paragraph(const QString &t) {
        QTextOption wrap(Qt::AlignLeft);
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const double h =
            m_painter.boundingRect(QRectF(0, 0, m_page.width(), 1e6), t, wrap).height();
        keep(h);
        m_painter.drawText(QRectF(m_page.left(), m_y, m_page.width(), h), t, wrap);
        m_y += h + line() * 0.2;
    }

    // Rows of cells; widths are shares of the page's width. Marked rows are shaded. Long values
    // wrap within their cells.
    void table(const QStringList &header, const std::vector<QStringList> &rows,
               const std::vector<double> &widths, const std::vector<bool> &marked = {}) {
        const std::vector<double> columns = columnWidths(header, widths);
        const auto layout = [&](const QStringList &cells, bool bold) {
            QFont f = m_painter.font();
            f.setBold(bold);
            const QFontMetricsF metrics(f, &m_writer);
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
        keep(whole <= m_page.height() - headingHeight()
                 ? whole
                 : head.height + (body.empty() ? 0 : body.front().height));
        draw(head, QColor(230, 230, 230));
        for (std::size_t i = 0; i < body.size(); ++i) {
            if (room(body[i].height))
                draw(head, QColor(230, 230, 230));
            const bool mark = i < marked.size() && marked[i];
            draw(body[i], mark ? QColor(255, 240, 170) : QColor());
        }
        m_y += line() * 0.3;
    }

    // A rectangle of this height across the page, on a new page when it does not fit.
    QRectF area(double height) {
        keep(height);
        const QRectF r(m_page.left(), m_y, m_page.width(), height);
        m_y += height;
        return r;
    }

    void finish() { footer(); }

private:
    // The shares of the page's width, widened where a column's heading has a word that would not
    // fit (a heading breaks at its blanks only), the room taken from the other columns.
    std::vector<double> columnWidths(const QStringList &header,
                                     const std::vector<double> &shares) const {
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
        if (needed > 0 && flexible > needed)
            for (std::size_t i = 0; i < widths.size(); ++i)
                if (!fixed[i])
                    widths[i] *= (flexible - needed) / flexible;
        return widths;
    }

    struct Cell {
        double width;
        QString text; // its lines
    };
    struct Row {
        QFont font;
        std::vector<Cell> cells;
        double height;
    };

    void draw(const Row &r, const QColor &fill) {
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
        m_painter.setPen(QPen(QColor(180, 180, 180), 0));
        m_painter.drawLine(QPointF(m_page.left(), m_y + r.height),
                           QPointF(m_page.right(), m_y + r.height));
        m_painter.setPen(Qt::black);
        m_y += r.height;
    }

    QFont headingFont() const {
        QFont bold = m_painter.font();
        bold.setPointSizeF(11);
        bold.setBold(true);
        return bold;
    }
    double headingHeight() const {
        if (m_heading.isEmpty())
            return 0;
        return line() * (m_headingNote.isEmpty() ? 0.6 : 1.6) +
               QFontMetricsF(headingFont(), &m_writer).height() * 1.3;
    }

    // Room for the waiting heading and the first `height` of the block that follows it; then
    // the heading.
    void keep(double height) {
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

    void boldLine(const QString &t, double points, double spacing) {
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
    bool room(double height) {
        if (m_y + height <= m_page.bottom() || m_y == m_page.top())
            return false;
        footer();
        m_writer.newPage();
        ++m_pageNumber;
        m_y = m_page.top();
        return true;
    }

    void footer() {
        m_painter.save();
        m_painter.setPen(QColor(90, 90, 90));
        const QRectF r(m_page.left(), m_page.bottom() + line(), m_page.width(), line());
        m_painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                           text(ReportText::ReportTitle, m_language));
        m_painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter,
                           text(ReportText::ReportPage, m_language).arg(m_pageNumber).arg(m_pages));
        m_painter.restore();
    }

    QPdfWriter &m_writer;
    QPainter m_painter;
    Language m_language;
    int m_pages;
    QRectF m_page;
    double m_y = 0;
    int m_pageNumber = 1;
    QString m_heading; // waiting for the block it heads
    QString m_headingNote;
};

QString orNone(const std::optional<quint16> &v, Language l) {
    return v ? QString::number(*v) : text(ReportText::ReportNoValue, l);
}

void valuesTable(Sheet &s, const ReportData &d, Language l) {
    std::vector<QStringList> rows;
    std::vector<bool> marked;
    std::vector<std::uint8_t> items = parameterItems();
    items.insert(items.end(), correctionItems().begin(), correctionItems().end());
    for (const std::uint8_t item : items) {
        const std::optional<int> at = d.values.at(item);
        const std::optional<quint16> held =
            at ? std::optional<quint16>(quint16(*at)) : std::nullopt;
        const std::optional<quint16> factory = factoryValue(item);
        const bool differs = held && factory && *held != *factory;
        rows.push_back(
            {QString::number(item), itemName(item, l),
             held ? itemValueText(item, *held, l) : text(ReportText::ReportNoValue, l),
             factory ? itemValueText(item, *factory, l) : text(ReportText::ReportNoValue, l),
             differs ? QStringLiteral("*") : QString()});
        marked.push_back(differs);
    }
    s.table({text(ReportText::ReportItem, l), text(ReportText::ReportName, l),
             text(ReportText::ReportValue, l), text(ReportText::ReportFactory, l), QString()},
            rows, {0.6, 3.2, 2.8, 2.8, 0.4}, marked);
    s.paragraph(text(ReportText::ReportDiffersNote, l));
}

void sampleSection(Sheet &s, const ReportData &d, Language l) {
    const ReadingRow &r = d.sample;
    std::vector<QStringList> rows;
    for (std::size_t source = 0; source < 2; ++source) {
        QStringList row{text(source == 0 ? ReportText::SourceOne : ReportText::SourceTwo, l)};
        for (std::size_t i = 0; i < 4; ++i)
            row << orNone(r.volts.at(source * 4 + i), l);
        rows.push_back(row);
    }
    s.table({text(ReportText::ReportSource, l),
             text(ReportText::FieldPhaseA, l) + QStringLiteral(" (V)"),
             text(ReportText::FieldPhaseB, l) + QStringLiteral(" (V)"),
             text(ReportText::FieldPhaseC, l) + QStringLiteral(" (V)"),
             text(ReportText::FieldClosing, l) + QStringLiteral(" (V)")},
            rows, {1, 1, 1, 1, 1});
    const QString none = text(ReportText::ReportNoValue, l);
    const auto delay = [&](ReportText name, std::optional<std::uint8_t> v) {
        return text(name, l) + u' ' + (v ? QString::number(*v) + QStringLiteral(" s") : none);
    };
    s.paragraph(
        text(CommonText::LabelValue, l)
            .arg(text(ReportText::ReportDelaysLine, l),
                 QStringList{delay(ReportText::FieldNormalDelay1,
                                   r.delays ? std::optional(r.delays->normal1) : std::nullopt),
                             delay(ReportText::FieldNormalDelay2,
                                   r.delays ? std::optional(r.delays->normal2) : std::nullopt),
                             delay(ReportText::FieldStartDelay,
                                   r.delays ? std::optional(r.delays->start) : std::nullopt)}
                     .join(text(ReportText::ReportListSeparator, l))));
    s.paragraph(
        text(CommonText::LabelValue, l)
            .arg(text(ReportText::FieldStatus, l),
                 r.status
                     ? statusTexts(*r.status, l).join(text(ReportText::ReportFieldSeparator, l))
                     : none));
}

// Two columns, the engineer's and the customer's, each with lines for the name, the signature
// and the date; the engineer's name is printed on its line when known and it fits.
void signOff(Sheet &s, const ReportData &d, Language l) {
    QPainter &p = s.painter();
    const double rowHeight = s.line() * 2.4;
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
    column(r.left(), ReportText::ReportEngineer, d.header.engineer);
    column(r.left() + columnWidth + gap, ReportText::ReportCustomer, QString());
}

void render(QPdfWriter &writer, const ReportData &d, Language l, int pages, int *pagesUsed) {
    Sheet s(writer, l, pages);
    s.title(text(ReportText::ReportTitle, l));
    const QString none = text(ReportText::ReportNoValue, l);
    const auto orDash = [&](const QString &v) { return v.isEmpty() ? none : v; };
    std::vector<QStringList> head{
        {text(ReportText::ReportDateTime, l),
         d.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {text(ReportText::ReportPort, l), orDash(d.port)},
        {text(ReportText::ReportSite, l), orDash(d.header.site)},
        {text(ReportText::ReportSerial, l), orDash(d.header.serial)},
        {text(ReportText::ReportEngineer, l), orDash(d.header.engineer)},
        {text(ReportText::ReportControllerVersion, l), orDash(d.sample.versionText())},
        {text(ReportText::ReportTool, l), QStringLiteral("QMX920 V%1").arg(d.toolVersion)},
    };
    for (const QStringList &kv : head)
        s.paragraph(text(CommonText::LabelValue, l).arg(kv[0], kv[1]));

    s.heading(text(ReportText::ReportValuesHeading, l));
    valuesTable(s, d, l);

    s.heading(text(ReportText::ReportSampleHeading, l));
    sampleSection(s, d, l);

    s.heading(text(ReportText::ReportCountersHeading, l),
              text(ReportText::CountersSince, l)
                  .arg(d.counters.since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    s.table(counterHeader(l), counterRows(d.counters, l),
            {2.3, 0.6, 1.3, 0.7, 0.8, 0.9, 0.6, 1.2, 0.7, 1.0, 1.0});

    if (hasReadings(d.trend)) {
        const qint64 spanMs = d.trend.front().time.msecsTo(d.trend.back().time);
        const qint64 minutes = std::max<qint64>(1, (spanMs + 59999) / 60000);
        s.heading(text(ReportText::ReportTrendHeading, l).arg(minutes));
        const QRectF r = s.area(s.mm(95));
        paintTrend(s.painter(), r, d.trend, d.limits, l);
    }
    s.heading(text(ReportText::ReportSignOffHeading, l));
    signOff(s, d, l);
    s.finish();
    if (pagesUsed)
        *pagesUsed = s.page();
}

void setUp(QPdfWriter &w, Language l) {
    w.setResolution(Dpi);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                QPageLayout::Millimeter));
    w.setTitle(text(ReportText::ReportTitle, l));
    w.setCreator(QStringLiteral("QMX920"));
}

} // namespace

QByteArray reportPdf(const ReportData &data, Language l) {
    int pages = 1;
    {
        // The first pass counts the pages for the footers.
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter counting(&scratch);
        setUp(counting, l);
        render(counting, data, l, 0, &pages);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&out);
        setUp(writer, l);
        render(writer, data, l, pages, nullptr);
    }
    return out.data();
}

} // namespace qmx
