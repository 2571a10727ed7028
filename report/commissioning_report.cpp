/*
 * Gathers what the commissioning report shows and renders it as a PDF. readForReport reads the
 * controller's values and then one sample of readings. makeReportData joins that read with the
 * header, port, link counters and trend into a ReportData. render lays out the header lines, the
 * values against factory values, the sample, the counters, the trend picture when there is one,
 * and the sign-off.
 */
#include "commissioning_report.h"

#include "item_words.h"
#include "items.h"
#include "pdf_sheet.h"
#include "replies.h"
#include "report_texts.h"
#include "status_text.h"
#include "trend_picture.h"
#include "wire_log_text.h"

#include <QPainter>
#include <QPdfWriter>

namespace qmx {

// The connection state is kept even when the values cannot be read; in that case the function
// returns before any sample is taken, so the sample has no time.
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
    // Source 1 fills voltage slots 0–3 and source 2 slots 4–7, at most four words each. A reply
    // that is not Accepted leaves that source's slots unchanged.
    for (const Func f : {Func::ReadSource1, Func::ReadSource2}) {
        const ReadResult r = link.read(f, Link::DataWaitMs);
        const WordFields w = decodeWordFields(byteSpan(r.reply), f);
        const std::size_t first = f == Func::ReadSource1 ? 0 : 4;
        for (std::size_t i = 0; w.check == ReplyCheck::Accepted && i < w.values.size() && i < 4;
             ++i)
            row.volts.at(first + i) = w.values[i];
    }
    // Delays and status are set only when their replies decode, so one failed read leaves just
    // that part of the sample empty.
    if (const auto d = decodeDelays(byteSpan(link.read(Func::ReadDelays, Link::DataWaitMs).reply));
        d.ok())
        row.delays = d.value;
    if (const auto s =
            decodeStatus(byteSpan(link.read(Func::ReadStatus, Link::StatusWaitMs).reply));
        s.ok())
        row.status = transferStatus(s.value);
    // The sample is stamped after all its reads have finished.
    row.time = QDateTime::currentDateTime();
    return out;
}

ReportData makeReportData(const ReportRead &read, const ReportHeader &header, const QString &port,
                          const QString &toolVersion, const LinkCounters &counters,
                          const std::deque<TrendSample> &trend) {
    ReportData d;
    d.header = header;
    // Falls back to the current time when the read stopped before sampling.
    d.time = read.sample.time.isValid() ? read.sample.time : QDateTime::currentDateTime();
    d.port = port;
    d.toolVersion = toolVersion;
    if (read.values)
        d.values = *read.values;
    d.sample = read.sample;
    d.sample.port = port;
    d.counters = counters;
    d.trend = trend;
    // The over- and under-voltage values become the limits that the trend picture draws.
    d.limits = {d.values.at(OverVoltageItem), d.values.at(UnderVoltageItem)};
    return d;
}

namespace {

QString orNone(const std::optional<quint16> &v, Language l) {
    return v ? QString::number(*v) : text(ReportText::ReportNoValue, l);
}

void valuesTable(PdfSheet &s, const ReportData &d, Language l) {
    std::vector<QStringList> rows;
    std::vector<bool> marked;
    std::vector<std::uint8_t> items = parameterItems();
    // Parameter items come first, then the correction items.
    items.insert(items.end(), correctionItems().begin(), correctionItems().end());
    for (const std::uint8_t item : items) {
        const std::optional<int> at = d.values.at(item);
        // The held value is taken as a 16-bit word before it is compared and shown. A row is
        // marked only when both the held and the factory value are known and they differ.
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

void sampleSection(PdfSheet &s, const ReportData &d, Language l) {
    const ReadingRow &r = d.sample;
    std::vector<QStringList> rows;
    // Source s, phase i uses slot s * 4 + i, the same layout readForReport fills.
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
    // Each delay prints in seconds, or the no-value text when the delays were not read.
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

// Returns the page the sheet ended on after finish(), as reportPdf's callback.
int render(QPdfWriter &writer, const ReportData &d, Language l, int pages) {
    PdfSheet s(writer, l, pages, text(ReportText::ReportTitle, l));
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
        // The trend's span is rounded up to whole minutes, with at least 1. Example: 61 s gives
        // (61000 + 59999) / 60000 = 2, and 0 ms gives 1.
        const qint64 spanMs = d.trend.front().time.msecsTo(d.trend.back().time);
        const qint64 minutes = std::max<qint64>(1, (spanMs + 59999) / 60000);
        s.heading(text(ReportText::ReportTrendHeading, l).arg(minutes));
        // The trend is drawn into a band 95 mm high.
        const QRectF r = s.area(s.mm(95));
        paintTrend(s.painter(), r, d.trend, d.limits, l);
    }
    s.heading(text(ReportText::ReportSignOffHeading, l));
    // The engineer's name is filled in from the header; the customer's line is left blank.
    signOff(s, l,
            {{{ReportText::ReportEngineer, d.header.engineer}, {ReportText::ReportCustomer, {}}}});
    s.finish();
    return s.page();
}

} // namespace

QByteArray reportPdf(const ReportData &data, Language l) {
    return pdfDocument(text(ReportText::ReportTitle, l), [&](QPdfWriter &writer, int pages) {
        return render(writer, data, l, pages);
    });
}

} // namespace qmx
