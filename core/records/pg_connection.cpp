/*
 * Drives one libpq connection without ever blocking on it. connect() gathers the parameters,
 * starts the connection and steps PQconnectPoll, and waitFor() sleeps on the socket in between.
 * run() sends one parameterized statement, flushes it and drains its results, handing rows to a
 * callback as they arrive. waitFor() polls in slices of at most 100 ms, so the caller's stop flag
 * and the deadline are both looked at. A stop, a timeout or a lost link drops the connection:
 * m_conn becomes null and every later run() fails with "no connection". Failures go to an optional
 * PgFailure, and both exec() overloads are fronts for run().
 */
#include "pg_connection.h"

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qmx {

namespace {

// How often a wait looks at the caller's stop flag.
constexpr qint64 StopCheckMs = 100;

// libpq prints the server's notices ("relation already exists, skipping") on standard error by
// default; the tool's streams are its own.
void dropNotice(void *, const char *) {}

// Trims the line end that libpq's messages carry.
QString words(const char *text) {
    return QString::fromUtf8(text).trimmed();
}

// A null `why` means the caller does not want the reason; the failure is then only the false
// return.
void setFailure(PgFailure *why, PgFailure::Kind kind, const QString &message,
                const QString &sqlState = {}) {
    if (why)
        *why = PgFailure{kind, sqlState, message};
}

} // namespace

// Numbers the question marks from left to right, as libpq's parameters expect: "a = ? and b = ?"
// becomes "a = $1 and b = $2".
QString numberedPlaceholders(const QString &sql) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    for (const QChar c : sql) {
        if (c == u'?')
            out += u'$' + QString::number(++n);
        else
            out += c;
    }
    return out;
}

PgConnection::PgConnection(pg_conn *conn, const std::atomic<bool> *stop)
    : m_conn(conn), m_stop(stop) {}

PgConnection::~PgConnection() {
    drop();
}

void PgConnection::drop() {
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

bool PgConnection::usable() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

// Returns true once the socket is ready in the wanted direction. It returns false after a stop, a
// passed deadline, a missing socket or a poll error, each with its reason set.
bool PgConnection::waitFor(bool write, QDeadlineTimer deadline, PgFailure *why) {
    for (;;) {
        if (m_stop && m_stop->load()) {
            setFailure(why, PgFailure::Kind::NoAnswer, {});
            return false;
        }
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            setFailure(why, PgFailure::Kind::NoAnswer, {});
            return false;
        }
        pollfd p{};
        p.fd = PQsocket(m_conn);
        if (p.fd < 0) {
            setFailure(why, PgFailure::Kind::Lost, words(PQerrorMessage(m_conn)));
            return false;
        }
        p.events = short(write ? POLLOUT : POLLIN);
        // A deadline that never expires reports -1, so it waits in 100 ms slices. With 250 ms
        // left, the slices are 100, 100 and 50, and then `left` is 0, which gives NoAnswer.
        const qint64 slice = left < 0 ? StopCheckMs : std::min(left, StopCheckMs);
        const int n = ::poll(&p, 1, int(slice));
        if (n > 0)
            return true; // readable, writable, or broken: libpq tells which when it looks
        // A signal that interrupts poll is not a failure: the loop polls again with the time then
        // left.
        if (n < 0 && errno != EINTR) {
            setFailure(why, PgFailure::Kind::Lost, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
    }
}

std::unique_ptr<PgConnection> PgConnection::connect(const PgConnectionParameters &p,
                                                    QDeadlineTimer deadline, PgFailure *why,
                                                    const std::atomic<bool> *stop) {
    std::vector<QByteArray> keys, values;
    const auto add = [&](const char *key, const QString &value) {
        keys.emplace_back(key);
        values.push_back(value.toUtf8());
    };
    add("host", p.host);
    add("port", QString::number(p.port));
    add("dbname", p.database);
    if (!p.user.isEmpty())
        add("user", p.user);
    add("client_encoding", QStringLiteral("UTF8"));
    add("application_name", QStringLiteral("qmx920"));
    if (!p.options.trimmed().isEmpty()) {
        char *error = nullptr;
        // The free-form options are parsed as a conninfo string, and only keywords that were given
        // a value are added after the tool's own.
        PQconninfoOption *given = PQconninfoParse(p.options.toUtf8().constData(), &error);
        if (!given) {
            setFailure(why, PgFailure::Kind::Settings,
                       error ? words(error) : QStringLiteral("options"));
            PQfreemem(error);
            return nullptr;
        }
        for (PQconninfoOption *o = given; o->keyword; ++o)
            if (o->val)
                add(o->keyword, QString::fromUtf8(o->val));
        PQconninfoFree(given);
    }
    std::vector<const char *> keyPointers, valuePointers;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].constData());
        valuePointers.push_back(values[i].constData());
    }
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);

    // An expand_dbname of 0 takes the database name as a name, never as a connection string.
    pg_conn *conn = PQconnectStartParams(keyPointers.data(), valuePointers.data(), 0);
    if (!conn) {
        setFailure(why, PgFailure::Kind::Lost, QStringLiteral("out of memory"));
        return nullptr;
    }
    // From here `c` owns the handle, so every early return below closes it through the destructor.
    std::unique_ptr<PgConnection> c(new PgConnection(conn, stop));
    PQsetNoticeProcessor(conn, dropNotice, nullptr);
    // A start that fails at once (bad parameters, out of resources) is reported before any
    // polling.
    if (PQstatus(conn) == CONNECTION_BAD) {
        setFailure(why, PgFailure::Kind::Lost, words(PQerrorMessage(conn)));
        return nullptr;
    }
    // As libpq asks: behave as if the first poll said "writing".
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            setFailure(why, PgFailure::Kind::Lost, words(PQerrorMessage(conn)));
            return nullptr;
        }
        if (!c->waitFor(state == PGRES_POLLING_WRITING, deadline, why))
            return nullptr;
        state = PQconnectPoll(conn);
    }
    // Non-blocking mode lets run() send with PQsendQueryParams and PQflush and then wait for the
    // socket itself.
    if (PQsetnonblocking(conn, 1) != 0) {
        setFailure(why, PgFailure::Kind::Lost, words(PQerrorMessage(conn)));
        return nullptr;
    }
    return c;
}

// The statement goes out in text format with no parameter types given, so the server infers them.
// A null PgValue is sent as SQL NULL.
bool PgConnection::run(const QString &sql, const std::vector<PgValue> &params,
                       QDeadlineTimer deadline, const std::function<bool(const PgRow &)> &row,
                       qint64 *changed, PgFailure *why) {
    if (!m_conn) {
        setFailure(why, PgFailure::Kind::Lost, QStringLiteral("no connection"));
        return false;
    }
    const auto lost = [&] {
        setFailure(why, PgFailure::Kind::Lost, words(PQerrorMessage(m_conn)));
        drop();
        return false;
    };
    const auto silent = [&] {
        drop(); // an answer that comes later has nowhere to go
        return false;
    };
    const QByteArray text = numberedPlaceholders(sql).toUtf8();
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const PgValue &v : params)
        values.push_back(v ? v->constData() : nullptr);
    if (!PQsendQueryParams(m_conn, text.constData(), int(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0))
        return lost();
    // Rows as they arrive, not a whole result in memory first.
    if (row)
        PQsetSingleRowMode(m_conn);
    // The statement out: a full socket buffer is waited for like an answer.
    for (;;) {
        const int flushed = PQflush(m_conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
            return lost();
        if (!waitFor(true, deadline, why))
            return silent();
        // Input is read while the statement is still being written, so that the server's output
        // cannot fill its buffer and stall both sides.
        if (!PQconsumeInput(m_conn))
            return lost();
    }
    std::optional<PgFailure> refused;
    // The callback returns false to receive no more rows. Results are still drained to the end,
    // which leaves the connection ready for the next statement.
    bool wanted = static_cast<bool>(row);
    for (;;) {
        while (PQisBusy(m_conn)) {
            if (!waitFor(false, deadline, why))
                return silent();
            if (!PQconsumeInput(m_conn))
                return lost();
        }
        // A null result means every result of the statement has been taken.
        PGresult *res = PQgetResult(m_conn);
        if (!res)
            break;
        switch (PQresultStatus(res)) {
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK: {
            const int columns = PQnfields(res);
            for (int t = 0; wanted && t < PQntuples(res); ++t) {
                PgRow got;
                got.reserve(std::size_t(columns));
                for (int f = 0; f < columns; ++f)
                    got.push_back(
                        PQgetisnull(res, t, f)
                            ? PgValue{}
                            : PgValue{QByteArray(PQgetvalue(res, t, f), PQgetlength(res, t, f))});
                wanted = row(got);
            }
            break;
        }
        case PGRES_COMMAND_OK:
            if (changed)
                *changed = QByteArray(PQcmdTuples(res)).toLongLong();
            break;
        case PGRES_EMPTY_QUERY:
            break;
        default:
            // Only the first error is kept. The later results are still drained.
            if (!refused)
                refused = PgFailure{PgFailure::Kind::Refused,
                                    QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)),
                                    words(PQresultErrorMessage(res))};
            break;
        }
        PQclear(res);
    }
    // A link that broke while the results were drained counts as lost, even when the server had
    // refused the statement.
    if (PQstatus(m_conn) != CONNECTION_OK)
        return lost();
    if (refused) {
        if (why)
            *why = *refused;
        return false;
    }
    return true;
}

bool PgConnection::exec(const QString &sql, const std::vector<PgValue> &params,
                        QDeadlineTimer deadline, const std::function<bool(const PgRow &)> &row,
                        PgFailure *why) {
    return run(sql, params, deadline, row, nullptr, why);
}

std::optional<qint64> PgConnection::exec(const QString &sql, const std::vector<PgValue> &params,
                                         QDeadlineTimer deadline, PgFailure *why) {
    qint64 changed = 0;
    if (!run(sql, params, deadline, {}, &changed, why))
        return std::nullopt;
    return changed;
}

} // namespace qmx
