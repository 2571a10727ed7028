#pragma once
// A connection to a PostgreSQL server through libpq's non-blocking calls. Every wait polls the
// socket against the caller's deadline, so a server that accepts a connection and then says
// nothing (or stops answering in the middle of a query) holds nobody past it: the connection is
// dropped and the call says it got no answer. Only the record store uses it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;

namespace qmx {

// Why a call on the server did not give its answer.
struct PgFailure {
    enum class Kind : std::uint8_t {
        NoAnswer, // the deadline passed (or the caller stopped it) before the server answered
        Lost,     // the connection could not be made or broke: message holds libpq's words
        Refused,  // the server answered with an error: sqlState and message hold it
        Settings, // the connection options cannot be used: message names the option
    };
    Kind kind = Kind::Lost;
    QString sqlState;
    QString message;
};

// One value of a row in text form; nullopt for SQL NULL.
using PgValue = std::optional<QByteArray>;
using PgRow = std::vector<PgValue>;

struct PgConnectionParameters {
    QString host; // a host name, an address, or a Unix socket's folder
    int port = 5432;
    QString database;
    QString user;
    QString options; // further libpq key=value options, as the settings file gives them
};

class PgConnection {
public:
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Connects (the password from libpq's own places) by `deadline`; null with the failure.
    // `stop`, when given, ends any wait of this connection as soon as it is set.
    static std::unique_ptr<PgConnection> connect(const PgConnectionParameters &p,
                                                 QDeadlineTimer deadline, PgFailure *why,
                                                 const std::atomic<bool> *stop = nullptr);

    // Runs one statement with `?` placeholders bound to `params` in order (text, NULL for
    // nullopt), handing each row to `row` as it arrives (return false to stop reading: the
    // rest is read and dropped). False with the failure; after NoAnswer or Lost the connection is
    // gone and every later call fails at once.
    bool exec(const QString &sql, const std::vector<PgValue> &params, QDeadlineTimer deadline,
              const std::function<bool(const PgRow &)> &row, PgFailure *why);
    // The same for a statement whose rows are not wanted; the number of rows it changed.
    std::optional<qint64> exec(const QString &sql, const std::vector<PgValue> &params,
                               QDeadlineTimer deadline, PgFailure *why);

    bool usable() const;

private:
    explicit PgConnection(pg_conn *conn, const std::atomic<bool> *stop);
    // Waits until the socket can be read (or written), by the deadline; false when it passed,
    // the caller stopped, or the socket broke.
    bool waitFor(bool write, QDeadlineTimer deadline, PgFailure *why);
    bool run(const QString &sql, const std::vector<PgValue> &params, QDeadlineTimer deadline,
             const std::function<bool(const PgRow &)> &row, qint64 *changed, PgFailure *why);
    void drop();

    pg_conn *m_conn;
    const std::atomic<bool> *m_stop;
};

// `?` placeholders as PostgreSQL's `$1`, `$2`, ... (the statements hold no `?` in literals).
QString numberedPlaceholders(const QString &sql);

} // namespace qmx
