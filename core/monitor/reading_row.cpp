#include "reading_row.h"

#include "status_lamps.h"

#include <QJsonArray>

namespace qmx {

QStringList ReadingRow::litLamps() const {
    QStringList out;
    if (!status)
        return out;
    for (const LampState &l : statusLamps(*status))
        if (l.lit())
            out << QString::fromLatin1(l.name.data(), qsizetype(l.name.size()));
    return out;
}

QString ReadingRow::versionText() const {
    return status ? QString::number(status->version / 10.0, 'f', 1) : QString();
}

QString csvHeader() {
    return QStringLiteral("time,port,ua1,ub1,uc1,uclose1,ua2,ub2,uc2,uclose2,normal_delay1,"
                          "normal_delay2,start_delay,corr_1a,corr_1b,corr_1c,corr_2a,corr_2b,"
                          "corr_2c,lamps,version");
}

namespace {
template <class T> QString field(const std::optional<T> &v) {
    return v ? QString::number(*v) : QString();
}
} // namespace

QString csvRow(const ReadingRow &row) {
    QStringList f;
    f << row.time.toString(Qt::ISODateWithMs) << row.port;
    for (const auto &v : row.volts)
        f << field(v);
    if (row.delays)
        f << QString::number(row.delays->normal1) << QString::number(row.delays->normal2)
          << QString::number(row.delays->start);
    else
        f << QString() << QString() << QString();
    for (const auto &v : row.corrections)
        f << field(v);
    f << row.litLamps().join(u' ') << row.versionText();
    return f.join(u',');
}

QJsonObject rowJson(const ReadingRow &row) {
    static const char *const voltNames[] = {"ua1", "ub1", "uc1", "uclose1",
                                            "ua2", "ub2", "uc2", "uclose2"};
    static const char *const corrNames[] = {"corr_1a", "corr_1b", "corr_1c",
                                            "corr_2a", "corr_2b", "corr_2c"};
    QJsonObject o{{QStringLiteral("time"), row.time.toString(Qt::ISODateWithMs)},
                  {QStringLiteral("port"), row.port}};
    for (std::size_t i = 0; i < row.volts.size(); ++i)
        o.insert(QLatin1String(voltNames[i]),
                 row.volts[i] ? QJsonValue(int(*row.volts[i])) : QJsonValue());
    if (row.delays)
        o.insert(QStringLiteral("delays"),
                 QJsonObject{{QStringLiteral("normal1"), row.delays->normal1},
                             {QStringLiteral("normal2"), row.delays->normal2},
                             {QStringLiteral("start"), row.delays->start}});
    for (std::size_t i = 0; i < row.corrections.size(); ++i)
        if (row.corrections[i])
            o.insert(QLatin1String(corrNames[i]), int(*row.corrections[i]));
    if (row.status) {
        o.insert(QStringLiteral("lamps"), QJsonArray::fromStringList(row.litLamps()));
        o.insert(QStringLiteral("version"), row.versionText());
    }
    return o;
}

ReadingCollector::ReadingCollector(SamplingCycle &sampling, QString port, QObject *parent)
    : QObject(parent), m_port(std::move(port)) {
    connect(&sampling, &SamplingCycle::tickStarted, this, [this] { m_row = ReadingRow{}; });
    connect(&sampling, &SamplingCycle::sourceRead, this,
            [this](int source, const std::vector<std::uint16_t> &v) {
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
            [this](const StatusReply &s) { m_row.status = s; });
    connect(&sampling, &SamplingCycle::tickFinished, this, [this] {
        m_row.time = QDateTime::currentDateTime();
        m_row.port = m_port;
        emit rowReady(m_row);
    });
}

} // namespace qmx
