/*
 * Flattens a ReadingRow into one fixed list of keyed fields and renders it as CSV, a JSON object
 * or a JSON line in column order. rowFields is the single source of keys, values and order, and
 * csvHeader, csvRow, rowJson and rowJsonLine all walk it. rowColumns repeats that order with units
 * and must be kept in step by hand. ReadingCollector fills one row per sampling tick from the
 * cycle's signals, resetting it at tickStarted and emitting it at tickFinished.
 */
#include "reading_row.h"

#include "csv_field.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace qmx {

QString ReadingRow::versionText() const {
    // A versionTenths of 12 gives "1.2"; without a status the text is empty.
    return status ? QString::number(status->versionTenths / 10.0, 'f', 1) : QString();
}

QString isoTimeWithOffset(const QDateTime &time) {
    if (!time.isValid())
        return {};
    // offsetFromUtc is in seconds: +28800 gives 480 minutes and "+08:00", -12600 gives "-03:30",
    // and UTC gives "+00:00".
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {
template <class T> QJsonValue number(const std::optional<T> &v) {
    // An absent value becomes JSON null, which csvRow writes as an empty field.
    return v ? QJsonValue(qint64(*v)) : QJsonValue();
}
} // namespace

std::array<std::string_view, 8> voltageKeys() {
    return {"ua1", "ub1", "uc1", "uclose1", "ua2", "ub2", "uc2", "uclose2"};
}

std::array<std::string_view, 3> delayKeys() {
    return {"normal_delay1", "normal_delay2", "start_delay"};
}

namespace {
constexpr const char *CorrectionKeys[] = {"corr_1a", "corr_1b", "corr_1c",
                                          "corr_2a", "corr_2b", "corr_2c"};
} // namespace

std::vector<RowColumn> rowColumns() {
    // Must list the same keys in the same order as rowFields; only the voltages, delays and
    // corrections carry a unit.
    std::vector<RowColumn> c{{QStringLiteral("time")}, {QStringLiteral("port")}};
    for (std::string_view key : voltageKeys())
        c.push_back({QString::fromLatin1(key), ReadingUnit::Volts});
    for (std::string_view key : delayKeys())
        c.push_back({QString::fromLatin1(key), ReadingUnit::Seconds});
    for (const char *key : CorrectionKeys)
        c.push_back({QLatin1String(key), ReadingUnit::Volts});
    for (std::string_view key : statusFieldKeys())
        c.push_back({QString::fromLatin1(key)});
    c.push_back({QStringLiteral("version")});
    c.push_back({QStringLiteral("reason")});
    return c;
}

QString unitSymbol(ReadingUnit unit) {
    switch (unit) {
    case ReadingUnit::Volts:
        return QStringLiteral("V");
    case ReadingUnit::Seconds:
        return QStringLiteral("s");
    case ReadingUnit::None:
        break;
    }
    return {};
}

bool isEmptyRow(const ReadingRow &row) {
    // Only the readings count here: missed and portLost are not looked at.
    const auto none = [](const auto &values) {
        return std::none_of(values.begin(), values.end(), [](const auto &v) { return v; });
    };
    return none(row.volts) && !row.delays && none(row.corrections) && !row.status;
}

QString rowReason(const ReadingRow &row) {
    // A lost port outranks everything else, even when some readings came before it.
    if (row.portLost)
        return QStringLiteral("port_lost");
    if (isEmptyRow(row))
        return QStringLiteral("no_reply");
    return row.missed > 0 ? QStringLiteral("partial") : QString();
}

std::vector<RowField> rowFields(const ReadingRow &row) {
    std::vector<RowField> f{{QStringLiteral("time"), isoTimeWithOffset(row.time)},
                            {QStringLiteral("port"), row.port}};
    const auto volts = voltageKeys();
    for (std::size_t i = 0; i < row.volts.size(); ++i)
        f.push_back({QString::fromLatin1(volts[i]), number(row.volts[i])});
    // Reads one byte member through a pointer to member; int() makes it a JSON number rather than
    // a char.
    const auto delay = [&](std::uint8_t DelaysReply::*member) {
        return row.delays ? QJsonValue(int((*row.delays).*member)) : QJsonValue();
    };
    const auto delays = delayKeys();
    f.push_back({QString::fromLatin1(delays[0]), delay(&DelaysReply::normal1)});
    f.push_back({QString::fromLatin1(delays[1]), delay(&DelaysReply::normal2)});
    f.push_back({QString::fromLatin1(delays[2]), delay(&DelaysReply::start)});
    for (std::size_t i = 0; i < row.corrections.size(); ++i)
        f.push_back({QLatin1String(CorrectionKeys[i]), number(row.corrections[i])});
    if (row.status) {
        for (const StatusField &s : statusFields(*row.status))
            f.push_back({QString::fromLatin1(s.key), QJsonValue(QString::fromLatin1(s.value))});
    } else {
        // Without a status, the keys come from statusFieldKeys with null values, so the row keeps
        // its status columns.
        for (std::string_view key : statusFieldKeys())
            f.push_back({QString::fromLatin1(key), QJsonValue()});
    }
    f.push_back(
        {QStringLiteral("version"), row.status ? QJsonValue(row.versionText()) : QJsonValue()});
    const QString reason = rowReason(row);
    f.push_back({QStringLiteral("reason"), reason.isEmpty() ? QJsonValue() : QJsonValue(reason)});
    return f;
}

QString csvHeader() {
    QStringList keys;
    // The header is taken from an empty row's fields, so it cannot drift from the rows' keys.
    for (const RowField &f : rowFields(ReadingRow{}))
        keys << f.key;
    return csvLine(keys);
}

QString csvRow(const ReadingRow &row) {
    QStringList values;
    for (const RowField &f : rowFields(row))
        values << (f.value.isDouble() ? QString::number(f.value.toInteger()) : f.value.toString());
    // The port is as the operator gave it: a field like any other text.
    return csvLine(values);
}

QJsonObject rowJson(const ReadingRow &row) {
    QJsonObject o;
    for (const RowField &f : rowFields(row))
        o.insert(f.key, f.value);
    return o;
}

QByteArray rowJsonLine(const ReadingRow &row) {
    // QJsonObject sorts its keys; a reader that looks at the line sees the columns in order.
    QByteArray line = "{";
    for (const RowField &f : rowFields(row)) {
        if (line.size() > 1)
            line += ',';
        // Each key and value as JSON writes it, taken out of a one-element array.
        const QByteArray pair =
            QJsonDocument(QJsonArray{f.key, f.value}).toJson(QJsonDocument::Compact);
        // Each pair is compact JSON such as ["a",1]. The comma after the key's closing quote is at
        // 4, so mid(1,3) gives "a" with its quotes and mid(5,1) gives the value without the
        // closing bracket.
        const qsizetype comma = pair.indexOf("\",") + 1;
        line += pair.mid(1, comma - 1) + ':' + pair.mid(comma + 1, pair.size() - comma - 2);
    }
    return line + '}';
}

ReadingCollector::ReadingCollector(SamplingCycle &sampling, QString port, QObject *parent)
    : QObject(parent), m_port(std::move(port)) {
    // A fresh row per tick, so a reading that fails to come stays empty instead of showing the
    // previous tick's value.
    connect(&sampling, &SamplingCycle::tickStarted, this, [this] { m_row = ReadingRow{}; });
    connect(&sampling, &SamplingCycle::sourceRead, this,
            [this](int source, const std::vector<std::uint16_t> &v) {
                // Source 1 fills indices 0 to 3 and source 2 fills indices 4 to 7; any values past
                // four are ignored.
                for (std::size_t i = 0; i < v.size() && i < 4; ++i)
                    m_row.volts[std::size_t(source - 1) * 4 + i] = v[i];
            });
    connect(&sampling, &SamplingCycle::delaysRead, this,
            [this](const DelaysReply &d) { m_row.delays = d; });
    connect(&sampling, &SamplingCycle::correctionsRead, this,
            [this](const std::vector<std::uint16_t> &v) {
                for (std::size_t i = 0; i < v.size() && i < 6; ++i)
                    m_row.corrections[i] = v[i];
            });
    connect(&sampling, &SamplingCycle::statusRead, this,
            [this](const StatusReply &s) { m_row.status = transferStatus(s); });
    connect(&sampling, &SamplingCycle::readingMissed, this, [this] { ++m_row.missed; });
    connect(&sampling, &SamplingCycle::portFailed, this, [this](PortError::Kind kind) {
        // Once the port is lost or closed, |= keeps the flag set for the rest of the tick; other
        // port errors leave it unset.
        m_row.portLost |= kind == PortError::Kind::Lost || kind == PortError::Kind::Closed;
    });
    connect(&sampling, &SamplingCycle::tickFinished, this, [this] {
        // Time and port are stamped when the tick ends, so a setPort call applies to the next row
        // emitted.
        m_row.time = QDateTime::currentDateTime();
        m_row.port = m_port;
        emit rowReady(m_row);
    });
}

} // namespace qmx
