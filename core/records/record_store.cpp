#include "record_store.h"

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

enum class Engine { Sqlite, Postgres };

constexpr QLatin1StringView SqliteDriver("QSQLITE");
constexpr QLatin1StringView PostgresDriver("QPSQL");

// What every SQLite file starts with; anything else is not ours to open, let alone to write.
QByteArray sqliteHeader() { return QByteArray("SQLite format 3\0", 16); }

// libpq gives up on a server that does not answer after this many seconds, and on a connection
// whose data goes unacknowledged after these milliseconds (so a server gone mid-query cannot
// hold the recorder's thread, nor the program's end, for long).
constexpr int ConnectTimeoutSeconds = 3;
constexpr int UnacknowledgedTimeoutMs = 10000;

// The SQLite result codes the store tells apart (primary codes: Qt does not ask for extended).
constexpr int SqlitePermission = 3, SqliteBusy = 5, SqliteLocked = 6, SqliteReadOnly = 8,
              SqliteCorrupt = 11, SqliteFull = 13, SqliteCantOpen = 14, SqliteNotADatabase = 26;

// The schema, step by step from an empty database: step k brings version k-1 to version k.
// %TIME% and %JSON% are the column types that differ between the engines. The indexes end in
// the id so that "newest first" (time, then id) is read off them without sorting.
const std::vector<std::vector<const char *>> &migrationSteps() {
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
    };
    return steps;
}
static_assert(RecordStore::SchemaVersion == 1, "a new version needs its migration step");

// UTC to the millisecond in a fixed width, so that on SQLite the text's order is the time's.
QString utcText(const QDateTime &t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

void setProblem(StoreProblem *why, StoreFault fault, const QString &detail,
                const QString &reason = {}) {
    if (why)
        *why = StoreProblem{fault, detail, reason, 0, 0};
}

void setNone(StoreProblem *why) {
    if (why)
        *why = StoreProblem{};
}

// libpq's words when it could not connect, or a server's SQLSTATE, as the fault they mean.
std::optional<StoreFault> postgresFault(const QString &sqlState, const QString &text) {
    if (sqlState == QLatin1String("28P01") || sqlState == QLatin1String("28000"))
        return StoreFault::LoginRefused;
    if (sqlState == QLatin1String("3D000"))
        return StoreFault::NoDatabase;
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
    return std::nullopt;
}

class SqlRecordStore final : public RecordStore {
public:
    SqlRecordStore(Engine engine, QString connection, QString where, QString database,
                   QString server)
        : m_engine(engine), m_connection(std::move(connection)), m_where(std::move(where)),
          m_database(std::move(database)), m_server(std::move(server)) {}

    ~SqlRecordStore() override {
        db().close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // The schema checked and brought up to date; a newer one is left exactly as it is.
    bool prepare(const LocalStoreOptions &options, StoreProblem *why);

    bool add(const UnitRecord &r, StoreProblem *why) override;
    std::optional<std::vector<UnitRecord>> find(const RecordFilter &f, StoreProblem *why) override;
    std::optional<UnitRecord> byId(const QString &id, StoreProblem *why) override;
    std::optional<std::vector<UnitRecord>> waiting(int limit, StoreProblem *why) override;
    bool markSent(const std::vector<QString> &ids, StoreProblem *why) override;
    std::optional<int> waitingCount(StoreProblem *why) override;

    void fail(const QSqlError &e, StoreProblem *why) const;

private:
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    bool keepsWaiting() const { return m_engine == Engine::Sqlite; }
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
    // Runs `work` in one transaction: all of it or none.
    bool inTransaction(const std::function<bool()> &work, StoreProblem *why) const;
    std::optional<int> schemaVersion(StoreProblem *why) const;
    std::optional<std::vector<UnitRecord>> records(QSqlQuery &q, StoreProblem *why) const;

    Engine m_engine;
    QString m_connection;
    QString m_where;    // the file, or host:port/database, for problems
    QString m_database; // the shared database's name
    QString m_server;   // host:port
};

void SqlRecordStore::fail(const QSqlError &e, StoreProblem *why) const {
    if (!why)
        return;
    const QString reason = e.databaseText().isEmpty() ? e.text() : e.databaseText().trimmed();
    StoreFault fault = StoreFault::QueryFailed;
    QString detail = m_where;
    if (m_engine == Engine::Sqlite) {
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
        default:
            break;
        }
    } else if (const auto f = postgresFault(e.nativeErrorCode(), reason)) {
        fault = *f;
        if (fault == StoreFault::Unreachable)
            detail = m_server;
        else if (fault == StoreFault::NoDatabase)
            detail = m_database;
    }
    setProblem(why, fault, detail, reason);
}

bool SqlRecordStore::inTransaction(const std::function<bool()> &work, StoreProblem *why) const {
    // SQLite: take the write lock at once, so the busy timeout covers waiting for it.
    if (!exec(m_engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                         : QStringLiteral("BEGIN"),
              why))
        return false;
    if (work() && exec(QStringLiteral("COMMIT"), why))
        return true;
    QSqlQuery(db()).exec(QStringLiteral("ROLLBACK"));
    return false;
}

std::optional<int> SqlRecordStore::schemaVersion(StoreProblem *why) const {
    QSqlQuery q(db());
    const QString sql =
        m_engine == Engine::Sqlite
            ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?")
            : QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                             "table_schema = current_schema() AND table_name = ?");
    if (!prepare(q, sql, why))
        return std::nullopt;
    q.addBindValue(QStringLiteral("unit_records_schema"));
    if (!exec(q, why) || !q.next())
        return std::nullopt;
    if (q.value(0).toInt() == 0)
        return 0;
    QSqlQuery v(db());
    if (!v.exec(QStringLiteral("SELECT max(version) FROM unit_records_schema")) || !v.next()) {
        fail(v.lastError(), why);
        return std::nullopt;
    }
    return v.value(0).toInt();
}

bool SqlRecordStore::prepare(const LocalStoreOptions &options, StoreProblem *why) {
    const auto version = schemaVersion(why);
    if (!version)
        return false;
    if (*version > SchemaVersion) {
        if (why)
            *why = StoreProblem{StoreFault::NewerSchema, m_where, {}, *version, 0};
        return false;
    }
    if (m_engine == Engine::Sqlite) {
        // The write-ahead log lets the history be read while a record goes in; NORMAL is safe
        // with it and does not wait for the disk on every record.
        if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"), why) ||
            !exec(QStringLiteral("PRAGMA synchronous=NORMAL"), why))
            return false;
        if (options.maxPageCount > 0 &&
            !exec(QStringLiteral("PRAGMA max_page_count=%1").arg(options.maxPageCount), why))
            return false;
    }
    if (*version == SchemaVersion)
        return true;
    return inTransaction(
        [&] {
            // Benches sharing a server may start together: one migrates, the others wait.
            if (m_engine == Engine::Postgres &&
                !exec(QStringLiteral("SELECT pg_advisory_xact_lock(920920)"), why))
                return false;
            if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS unit_records_schema "
                                     "(version INTEGER NOT NULL)"),
                      why))
                return false;
            QSqlQuery v(db());
            if (!v.exec(QStringLiteral("SELECT max(version) FROM unit_records_schema"))) {
                fail(v.lastError(), why);
                return false;
            }
            const int from = v.next() ? v.value(0).toInt() : 0;
            if (from > SchemaVersion) {
                if (why)
                    *why = StoreProblem{StoreFault::NewerSchema, m_where, {}, from, 0};
                return false;
            }
            const auto &steps = migrationSteps();
            for (int step = from; step < SchemaVersion; ++step) {
                for (const char *statement : steps[std::size_t(step)]) {
                    QString sql = QString::fromLatin1(statement);
                    const bool pg = m_engine == Engine::Postgres;
                    sql.replace(QLatin1String("%TIME%"),
                                pg ? QLatin1String("TIMESTAMPTZ") : QLatin1String("TEXT"));
                    sql.replace(QLatin1String("%JSON%"),
                                pg ? QLatin1String("JSONB") : QLatin1String("TEXT"));
                    if (!exec(sql, why))
                        return false;
                }
            }
            return exec(QStringLiteral("DELETE FROM unit_records_schema"), why) &&
                   exec(QStringLiteral("INSERT INTO unit_records_schema (version) VALUES (%1)")
                            .arg(SchemaVersion),
                        why);
        },
        why);
}

bool SqlRecordStore::add(const UnitRecord &r, StoreProblem *why) {
    const QString json =
        QString::fromUtf8(QJsonDocument(recordToJson(r)).toJson(QJsonDocument::Compact));
    const bool ok = inTransaction(
        [&] {
            QSqlQuery q(db());
            if (!prepare(q,
                         QStringLiteral("INSERT INTO unit_records (id, time_utc, utc_offset, "
                                        "host, os_user, program, program_version, port, "
                                        "port_location, serial, kind, result, record) VALUES "
                                        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                        "ON CONFLICT (id) DO NOTHING"),
                         why))
                return false;
            // A null QString would go in as NULL; the columns hold an empty text instead.
            const auto text = [](const QString &t) { return QVariant(t.isNull() ? u""_s : t); };
            for (const QVariant &v :
                 {text(r.id), QVariant(utcText(r.time)), QVariant(r.time.offsetFromUtc()),
                  text(r.origin.host), text(r.origin.user), text(r.origin.program),
                  text(r.origin.programVersion), text(r.port), text(r.portLocation), text(r.serial),
                  QVariant(recordKindName(r.kind)), QVariant(recordResultName(r.result)),
                  QVariant(json)})
                q.addBindValue(v);
            if (!exec(q, why))
                return false;
            // A record that was already here waits (or not) as it did.
            if (!keepsWaiting() || q.numRowsAffected() != 1)
                return true;
            QSqlQuery w(db());
            if (!prepare(w,
                         QStringLiteral("INSERT INTO unit_records_waiting (id, time_utc) "
                                        "VALUES (?, ?) ON CONFLICT (id) DO NOTHING"),
                         why))
                return false;
            w.addBindValue(r.id);
            w.addBindValue(utcText(r.time));
            return exec(w, why);
        },
        why);
    if (ok)
        setNone(why);
    return ok;
}

std::optional<std::vector<UnitRecord>> SqlRecordStore::records(QSqlQuery &q,
                                                               StoreProblem *why) const {
    q.setForwardOnly(true);
    if (!exec(q, why))
        return std::nullopt;
    std::vector<UnitRecord> out;
    while (q.next()) {
        QString badKey;
        const QJsonDocument doc = QJsonDocument::fromJson(q.value(0).toString().toUtf8());
        auto r = recordFromJson(doc.object(), &badKey);
        if (!r) {
            // A row this version cannot read: said, not skipped, so no record silently vanishes.
            setProblem(why, StoreFault::Damaged, m_where,
                       badKey.isEmpty() ? QStringLiteral("record") : badKey);
            return std::nullopt;
        }
        out.push_back(std::move(*r));
    }
    setNone(why);
    return out;
}

std::optional<std::vector<UnitRecord>> SqlRecordStore::find(const RecordFilter &f,
                                                            StoreProblem *why) {
    QStringList where;
    QVariantList binds;
    const auto filter = [&](const char *condition, const QVariant &value) {
        where << QLatin1String(condition);
        binds << value;
    };
    if (!f.serial.isEmpty())
        filter("serial = ?", f.serial);
    if (!f.port.isEmpty())
        filter("port = ?", f.port);
    if (f.since)
        filter("time_utc >= ?", utcText(*f.since));
    if (f.until)
        filter("time_utc <= ?", utcText(*f.until));
    if (f.result)
        filter("result = ?", recordResultName(*f.result));
    if (f.kind)
        filter("kind = ?", recordKindName(*f.kind));
    QString sql = QStringLiteral("SELECT record FROM unit_records");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY time_utc DESC, id DESC");
    if (f.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(f.limit);
    QSqlQuery q(db());
    if (!prepare(q, sql, why))
        return std::nullopt;
    for (const QVariant &v : binds)
        q.addBindValue(v);
    return records(q, why);
}

std::optional<UnitRecord> SqlRecordStore::byId(const QString &id, StoreProblem *why) {
    QSqlQuery q(db());
    if (!prepare(q, QStringLiteral("SELECT record FROM unit_records WHERE id = ?"), why))
        return std::nullopt;
    q.addBindValue(id);
    auto found = records(q, why);
    if (!found || found->empty())
        return std::nullopt;
    return std::move(found->front());
}

std::optional<std::vector<UnitRecord>> SqlRecordStore::waiting(int limit, StoreProblem *why) {
    if (!keepsWaiting()) {
        setNone(why);
        return std::vector<UnitRecord>{};
    }
    QString sql = QStringLiteral("SELECT r.record FROM unit_records_waiting w JOIN unit_records r "
                                 "ON r.id = w.id ORDER BY w.time_utc, w.id");
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    QSqlQuery q(db());
    if (!prepare(q, sql, why))
        return std::nullopt;
    return records(q, why);
}

bool SqlRecordStore::markSent(const std::vector<QString> &ids, StoreProblem *why) {
    if (!keepsWaiting() || ids.empty()) {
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

std::optional<int> SqlRecordStore::waitingCount(StoreProblem *why) {
    if (!keepsWaiting()) {
        setNone(why);
        return 0;
    }
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("SELECT count(*) FROM unit_records_waiting")) || !q.next()) {
        fail(q.lastError(), why);
        return std::nullopt;
    }
    setNone(why);
    return q.value(0).toInt();
}

QString newConnectionName() {
    return QStringLiteral("qmx920-records-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A key=value list (spaces or semicolons between) that names a password.
bool namesPassword(const QString &options) {
    static const QRegularExpression password(QStringLiteral("(^|[\\s;])password\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    return password.match(options).hasMatch();
}

} // namespace

QString RecordStore::defaultLocalPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/qmx920/records.sqlite");
}

std::unique_ptr<RecordStore> RecordStore::openLocal(const QString &path, StoreProblem *why) {
    return openLocal(path, LocalStoreOptions{}, why);
}

std::unique_ptr<RecordStore>
RecordStore::openLocal(const QString &path, const LocalStoreOptions &options, StoreProblem *why) {
    const QString file = path.isEmpty() ? defaultLocalPath() : path;
    if (!QSqlDatabase::isDriverAvailable(SqliteDriver)) {
        setProblem(why, StoreFault::NoDriver, SqliteDriver);
        return nullptr;
    }
    const QFileInfo info(file);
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
        QSqlDatabase db = QSqlDatabase::addDatabase(SqliteDriver, connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs));
    }
    auto store =
        std::make_unique<SqlRecordStore>(Engine::Sqlite, connection, file, QString(), QString());
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.open()) {
        store->fail(db.lastError(), why);
        if (why && why->fault == StoreFault::QueryFailed)
            why->fault = StoreFault::CannotOpen;
        return nullptr;
    }
    if (!store->prepare(options, why))
        return nullptr;
    setNone(why);
    return store;
}

std::unique_ptr<RecordStore> RecordStore::openShared(const SharedStoreSettings &s,
                                                     StoreProblem *why) {
    if (!QSqlDatabase::isDriverAvailable(PostgresDriver)) {
        setProblem(why, StoreFault::NoDriver, PostgresDriver);
        return nullptr;
    }
    // The password lives in libpq's own places; one in the options would be kept in the clear.
    if (namesPassword(s.options)) {
        if (why)
            *why = StoreProblem{StoreFault::BadSettings, s.file, QStringLiteral("password"), 0, 0};
        return nullptr;
    }
    const QString server = s.host + QLatin1Char(':') + QString::number(s.port);
    const QString connection = newConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(PostgresDriver, connection);
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setDatabaseName(s.database);
        db.setUserName(s.user);
        QString options = QStringLiteral("connect_timeout=%1 tcp_user_timeout=%2")
                              .arg(ConnectTimeoutSeconds)
                              .arg(UnacknowledgedTimeoutMs);
        if (!s.options.trimmed().isEmpty())
            options += QLatin1Char(' ') + s.options.trimmed();
        db.setConnectOptions(options);
    }
    auto store = std::make_unique<SqlRecordStore>(
        Engine::Postgres, connection, server + QLatin1Char('/') + s.database, s.database, server);
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.open()) {
        store->fail(db.lastError(), why);
        return nullptr;
    }
    if (!store->prepare(LocalStoreOptions{}, why))
        return nullptr;
    setNone(why);
    return store;
}

std::optional<SharedStoreSettings>
parseSharedStoreSettings(const QByteArray &text, const QString &file, StoreProblem *why) {
    const auto bad = [&](int line, const QString &key) -> std::optional<SharedStoreSettings> {
        if (why)
            *why = StoreProblem{StoreFault::BadSettings, file, key, 0, line};
        return std::nullopt;
    };
    SharedStoreSettings s;
    s.file = file;
    QStringList seen;
    const QList<QByteArray> lines = text.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        const QString line = QString::fromUtf8(lines[n]).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (line.compare(QLatin1String("[postgresql]"), Qt::CaseInsensitive) != 0)
                return bad(lineNo, line);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return bad(lineNo, QString());
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // A password line is refused whole: its value is never repeated anywhere.
        if (key == QLatin1String("password"))
            return bad(lineNo, key);
        if (seen.contains(key))
            return bad(lineNo, key);
        seen << key;
        if (key == QLatin1String("host")) {
            s.host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return bad(lineNo, key);
            s.port = port;
        } else if (key == QLatin1String("database")) {
            s.database = value;
        } else if (key == QLatin1String("user")) {
            s.user = value;
        } else if (key == QLatin1String("options")) {
            if (namesPassword(value))
                return bad(lineNo, QStringLiteral("password"));
            s.options = value;
        } else {
            return bad(lineNo, key);
        }
    }
    if (s.host.isEmpty())
        return bad(0, QStringLiteral("host"));
    if (s.database.isEmpty())
        return bad(0, QStringLiteral("database"));
    setNone(why);
    return s;
}

std::optional<SharedStoreSettings> loadSharedStoreSettings(StoreProblem *why) {
    constexpr qint64 MaxSettingsBytes = qint64(64) * 1024;
    const QString userFile =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/qmx920/records.ini");
    const QString machineFile = QStringLiteral("/etc/qmx920/records.ini");
    for (const QString &file : {userFile, machineFile}) {
        const QFileInfo info(file);
        if (!info.exists() && !info.isSymLink())
            continue;
        if (!info.isFile() || info.size() > MaxSettingsBytes) {
            if (why)
                *why = StoreProblem{StoreFault::BadSettings, file, {}, 0, 0};
            return std::nullopt;
        }
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            if (why)
                *why = StoreProblem{StoreFault::BadSettings, file, f.errorString(), 0, 0};
            return std::nullopt;
        }
        return parseSharedStoreSettings(f.read(MaxSettingsBytes + 1), file, why);
    }
    setNone(why);
    return std::nullopt;
}

} // namespace qmx
