/*
 * Keeps unit records in two stores behind one RecordStore interface: SqliteStore for this
 * machine's file through Qt SQL, and PostgresStore for the shared database through PgConnection.
 * Both engines share the same SQL builders (pageStatement, insertRecordSql, migrate), so a page or
 * an insert reads the same on either, with only the column types swapped by stepSql. openLocal and
 * openShared each check what they are given, open the connection, then run prepare to read the
 * schema version and migrate it, refusing a newer one. Callers then set a deadline before each
 * use; every call takes its wait bound from it and reports failures as a StoreProblem. The
 * settings file for the shared database is read and parsed at the end.
 */
#include "record_store.h"

#include "pg_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <functional>

namespace qmx {

using namespace Qt::StringLiterals;

namespace {

// The Qt SQL driver name that openLocal checks for before it adds any connection; it is also the
// problem's detail when the driver is absent.
constexpr QLatin1StringView SqliteDriver("QSQLITE");

// What every SQLite file starts with; anything else is not ours to open, let alone to write.
QByteArray sqliteHeader() {
    // The explicit length keeps the trailing NUL among the 16 bytes compared; built from the bare
    // C string, the array would stop one byte short of it.
    return QByteArray("SQLite format 3\0", 16);
}

// The SQLite result codes the store tells apart (primary codes: Qt does not ask for extended).
constexpr int SqlitePermission = 3, SqliteBusy = 5, SqliteLocked = 6, SqliteReadOnly = 8,
              SqliteCorrupt = 11, SqliteFull = 13, SqliteCantOpen = 14, SqliteNotADatabase = 26;

// The oldest schema this version still reads and adds to: later steps only add indexes, so a
// shared database whose benches may not change it stays usable until its owner brings it up.
constexpr int OldestUsableSchema = 1;

// The schema, step by step from an empty database: step k brings version k-1 to version k.
// %TIME% and %JSON% are the column types that differ between the engines. The indexes end in
// the id so that "newest first" (time, then id) is read off them without sorting.
const std::vector<std::vector<const char *>> &migrationSteps() {
    // Built once, on first use. migrate reads index i as the statements that take version i to
    // i+1, so the outer vector needs one entry per version up to SchemaVersion. The second step
    // uses IF NOT EXISTS, so running it where those indexes already exist does no harm.
    static const std::vector<std::vector<const char *>> steps{
        {
            "CREATE TABLE unit_records ("
            " id TEXT PRIMARY KEY,"
            " time_utc %TIME% NOT NULL,"
            " utc_offset INTEGER NOT NULL,"
            " host TEXT NOT NULL,"
            " os_user TEXT NOT NULL,"
            " program TEXT NOT NULL,"
            " program_version TEXT NOT NULL,"
            " port TEXT NOT NULL,"
            " port_location TEXT NOT NULL,"
            " serial TEXT NOT NULL,"
            " kind TEXT NOT NULL,"
            " result TEXT NOT NULL,"
            " record %JSON% NOT NULL)",
            "CREATE INDEX unit_records_serial_time ON unit_records (serial, time_utc, id)",
            "CREATE INDEX unit_records_time ON unit_records (time_utc, id)",
            "CREATE INDEX unit_records_port_time ON unit_records (port, time_utc, id)",
            // The records the shared database has not confirmed yet; only the local file fills
            // it. Their time is here too, so that the oldest are found without reading the rest.
            "CREATE TABLE unit_records_waiting (id TEXT PRIMARY KEY, time_utc %TIME% NOT NULL)",
            "CREATE INDEX unit_records_waiting_time ON unit_records_waiting (time_utc, id)",
        },
        {
            // history --result and --kind, newest first, without reading every record.
            "CREATE INDEX IF NOT EXISTS unit_records_result_time ON unit_records "
            "(result, time_utc, id)",
            "CREATE INDEX IF NOT EXISTS unit_records_kind_time ON unit_records "
            "(kind, time_utc, id)",
        },
    };
    return steps;
}
// Raising SchemaVersion breaks the build here until this check is updated along with a new step;
// without that step, migrate would index past the vector.
static_assert(RecordStore::SchemaVersion == 2, "a new version needs its migration step");

// UTC to the millisecond in a fixed width, so that on SQLite the text's order is the time's.
QString utcText(const QDateTime &t) {
    // The fixed width and zero padding make text order and time order agree. For example, a local
    // 14:05:03.007 at offset +02:00 is written as …T12:05:03.007Z. RecordKey uses the same text,
    // so keys built in C++ compare exactly as the stored column does.
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// A null `why` is ignored, so callers that do not care may pass nullptr. The version and line
// fields are 0 because this problem is tied to neither.
void setProblem(StoreProblem *why, StoreFault fault, const QString &detail,
                const QString &reason = {}) {
    if (why)
        *why = StoreProblem{fault, detail, reason, 0, 0, SettingsFault::None};
}

void setSettingsProblem(StoreProblem *why, const QString &file, SettingsFault fault, int line,
                        const QString &reason = {}) {
    if (why)
        *why = StoreProblem{StoreFault::BadSettings, file, reason, 0, line, fault};
}

// Success paths call this so that a problem left by an earlier call is cleared. The finder
// compares against StoreProblem{} to mean "nothing went wrong".
void setNone(StoreProblem *why) {
    if (why)
        *why = StoreProblem{};
}

// libpq's words when it could not connect, or a server's SQLSTATE, as the fault they mean.
std::optional<StoreFault> postgresFault(const QString &sqlState, const QString &text) {
    // An exact SQLSTATE in this list decides the fault. The message is searched
    // (case-insensitively) only when the code is not one of these, which covers connect failures
    // that carry no code.
    if (sqlState == QLatin1String("28P01") || sqlState == QLatin1String("28000"))
        return StoreFault::LoginRefused;
    if (sqlState == QLatin1String("3D000"))
        return StoreFault::NoDatabase;
    // Every code in class 08 counts as unreachable, 08006 for example, and so does 57P01.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01"))
        return StoreFault::Unreachable;
    if (sqlState == QLatin1String("53100"))
        return StoreFault::DiskFull;
    if (sqlState == QLatin1String("55P03"))
        return StoreFault::Locked;
    const auto has = [&text](const char *words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (has("database \"") && has("does not exist"))
        return StoreFault::NoDatabase;
    if (has("authentication failed") || has("password") || has("role \"") || has("pg_hba.conf"))
        return StoreFault::LoginRefused;
    if (has("could not connect") || has("connection to server") || has("timeout expired") ||
        has("could not translate host name") || has("server closed the connection") ||
        has("no connection to the server") || has("connection refused") ||
        has("terminating connection"))
        return StoreFault::Unreachable;
    // Giving no fault lets PostgresStore::fail choose its own fallback from the failure's kind.
    return std::nullopt;
}

// A key=value list (spaces or semicolons between) that names a password.
bool namesPassword(const QString &options) {
    // Compiled once. "sslmode=require password=x" matches at the space, while "mypassword=x" does
    // not, because the name must start the text or follow whitespace or a semicolon.
    static const QRegularExpression password(QStringLiteral("(^|[\\s;])password\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    return password.match(options).hasMatch();
}

// A statement with `?` placeholders and the texts bound to them, in order.
struct Statement {
    QString sql;
    QStringList binds;
};

// The records of a page: those that match, newest first, after `after`. The local file marks
// each that still waits for the shared database.
Statement pageStatement(const RecordFilter &f, const std::optional<RecordKey> &after, int count,
                        RecordsOf which, bool marksWaiting) {
    Statement s;
    QStringList where;
    // Adding each condition and its value together keeps the `?` marks and the binds in the same
    // order.
    const auto filter = [&](const char *condition, const QString &value) {
        where << QLatin1String(condition);
        s.binds << value;
    };
    // An empty serial or port, or an unset optional, adds no condition at all.
    if (!f.serial.isEmpty())
        filter("r.serial = ?", f.serial);
    if (!f.port.isEmpty())
        filter("r.port = ?", f.port);
    // Both ends are inclusive. Each bound is bound as utcText, so on SQLite the comparison is
    // plain text order over the fixed-width strings.
    if (f.since)
        filter("r.time_utc >= ?", utcText(*f.since));
    if (f.until)
        filter("r.time_utc <= ?", utcText(*f.until));
    if (f.result)
        filter("r.result = ?", recordResultName(*f.result));
    if (f.kind)
        filter("r.kind = ?", recordKindName(*f.kind));
    // Exclusive of the last key shown. If the last page ended at (T, "b"), the next one starts at
    // (T, "a") or at an earlier time, which matches the ORDER BY below.
    if (after) {
        // Row values: the (time, id) indexes answer this as a range, also past a million.
        where << QStringLiteral("(r.time_utc, r.id) < (?, ?)");
        // The time goes first, then the id, matching the order of the `(?, ?)` pair.
        s.binds << after->timeUtc << after->id;
    }
    // The second column is the waiting mark. Only the local file can compute it, through the join
    // with the waiting table; PostgreSQL gets a constant 0 that is never read.
    s.sql = marksWaiting ? QStringLiteral("SELECT r.record, w.id IS NOT NULL FROM unit_records r ")
                         : QStringLiteral("SELECT r.record, 0 FROM unit_records r ");
    // An inner join keeps only records that have a waiting row; a left join keeps every record and
    // leaves w.id NULL for those that were sent.
    if (which == RecordsOf::Waiting)
        s.sql += QStringLiteral("JOIN unit_records_waiting w ON w.id = r.id");
    else if (marksWaiting)
        s.sql += QStringLiteral("LEFT JOIN unit_records_waiting w ON w.id = r.id");
    if (!where.isEmpty())
        s.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The count is written into the text rather than bound. Callers clamp it to at least 1, and
    // the finder asks for one more than it shows so that it can tell whether more records follow.
    s.sql += QStringLiteral(" ORDER BY r.time_utc DESC, r.id DESC LIMIT %1").arg(count);
    return s;
}

// ON CONFLICT DO NOTHING leaves a record whose id is already stored untouched, and changes 0 rows.
// SqliteStore::add reads that count to decide whether to add a waiting row.
const QString &insertRecordSql() {
    static const QString sql =
        QStringLiteral("INSERT INTO unit_records (id, time_utc, utc_offset, host, os_user, "
                       "program, program_version, port, port_location, serial, kind, result, "
                       "record) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (id) DO NOTHING");
    return sql;
}

// Thirteen values, in the order of the column list above. The offset is in seconds as text, so
// UTC+2 gives "7200".
QStringList insertRecordBinds(const UnitRecord &r) {
    // JSON as one line: the same bytes whichever engine keeps them.
    return {r.id,
            utcText(r.time),
            QString::number(r.time.offsetFromUtc()),
            r.origin.host,
            r.origin.user,
            r.origin.program,
            r.origin.programVersion,
            r.port,
            r.portLocation,
            r.serial,
            recordKindName(r.kind),
            recordResultName(r.result),
            QString::fromUtf8(QJsonDocument(recordToJson(r)).toJson(QJsonDocument::Compact))};
}

// Each marker becomes the type for its engine: %TIME% turns into TIMESTAMPTZ or TEXT, and %JSON%
// into JSONB or TEXT. A statement without markers passes through unchanged.
QString stepSql(const char *statement, bool postgres) {
    QString sql = QString::fromLatin1(statement);
    sql.replace(QLatin1String("%TIME%"),
                postgres ? QLatin1String("TIMESTAMPTZ") : QLatin1String("TEXT"));
    sql.replace(QLatin1String("%JSON%"), postgres ? QLatin1String("JSONB") : QLatin1String("TEXT"));
    return sql;
}

void setNewer(StoreProblem *why, const QString &where, int version) {
    if (why)
        *why = StoreProblem{StoreFault::NewerSchema, where, {}, version, 0, SettingsFault::None};
}

// Steps a database at version `from` up to this one through `exec`, and notes the version it is
// at; one of a newer version is refused untouched. Runs inside the caller's transaction.
bool migrate(int from, bool postgres, const QString &where, StoreProblem *why,
             const std::function<bool(const QString &)> &exec) {
    // The check comes before any statement runs, so a database with a newer schema is not touched
    // at all.
    if (from > RecordStore::SchemaVersion) {
        setNewer(why, where, from);
        return false;
    }
    const auto &steps = migrationSteps();
    // Starting at 0, this runs steps[0] and then steps[1]; starting at 1, it runs only steps[1];
    // at 2 it runs nothing and just rewrites the version row.
    for (int step = from; step < RecordStore::SchemaVersion; ++step)
        for (const char *statement : steps[std::size_t(step)])
            if (!exec(stepSql(statement, postgres)))
                return false;
    // Afterwards the schema table holds exactly one row. Both callers create the table before
    // calling, since a database at version 0 has none.
    return exec(QStringLiteral("DELETE FROM unit_records_schema")) &&
           exec(QStringLiteral("INSERT INTO unit_records_schema (version) VALUES (%1)")
                    .arg(RecordStore::SchemaVersion));
}

// A stored record's JSON back; the key at fault in the problem when it is none.
std::optional<UnitRecord> storedRecord(const QByteArray &json, const QString &where,
                                       StoreProblem *why) {
    QString badKey;
    // recordFromJson names in badKey the key it could not read; when that is empty, the whole
    // record is given as the cause.
    auto r = recordFromJson(QJsonDocument::fromJson(json).object(), &badKey);
    // A row this version cannot read: said, not skipped, so no record silently vanishes.
    if (!r)
        setProblem(why, StoreFault::Damaged, where,
                   badKey.isEmpty() ? QStringLiteral("record") : badKey);
    return r;
}

// ---------------------------------------------------------------------------------------------
// The local file, through Qt SQL's SQLite driver.

class SqliteStore final : public RecordStore {
public:
    // The connection name is unique to this store (see newConnectionName), and the file path is
    // kept only to name it in problems.
    SqliteStore(QString connection, QString file, int busyTimeoutMs)
        : m_connection(std::move(connection)), m_where(std::move(file)),
          m_busyTimeoutMs(busyTimeoutMs) {}

    // db() returns a temporary that is gone before removeDatabase runs, so no handle to the
    // connection is still alive when Qt removes it.
    ~SqliteStore() override {
        db().close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // The schema checked and brought up to date; a newer one is left exactly as it is.
    bool prepare(const LocalStoreOptions &options, StoreProblem *why);

    // The deadline is kept for the next calls' bound(); openLocal sets it back to Forever once the
    // store is open.
    void setDeadline(QDeadlineTimer deadline) override { m_deadline = deadline; }
    bool add(const UnitRecord &r, StoreProblem *why) override;
    std::optional<std::vector<FoundRecord>> page(const RecordFilter &f,
                                                 const std::optional<RecordKey> &after, int count,
                                                 StoreProblem *why, RecordsOf which) override;
    std::optional<UnitRecord> byId(const QString &id, StoreProblem *why) override;
    std::optional<std::vector<UnitRecord>> waiting(int limit, StoreProblem *why) override;
    bool markSent(const std::vector<QString> &ids, StoreProblem *why) override;
    std::optional<int> waitingCount(StoreProblem *why) override;

    // Public so that openLocal can report through it a failure to open the file.
    void fail(const QSqlError &e, StoreProblem *why) const;

private:
    // Passing false fetches the named connection without opening it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    // How long the next statement may wait for the file: what is left of the call's bound.
    bool bound(StoreProblem *why) const;
    // A statement that cannot even be prepared (a file that is no database) says why here, not
    // as the parameter mismatch its exec would report.
    bool prepare(QSqlQuery &q, const QString &sql, StoreProblem *why) const {
        if (q.prepare(sql))
            return true;
        fail(q.lastError(), why);
        return false;
    }
    bool exec(QSqlQuery &q, StoreProblem *why) const {
        if (q.exec())
            return true;
        fail(q.lastError(), why);
        return false;
    }
    bool exec(const QString &sql, StoreProblem *why) const {
        QSqlQuery q(db());
        if (q.exec(sql))
            return true;
        fail(q.lastError(), why);
        return false;
    }
    // The values are bound by position, in the order pageStatement or insertRecordBinds gave them.
    bool run(QSqlQuery &q, const Statement &s, StoreProblem *why) const {
        if (!prepare(q, s.sql, why))
            return false;
        for (const QString &b : s.binds)
            q.addBindValue(b.isNull() ? u""_s : b); // a null QString would go in as NULL
        return exec(q, why);
    }
    // Runs `work` in one transaction: all of it or none.
    bool inTransaction(const std::function<bool()> &work, StoreProblem *why) const;
    std::optional<int> schemaVersion(StoreProblem *why) const;

    QString m_connection;
    QString m_where; // the file, for problems
    // Used as the busy timeout only while no deadline is set.
    int m_busyTimeoutMs;
    QDeadlineTimer m_deadline = QDeadlineTimer::Forever;
};

void SqliteStore::fail(const QSqlError &e, StoreProblem *why) const {
    if (!why)
        return;
    // The driver's own text is preferred, trimmed; Qt's generic text is used only when the driver
    // gave none.
    const QString reason = e.databaseText().isEmpty() ? e.text() : e.databaseText().trimmed();
    StoreFault fault = StoreFault::QueryFailed;
    // The mask keeps SQLite's primary code from an extended one: 261 & 0xff is 5, which counts as
    // busy.
    switch (e.nativeErrorCode().toInt() & 0xff) {
    case SqliteBusy:
    case SqliteLocked:
        fault = StoreFault::Locked;
        break;
    case SqliteFull:
        fault = StoreFault::DiskFull;
        break;
    case SqliteCorrupt:
    case SqliteNotADatabase:
        fault = StoreFault::Damaged;
        break;
    case SqliteCantOpen:
    case SqlitePermission:
    case SqliteReadOnly:
        fault = StoreFault::CannotOpen;
        break;
    // Every other code stays QueryFailed, and so does a native code that is not a number, since
    // toInt gives 0 for it.
    default:
        break;
    }
    setProblem(why, fault, m_where, reason);
}

// With 1200 ms left on the deadline, busy_timeout becomes 1200; once the deadline has passed it
// becomes 0, so a locked file fails at once as Locked; with no deadline, the options' timeout
// applies. Each call sets it once, before its statements run.
bool SqliteStore::bound(StoreProblem *why) const {
    const qint64 ms =
        m_deadline.isForever() ? m_busyTimeoutMs : std::max<qint64>(0, m_deadline.remainingTime());
    return exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms), why);
}

// BEGIN IMMEDIATE comes after bound(), so the wait for the write lock is limited by the deadline.
bool SqliteStore::inTransaction(const std::function<bool()> &work, StoreProblem *why) const {
    // Take the write lock at once, so the busy timeout covers waiting for it.
    if (!bound(why) || !exec(QStringLiteral("BEGIN IMMEDIATE"), why))
        return false;
    if (work() && exec(QStringLiteral("COMMIT"), why))
        return true;
    // The rollback runs on its own query and its result is ignored, so `why` keeps the first
    // failure, whether it came from the work or from COMMIT.
    QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

// When there is no schema table the version is 0, which covers a new, empty file; migrate then
// creates everything.
std::optional<int> SqliteStore::schemaVersion(StoreProblem *why) const {
    QSqlQuery q(db());
    if (!prepare(
            q,
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
            why))
        return std::nullopt;
    q.addBindValue(QStringLiteral("unit_records_schema"));
    if (!exec(q, why) || !q.next())
        return std::nullopt;
    if (q.value(0).toInt() == 0)
        return 0;
    QSqlQuery v(db());
    // max over an empty table gives NULL, which toInt turns into 0.
    if (!v.exec(QStringLiteral("SELECT max(version) FROM unit_records_schema")) || !v.next()) {
        fail(v.lastError(), why);
        return std::nullopt;
    }
    return v.value(0).toInt();
}

bool SqliteStore::prepare(const LocalStoreOptions &options, StoreProblem *why) {
    if (!bound(why))
        return false;
    const auto version = schemaVersion(why);
    if (!version)
        return false;
    if (*version > SchemaVersion) {
        setNewer(why, m_where, *version);
        return false;
    }
    // The write-ahead log lets the history be read while a record goes in. FULL: a record is on
    // the disk when its add returns, since its id is shown right after (NORMAL would leave the
    // last records to a power cut).
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), why) ||
        !exec(QStringLiteral("PRAGMA synchronous=FULL"), why))
        return false;
    // A value of 0 or less leaves SQLite's own page limit. Inserts past a set limit fail with
    // SQLITE_FULL, which fail() reports as DiskFull.
    if (options.maxPageCount > 0 &&
        !exec(QStringLiteral("PRAGMA max_page_count=%1").arg(options.maxPageCount), why))
        return false;
    // A file that is already current skips the write transaction entirely.
    if (*version == SchemaVersion)
        return true;
    return inTransaction(
        [&] {
            // The table is created and the version read again while the write lock is held, so the
            // migration starts from the file's state under the lock, not the state read before it.
            if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS unit_records_schema "
                                     "(version INTEGER NOT NULL)"),
                      why))
                return false;
            QSqlQuery v(db());
            if (!v.exec(QStringLiteral("SELECT max(version) FROM unit_records_schema"))) {
                fail(v.lastError(), why);
                return false;
            }
            // No row at all counts as version 0.
            const int from = v.next() ? v.value(0).toInt() : 0;
            return migrate(from, false, m_where, why,
                           [&](const QString &sql) { return exec(sql, why); });
        },
        why);
}

// The record and its waiting row go in within one transaction, so a new record is never stored
// without being marked as waiting.
bool SqliteStore::add(const UnitRecord &r, StoreProblem *why) {
    const bool ok = inTransaction(
        [&] {
            QSqlQuery q(db());
            if (!run(q, Statement{insertRecordSql(), insertRecordBinds(r)}, why))
                return false;
            // A record that was already here waits (or not) as it did.
            if (q.numRowsAffected() != 1)
                return true;
            QSqlQuery w(db());
            return run(w,
                       Statement{QStringLiteral("INSERT INTO unit_records_waiting (id, time_utc) "
                                                "VALUES (?, ?) ON CONFLICT (id) DO NOTHING"),
                                 {r.id, utcText(r.time)}},
                       why);
        },
        why);
    if (ok)
        setNone(why);
    return ok;
}

std::optional<std::vector<FoundRecord>> SqliteStore::page(const RecordFilter &f,
                                                          const std::optional<RecordKey> &after,
                                                          int count, StoreProblem *why,
                                                          RecordsOf which) {
    if (!bound(why))
        return std::nullopt;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // Forward-only, so rows are read one at a time as the query steps.
    if (!run(q, pageStatement(f, after, std::max(1, count), which, true), why))
        return std::nullopt;
    std::vector<FoundRecord> out;
    while (q.next()) {
        // The first row this version cannot read fails the whole page as Damaged, rather than
        // leaving that record out.
        auto r = storedRecord(q.value(0).toString().toUtf8(), m_where, why);
        if (!r)
            return std::nullopt;
        out.push_back(FoundRecord{std::move(*r), q.value(1).toBool()});
    }
    // This catches an error raised while stepping through rows, after the first ones had been
    // read.
    if (q.lastError().isValid()) {
        fail(q.lastError(), why);
        return std::nullopt;
    }
    setNone(why);
    return out;
}

std::optional<UnitRecord> SqliteStore::byId(const QString &id, StoreProblem *why) {
    if (!bound(why))
        return std::nullopt;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!run(q, Statement{QStringLiteral("SELECT record FROM unit_records WHERE id = ?"), {id}},
             why))
        return std::nullopt;
    // No row and no error means there is no such record: nullopt with `why` cleared, which the
    // finder shows as "none".
    if (!q.next()) {
        if (q.lastError().isValid())
            fail(q.lastError(), why);
        else
            setNone(why);
        return std::nullopt;
    }
    auto r = storedRecord(q.value(0).toString().toUtf8(), m_where, why);
    if (r)
        setNone(why);
    return r;
}

// Records come out oldest first by their waiting time; a limit of 0 or less returns every waiting
// record.
std::optional<std::vector<UnitRecord>> SqliteStore::waiting(int limit, StoreProblem *why) {
    if (!bound(why))
        return std::nullopt;
    QString sql = QStringLiteral("SELECT r.record FROM unit_records_waiting w JOIN unit_records r "
                                 "ON r.id = w.id ORDER BY w.time_utc, w.id");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!run(q, Statement{sql, {}}, why))
        return std::nullopt;
    std::vector<UnitRecord> out;
    while (q.next()) {
        auto r = storedRecord(q.value(0).toString().toUtf8(), m_where, why);
        if (!r)
            return std::nullopt;
        out.push_back(std::move(*r));
    }
    setNone(why);
    return out;
}

// An empty list succeeds without touching the file. For each id, one prepared delete is rebound;
// an id that is not waiting deletes nothing and still succeeds. Either all the deletes hold or
// none do.
bool SqliteStore::markSent(const std::vector<QString> &ids, StoreProblem *why) {
    if (ids.empty()) {
        setNone(why);
        return true;
    }
    const bool ok = inTransaction(
        [&] {
            QSqlQuery q(db());
            if (!prepare(q, QStringLiteral("DELETE FROM unit_records_waiting WHERE id = ?"), why))
                return false;
            for (const QString &id : ids) {
                q.bindValue(0, id);
                if (!exec(q, why))
                    return false;
            }
            return true;
        },
        why);
    if (ok)
        setNone(why);
    return ok;
}

std::optional<int> SqliteStore::waitingCount(StoreProblem *why) {
    if (!bound(why))
        return std::nullopt;
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM unit_records_waiting")) || !q.next()) {
        fail(q.lastError(), why);
        return std::nullopt;
    }
    setNone(why);
    return q.value(0).toInt();
}

// The UUID keeps every store's Qt connection name distinct, since adding a database under an
// existing name would replace that connection.
QString newConnectionName() {
    return QStringLiteral("qmx920-records-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// ---------------------------------------------------------------------------------------------
// The shared database, through libpq with a deadline on every wait.

class PostgresStore final : public RecordStore {
public:
    // Host "h" on port 5432 with database "d" gives a server of "h:5432" and a place of
    // "h:5432/d". openShared also builds one with no connection, only to map a failure.
    PostgresStore(std::unique_ptr<PgConnection> conn, const SharedStoreSettings &s)
        : m_conn(std::move(conn)), m_server(s.host + QLatin1Char(':') + QString::number(s.port)),
          m_where(m_server + QLatin1Char('/') + s.database), m_database(s.database),
          m_file(s.file) {}

    bool prepare(StoreProblem *why);

    void setDeadline(QDeadlineTimer deadline) override { m_deadline = deadline; }
    bool add(const UnitRecord &r, StoreProblem *why) override;
    std::optional<std::vector<FoundRecord>> page(const RecordFilter &f,
                                                 const std::optional<RecordKey> &after, int count,
                                                 StoreProblem *why, RecordsOf which) override;
    std::optional<UnitRecord> byId(const QString &id, StoreProblem *why) override;
    // Only the local file keeps records waiting for the shared database.
    std::optional<std::vector<UnitRecord>> waiting(int, StoreProblem *why) override {
        setNone(why);
        return std::vector<UnitRecord>{};
    }
    bool markSent(const std::vector<QString> &, StoreProblem *why) override {
        setNone(why);
        return true;
    }
    std::optional<int> waitingCount(StoreProblem *why) override {
        setNone(why);
        return 0;
    }

    void fail(const PgFailure &f, StoreProblem *why) const;

private:
    // With no deadline set, each call gets SharedWaitMs from the moment it starts. Each public
    // method computes this once into m_call, so all its statements share one bound.
    QDeadlineTimer callDeadline() const {
        return m_deadline.isForever() ? QDeadlineTimer(SharedWaitMs) : m_deadline;
    }
    // Every value becomes non-null UTF-8 text, so no NULL is ever bound from here.
    std::vector<PgValue> values(const QStringList &binds) const {
        std::vector<PgValue> out;
        out.reserve(std::size_t(binds.size()));
        for (const QString &b : binds)
            out.emplace_back(b.toUtf8());
        return out;
    }
    bool exec(const QString &sql, StoreProblem *why, const QStringList &binds = {},
              qint64 *changed = nullptr) {
        // m_last keeps the failure past this call; prepare reads its kind and SQLSTATE after a
        // migration fails.
        const auto n = m_conn->exec(sql, values(binds), m_call, &m_last);
        if (!n) {
            fail(m_last, why);
            return false;
        }
        if (changed)
            *changed = *n;
        return true;
    }
    // The JSON of every row the statement gives, as records.
    std::optional<std::vector<FoundRecord>> records(const Statement &s, StoreProblem *why);

    std::unique_ptr<PgConnection> m_conn;
    QString m_server; // host:port
    QString m_where;  // host:port/database
    QString m_database;
    QString m_file;
    QDeadlineTimer m_deadline = QDeadlineTimer::Forever;
    QDeadlineTimer m_call; // the bound of the call under way
    PgFailure m_last;      // why the last statement failed
};

void PostgresStore::fail(const PgFailure &f, StoreProblem *why) const {
    switch (f.kind) {
    // A failure to answer in time is reported as an unreachable server.
    case PgFailure::Kind::NoAnswer:
        setProblem(why, StoreFault::Unreachable, m_server);
        return;
    // Unusable connection options are a problem with the settings file, not with the server.
    case PgFailure::Kind::Settings:
        setSettingsProblem(why, m_file, SettingsFault::BadOptions, 0, f.message);
        return;
    case PgFailure::Kind::Lost:
    case PgFailure::Kind::Refused:
        break;
    }
    // The fallback depends on the kind: a Lost connection with no known code counts as
    // Unreachable, and an unknown refusal as QueryFailed. A refusal with 3D000, for example,
    // becomes NoDatabase.
    StoreFault fault = postgresFault(f.sqlState, f.message)
                           .value_or(f.kind == PgFailure::Kind::Lost ? StoreFault::Unreachable
                                                                     : StoreFault::QueryFailed);
    // The detail names what the fault is about: the server for Unreachable, the database name for
    // NoDatabase, and host:port/database otherwise.
    QString detail = m_where;
    if (fault == StoreFault::Unreachable)
        detail = m_server;
    else if (fault == StoreFault::NoDatabase)
        detail = m_database;
    setProblem(why, fault, detail, f.message);
}

bool PostgresStore::prepare(StoreProblem *why) {
    // One bound covers the whole preparation: the version check, the lock wait and every migration
    // step.
    m_call = callDeadline();
    PgFailure f;
    // A row's first value as a number, 0 for none; nullopt when the statement failed.
    const auto number = [&](const QString &sql) -> std::optional<int> {
        int n = 0;
        const auto take = [&n](const PgRow &row) {
            // A NULL first value, such as max over an empty table, reads as 0.
            n = row.at(0) ? row.at(0)->toInt() : 0;
            return true;
        };
        if (m_conn->exec(sql, {}, m_call, take, &f))
            return n;
        fail(f, why);
        return std::nullopt;
    };
    const QString versionSql = QStringLiteral("SELECT max(version) FROM unit_records_schema");
    // The table's existence is checked first, because selecting from a missing table would be
    // refused as an error.
    const auto tables =
        number(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema "
                              "= current_schema() AND table_name = 'unit_records_schema'"));
    if (!tables)
        return false;
    const auto version = *tables > 0 ? number(versionSql) : std::optional(0);
    if (!version)
        return false;
    const int from = *version;
    if (from > SchemaVersion) {
        setNewer(why, m_where, from);
        return false;
    }
    if (from == SchemaVersion)
        return true;
    // The rollback is skipped when the connection is gone, since any call on it would fail at
    // once.
    const auto rollBack = [this] {
        if (m_conn->usable())
            m_conn->exec(QStringLiteral("ROLLBACK"), {}, m_call, nullptr);
    };
    // Benches sharing a server may start together: one migrates, the others wait.
    if (!exec(QStringLiteral("BEGIN"), why))
        return false;
    const bool migrated = [&] {
        // The transaction's advisory lock is released at COMMIT or ROLLBACK. A second bench blocks
        // here until the first commits, then reads the version again below; migrate then finds no
        // steps to run and only rewrites the row.
        if (!exec(QStringLiteral("SELECT pg_advisory_xact_lock(920920)"), why) ||
            !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS unit_records_schema "
                                 "(version INTEGER NOT NULL)"),
                  why))
            return false;
        const auto now = number(versionSql);
        return now &&
               migrate(*now, true, m_where, why,
                       [&](const QString &sql) { return exec(sql, why); }) &&
               exec(QStringLiteral("COMMIT"), why);
    }();
    if (migrated)
        return true;
    rollBack();
    // A bench that may only read and add uses the tables as its owner left them.
    return from >= OldestUsableSchema && m_conn->usable() &&
           m_last.kind == PgFailure::Kind::Refused && m_last.sqlState == QLatin1String("42501");
}

// A record that is already there counts as added, because of ON CONFLICT DO NOTHING.
bool PostgresStore::add(const UnitRecord &r, StoreProblem *why) {
    m_call = callDeadline();
    if (!exec(insertRecordSql(), why, insertRecordBinds(r)))
        return false;
    setNone(why);
    return true;
}

std::optional<std::vector<FoundRecord>> PostgresStore::records(const Statement &s,
                                                               StoreProblem *why) {
    std::vector<FoundRecord> out;
    std::optional<StoreProblem> unreadable;
    PgFailure f;
    // The callback stops reading at the first NULL or unreadable JSON; PgConnection then reads and
    // drops the remaining rows.
    const bool ok = m_conn->exec(
        s.sql, values(s.binds), m_call,
        [&](const PgRow &row) {
            StoreProblem p;
            auto r = row.at(0) ? storedRecord(*row.at(0), m_where, &p) : std::nullopt;
            if (!r) {
                unreadable = p;
                return false;
            }
            // Rows from the shared database are never marked as waiting.
            out.push_back(FoundRecord{std::move(*r), false});
            return true;
        },
        &f);
    // A failure on the connection is reported ahead of an unreadable row.
    if (!ok) {
        fail(f, why);
        return std::nullopt;
    }
    if (unreadable) {
        if (why)
            *why = *unreadable;
        return std::nullopt;
    }
    setNone(why);
    return out;
}

std::optional<std::vector<FoundRecord>> PostgresStore::page(const RecordFilter &f,
                                                            const std::optional<RecordKey> &after,
                                                            int count, StoreProblem *why,
                                                            RecordsOf which) {
    // The shared database keeps no waiting records; the finder takes this machine's waiting
    // records from the local file and merges them itself.
    if (which == RecordsOf::Waiting) {
        setNone(why);
        return std::vector<FoundRecord>{};
    }
    m_call = callDeadline();
    return records(pageStatement(f, after, std::max(1, count), which, false), why);
}

std::optional<UnitRecord> PostgresStore::byId(const QString &id, StoreProblem *why) {
    m_call = callDeadline();
    auto found = records(
        Statement{QStringLiteral("SELECT record FROM unit_records WHERE id = ?"), {id}}, why);
    // When no row matches, records() has already cleared `why`, so the result is nullopt with no
    // problem.
    if (!found || found->empty())
        return std::nullopt;
    return std::move(found->front().record);
}

} // namespace

RecordKey RecordKey::of(const UnitRecord &r) {
    // The key uses the same utcText as the stored column, so the SQL row comparison and
    // shownBefore agree on order.
    return RecordKey{utcText(r.time), r.id};
}

bool RecordKey::shownBefore(const RecordKey &other) const {
    // Later times come first; for equal times the greater id comes first, mirroring ORDER BY time
    // DESC, id DESC. With the same time, "b" is shown before "a".
    return timeUtc != other.timeUtc ? timeUtc > other.timeUtc : id > other.id;
}

QString RecordStore::defaultLocalPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qmx920/records.sqlite");
}

std::unique_ptr<RecordStore> RecordStore::openLocal(const QString &path, StoreProblem *why) {
    return openLocal(path, LocalStoreOptions{}, why);
}

std::unique_ptr<RecordStore> RecordStore::openLocal(const QString &path,
                                                    const LocalStoreOptions &options,
                                                    StoreProblem *why, QDeadlineTimer deadline) {
    // An empty path means the default location.
    const QString file = path.isEmpty() ? defaultLocalPath() : path;
    if (!QSqlDatabase::isDriverAvailable(SqliteDriver)) {
        setProblem(why, StoreFault::NoDriver, SqliteDriver);
        return nullptr;
    }
    const QFileInfo info(file);
    // isSymLink also catches a dangling link, which exists() reports as absent. It then fails
    // isFile below rather than having a folder and a new file made for it.
    if (info.exists() || info.isSymLink()) {
        // A pipe, a device or a folder at the path is no place for records.
        if (!info.isFile()) {
            setProblem(why, StoreFault::CannotOpen, file);
            return nullptr;
        }
        // Only a file that says it is SQLite is opened: anything else is left exactly as it is.
        if (info.size() > 0) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                setProblem(why, StoreFault::CannotOpen, file, f.errorString());
                return nullptr;
            }
            // A file shorter than 16 bytes reads back fewer bytes than the header, so it is
            // refused as Damaged as well.
            if (const QByteArray header = sqliteHeader(); f.read(header.size()) != header) {
                setProblem(why, StoreFault::Damaged, file);
                return nullptr;
            }
        }
    } else if (!QDir().mkpath(info.absolutePath())) {
        setProblem(why, StoreFault::CannotOpen, info.absolutePath());
        return nullptr;
    }
    const QString connection = newConnectionName();
    {
        // The handle from addDatabase is dropped at the closing brace; from here on, the store
        // reaches the connection by its name.
        QSqlDatabase db = QSqlDatabase::addDatabase(SqliteDriver, connection);
        db.setDatabaseName(file);
    }
    // The store is made before the file is opened, so every failure return below destroys it and,
    // with it, removes the Qt connection.
    auto store = std::make_unique<SqliteStore>(connection, file, options.busyTimeoutMs);
    store->setDeadline(deadline);
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.open()) {
        store->fail(db.lastError(), why);
        // An open failure that fail() does not recognise is reported as CannotOpen rather than as
        // a query failure.
        if (why && why->fault == StoreFault::QueryFailed)
            why->fault = StoreFault::CannotOpen;
        return nullptr;
    }
    if (!store->prepare(options, why))
        return nullptr;
    // Opening used the caller's deadline; later calls use the busy timeout until setDeadline is
    // called again.
    store->setDeadline(QDeadlineTimer::Forever);
    setNone(why);
    return store;
}

std::unique_ptr<RecordStore> RecordStore::openShared(const SharedStoreSettings &s,
                                                     StoreProblem *why, QDeadlineTimer deadline,
                                                     const std::atomic<bool> *stop) {
    // The password lives in libpq's own places; one in the options would be kept in the clear.
    if (namesPassword(s.options)) {
        setSettingsProblem(why, s.file, SettingsFault::Password, 0);
        return nullptr;
    }
    if (deadline.isForever())
        deadline = QDeadlineTimer(SharedWaitMs);
    PgFailure f;
    auto conn =
        PgConnection::connect({s.host, s.port, s.database, s.user, s.options}, deadline, &f, stop);
    if (!conn) {
        // A store with no connection serves only to reuse fail()'s mapping, which never touches
        // the connection.
        PostgresStore(nullptr, s).fail(f, why);
        return nullptr;
    }
    auto store = std::make_unique<PostgresStore>(std::move(conn), s);
    store->setDeadline(deadline);
    if (!store->prepare(why))
        return nullptr;
    store->setDeadline(QDeadlineTimer::Forever);
    setNone(why);
    return store;
}

std::optional<SharedStoreSettings>
parseSharedStoreSettings(const QByteArray &text, const QString &file, StoreProblem *why) {
    const auto bad = [&](SettingsFault fault, int line,
                         const QString &key) -> std::optional<SharedStoreSettings> {
        setSettingsProblem(why, file, fault, line, key);
        return std::nullopt;
    };
    SharedStoreSettings s;
    s.file = file;
    QStringList seen;
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        // Line numbers start at 1 and count blank and comment lines too, so they match the file as
        // it is seen.
        const int lineNo = n + 1;
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (line.compare(QLatin1String("[postgresql]"), Qt::CaseInsensitive) != 0)
                return bad(SettingsFault::BadLine, lineNo, line);
            continue;
        }
        // The split is at the first '=', so a value may contain more of them: "options =
        // sslmode=require" gives the key "options" and the value "sslmode=require".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return bad(SettingsFault::BadLine, lineNo, QString());
        // Keys are lowercased, so "Host" and "host" are the same key, and repeating one in a
        // different case is still refused as a repeat.
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // A password line is refused whole: its value is never repeated anywhere.
        if (key == QLatin1String("password"))
            return bad(SettingsFault::Password, lineNo, key);
        if (seen.contains(key))
            return bad(SettingsFault::Repeated, lineNo, key);
        seen << key;
        if (key == QLatin1String("host")) {
            s.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return bad(SettingsFault::BadValue, lineNo, key);
            s.port = port;
        } else if (key == QLatin1String("database")) {
            s.database = value;
        } else if (key == QLatin1String("user")) {
            s.user = value;
        } else if (key == QLatin1String("options")) {
            if (namesPassword(value))
                return bad(SettingsFault::Password, lineNo, QStringLiteral("password"));
            s.options = value;
        } else {
            // An unknown key fails the whole file rather than being skipped.
            return bad(SettingsFault::BadLine, lineNo, key);
        }
    }
    // The port keeps its default of 5432 and the user may stay empty, but the host and the
    // database must be given.
    if (s.host.isEmpty())
        return bad(SettingsFault::Missing, 0, QStringLiteral("host"));
    if (s.database.isEmpty())
        return bad(SettingsFault::Missing, 0, QStringLiteral("database"));
    setNone(why);
    return s;
}

std::optional<SharedStoreSettings> loadSharedStoreSettings(StoreProblem *why) {
    constexpr qint64 MaxSettingsBytes = qint64(64) * 1024;
    const QString userFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/qmx920/records.ini");
    const QString machineFile = QStringLiteral("/etc/qmx920/records.ini");
    // The user's file is tried before the machine's. The first one present decides the result,
    // even when it is bad: there is no fallback to the machine file.
    for (const QString &file : {userFile, machineFile}) {
        const QFileInfo info(file);
        // A dangling link counts as present, so it is reported as NotAFile rather than skipped.
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!info.isFile() || info.size() > MaxSettingsBytes) {
            setSettingsProblem(why, file, SettingsFault::NotAFile, 0);
            return std::nullopt;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            setSettingsProblem(why, file, SettingsFault::Unreadable, 0, f.errorString());
            return std::nullopt;
        }
        return parseSharedStoreSettings(f.read(MaxSettingsBytes + 1), file, why);
    }
    // Neither file is present: nullopt with `why` cleared, which the finder takes to mean no
    // shared database is set up.
    setNone(why);
    return std::nullopt;
}

} // namespace qmx
