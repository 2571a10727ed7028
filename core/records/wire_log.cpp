#include "wire_log.h"

#include "frame_description.h"
#include "texts.h"

#include <QTextStream>

namespace qmx {

std::optional<double> FunctionCounters::medianRoundTripMs() const {
    int total = 0;
    for (const auto &[ms, n] : roundTrips)
        total += n;
    if (total == 0)
        return std::nullopt;
    // The middle one, or the mean of the two middle ones.
    const int lower = (total - 1) / 2, upper = total / 2;
    std::optional<qint64> a, b;
    int seen = 0;
    for (const auto &[ms, n] : roundTrips) {
        if (!a && lower < seen + n)
            a = ms;
        if (upper < seen + n) {
            b = ms;
            break;
        }
        seen += n;
    }
    return (double(*a) + double(*b)) / 2.0;
}

std::optional<qint64> FunctionCounters::largestRoundTripMs() const {
    if (roundTrips.empty())
        return std::nullopt;
    return roundTrips.rbegin()->first;
}

void LinkCounters::count(const WireEvent &e) {
    const QByteArray &request = e.sent ? e.bytes : e.request;
    if (request.size() < 2)
        return;
    FunctionCounters &c = functions[std::uint8_t(request[1])];
    if (e.sent) {
        ++c.sent;
        return;
    }
    switch (e.fate) {
    case RxFate::Taken:
        ++c.answered;
        break;
    case RxFate::NoReply:
        ++c.noReply;
        break;
    case RxFate::BadCrc:
        ++c.badCrc;
        break;
    case RxFate::WrongLength:
        ++c.wrongLength;
        break;
    case RxFate::WrongFunction:
    case RxFate::EchoDiffers:
    case RxFate::Late:
        ++c.otherDiscards;
        break;
    case RxFate::PortLost:
        ++c.portLost;
        break;
    }
    if (const auto rtt = e.roundTripMs(); rtt && !e.bytes.isEmpty())
        ++c.roundTrips[*rtt];
}

WireLog::WireLog(Link &link, QObject *parent) : QObject(parent) {
    m_counters.since = QDateTime::currentDateTime();
    connect(&link, &Link::wire, this, &WireLog::record);
}

void WireLog::record(const WireEvent &e) {
    if (!m_linkStart)
        m_linkStart = QDateTime::currentDateTime().addMSecs(-e.atMs);
#ifndef __clang_analyzer__
    // The analyzer loses QContiguousCache's capacity across its detach() and reports a division
    // by zero inside Qt; the capacity is set once, in the member's initializer.
    m_frames.append(e);
#endif
    m_counters.count(e);
    emit recorded();
}

void WireLog::clear() {
    m_frames.clear();
    m_counters = LinkCounters{QDateTime::currentDateTime(), {}};
    emit cleared();
}

QStringList counterHeader(Language l) {
    return {text(Text::CounterFunction, l), text(Text::CounterSent, l),
            text(Text::CounterAnswered, l), text(Text::CounterNoReply, l),
            text(Text::CounterBadCrc, l),   text(Text::CounterWrongLength, l),
            text(Text::CounterOther, l),    text(Text::CounterPortLost, l),
            text(Text::CounterMedian, l),   text(Text::CounterLargest, l)};
}

std::vector<QStringList> counterRows(const LinkCounters &c, Language l) {
    std::vector<QStringList> rows;
    for (const auto &[code, f] : c.functions) {
        const auto median = f.medianRoundTripMs();
        const auto largest = f.largestRoundTripMs();
        rows.push_back({QStringLiteral("%1 %2").arg(code).arg(functionName(code, l)),
                        QString::number(f.sent), QString::number(f.answered),
                        QString::number(f.noReply), QString::number(f.badCrc),
                        QString::number(f.wrongLength), QString::number(f.otherDiscards),
                        QString::number(f.portLost),
                        median ? QString::number(*median, 'f', 1) : text(Text::ReportNoValue, l),
                        largest ? QString::number(*largest) : text(Text::ReportNoValue, l)});
    }
    return rows;
}

namespace {

// A field as CSV carries it: quoted when it holds a separator, a quote or a line end.
QString csvField(const QString &s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString optionalNumber(const std::optional<qint64> &v) {
    return v ? QString::number(*v) : QString();
}

QString hexWord(const std::optional<quint16> &w) {
    return w ? QStringLiteral("%1").arg(*w, 4, 16, QLatin1Char('0')).toUpper() : QString();
}

} // namespace

QByteArray wireLogText(const std::vector<WireEvent> &frames, const LinkCounters &counters,
                       const std::optional<QDateTime> &linkStart, Language l) {
    QString out;
    QTextStream s(&out);
    s << text(Text::MenuBusMonitor, l);
    if (linkStart)
        s << "  (0 ms = " << linkStart->toString(Qt::ISODateWithMs) << ")";
    s << "\n\n" << text(Text::CountersSince, l).arg(counters.since.toString(Qt::ISODate)) << "\n";
    s << counterHeader(l).join(u'\t') << "\n";
    for (const QStringList &row : counterRows(counters, l))
        s << row.join(u'\t') << "\n";
    s << "\n";
    s << QStringList{text(Text::ColumnTime, l),      text(Text::ColumnDirection, l),
                     text(Text::ColumnFunction, l),  text(Text::ColumnBytes, l),
                     text(Text::ColumnMeaning, l),   text(Text::ColumnCrc, l),
                     text(Text::ColumnRoundTrip, l), text(Text::ColumnFate, l)}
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
    s.flush();
    return out.toUtf8();
}

QByteArray wireLogCsv(const std::vector<WireEvent> &frames, Language l) {
    QString out = QStringLiteral("time_ms,direction,function,bytes,meaning,crc_received,"
                                 "crc_computed,crc_modbus_order,round_trip_ms,outcome\n");
    for (const WireEvent &e : frames) {
        const FrameDescription d = describeFrame(e, l);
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
        QStringList quoted;
        for (const QString &x : f)
            quoted << csvField(x);
        out += quoted.join(u',') + u'\n';
    }
    return out.toUtf8();
}

} // namespace qmx
