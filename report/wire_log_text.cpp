/*
 * Turns the link counters and the captured frames into the bus monitor's exports. counterHeader
 * and counterRows build a table whose cells line up column for column. wireLogText writes a
 * tab-separated text with a title, that table and one row per frame, while wireLogCsv writes one
 * CSV line per frame under a fixed header. Both pass each frame through describeFrame, so the two
 * files describe a frame alike, and wireLogExportKind recognises either file by the first line
 * that these functions write.
 */
#include "wire_log_text.h"

#include "csv_field.h"
#include "frame_description.h"
#include "report_texts.h"

#include <QTextStream>

namespace qmx {

QStringList counterHeader(Language l) {
    return {text(ReportText::CounterFunction, l), text(ReportText::CounterSent, l),
            text(ReportText::CounterAnswered, l), text(ReportText::CounterNoReply, l),
            text(ReportText::CounterBadCrc, l),   text(ReportText::CounterWrongLength, l),
            text(ReportText::CounterLate, l),     text(ReportText::CounterOther, l),
            text(ReportText::CounterPortLost, l), text(ReportText::CounterMedian, l),
            text(ReportText::CounterLargest, l)};
}

// One row per entry of c.functions, in the order that container iterates; the eleven cells match
// counterHeader's eleven columns, so a new counter has to go into both at the same place.
std::vector<QStringList> counterRows(const LinkCounters &c, Language l) {
    std::vector<QStringList> rows;
    for (const auto &[code, f] : c.functions) {
        // A function with no round trip measured has neither value; its cells then show the
        // report's no-value text. The median is written with one decimal (12.5), the largest as a
        // whole number.
        const auto median = f.medianRoundTripMs();
        const auto largest = f.largestRoundTripMs();
        rows.push_back(
            {QStringLiteral("%1 %2").arg(code).arg(functionName(code, l)), QString::number(f.sent),
             QString::number(f.answered), QString::number(f.noReply), QString::number(f.badCrc),
             QString::number(f.wrongLength), QString::number(f.late),
             QString::number(f.otherDiscards), QString::number(f.portLost),
             median ? QString::number(*median, 'f', 1) : text(ReportText::ReportNoValue, l),
             largest ? QString::number(*largest) : text(ReportText::ReportNoValue, l)});
    }
    return rows;
}

namespace {

// A field as CSV carries it: quoted when it holds a separator, a quote or a line end.
QString optionalNumber(const std::optional<qint64> &v) {
    // An absent value gives an empty field rather than 0, so a frame without a round trip stays
    // distinct from one of 0 ms.
    return v ? QString::number(*v) : QString();
}

QString hexWord(const std::optional<quint16> &w) {
    // Four upper-case hex digits, zero-padded: 0x3a7 gives "03A7"; no word gives an empty field.
    return w ? QStringLiteral("%1").arg(*w, 4, 16, QLatin1Char('0')).toUpper() : QString();
}

} // namespace

QByteArray wireLogText(const std::vector<WireEvent> &frames, const LinkCounters &counters,
                       const std::optional<QDateTime> &linkStart, Language l) {
    QString out;
    QTextStream s(&out);
    s << text(ReportText::BusMonitor, l);
    // The note ties the frames' relative atMs times to a wall-clock instant; without a link start
    // it is left out.
    if (linkStart)
        s << "  (0 ms = " << linkStart->toString(Qt::ISODateWithMs) << ")";
    s << "\n\n"
      << text(ReportText::CountersSince, l).arg(counters.since.toString(Qt::ISODate)) << "\n";
    s << counterHeader(l).join(u'\t') << "\n";
    for (const QStringList &row : counterRows(counters, l))
        s << row.join(u'\t') << "\n";
    s << "\n";
    // The frame table's header; its eight columns match the eight fields written for each frame
    // below.
    s << QStringList{text(ReportText::ColumnTime, l),      text(ReportText::ColumnDirection, l),
                     text(ReportText::ColumnFunction, l),  text(ReportText::ColumnBytes, l),
                     text(ReportText::ColumnMeaning, l),   text(ReportText::ColumnCrc, l),
                     text(ReportText::ColumnRoundTrip, l), text(ReportText::ColumnFate, l)}
             .join(u'\t')
      << "\n";
    for (const WireEvent &e : frames) {
        const FrameDescription d = describeFrame(e, l);
        s << QStringList{QString::number(e.atMs),
                         d.direction,
                         d.functionName,
                         d.hex,
                         d.meaning,
                         d.crc,
                         optionalNumber(d.roundTripMs),
                         d.outcome}
                 .join(u'\t')
          << "\n";
    }
    // Pushes whatever the stream still buffers into out before it is converted to UTF-8.
    s.flush();
    return out.toUtf8();
}

namespace {
// The header also serves as the CSV file's signature in isWireLogExport, so changing it changes
// which files are recognised.
constexpr char CsvHeader[] = "time_ms,direction,function,bytes,meaning,crc_received,crc_computed,"
                             "crc_modbus_order,round_trip_ms,outcome";

// The text export starts with the monitor's title, in either language; the CSV with its header.
bool isWireLogExport(const QByteArray &head) {
    const QByteArray first = firstLineOf(head);
    if (first == CsvHeader)
        return true;
    // Both languages' titles are accepted, so a file written in one language is still recognised
    // while the program runs in the other.
    return first.startsWith(text(ReportText::BusMonitor, Language::Chinese).toUtf8()) ||
           first.startsWith(text(ReportText::BusMonitor, Language::English).toUtf8());
}
} // namespace

OutputKind wireLogExportKind() {
    return {FileKind::WireLogExport, 512, isWireLogExport};
}

QByteArray wireLogCsv(const std::vector<WireEvent> &frames, Language l) {
    // The header is written even with no frames, so an empty export is that single line.
    QString out = QLatin1String(CsvHeader) + u'\n';
    for (const WireEvent &e : frames) {
        const FrameDescription d = describeFrame(e, l);
        // Unlike the text export, these fields are meant for machines: tx or rx, the function's
        // number, both CRC words as hex and the byte-order flag as 1 or 0.
        const QStringList f{QString::number(e.atMs),
                            e.sent ? QStringLiteral("tx") : QStringLiteral("rx"),
                            d.function ? QString::number(*d.function) : QString(),
                            d.hex,
                            d.meaning,
                            hexWord(d.crcReceived),
                            hexWord(d.crcComputed),
                            d.crcModbusOrder ? QStringLiteral("1") : QStringLiteral("0"),
                            optionalNumber(d.roundTripMs),
                            d.outcome};
        out += csvLine(f) + u'\n';
    }
    return out.toUtf8();
}

} // namespace qmx
