// The unit records' costs. `--write-cost`: what recording adds to a write, i.e. the time
// Recorder::record() holds the caller's thread, and the time one add to the local SQLite file
// takes on the recorder's thread. `--history`: `history --serial` over a store of a million
// records, on SQLite and on a PostgreSQL server of the bench's own: the store's find() and, when
// the command line has it, `qmx920-cli history --serial S --json` as a whole process.
// Prints Markdown table rows.

#include "pg_sample_record.h"
#include "pg_server.h"
#include "record_store.h"
#include "recorder.h"
#include "unit_record.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace qmx;

namespace {

struct Spread {
    double medianMs = 0, p99Ms = 0, worstMs = 0;
};

Spread spreadOf(std::vector<qint64> ns) {
    std::sort(ns.begin(), ns.end());
    if (ns.empty())
        return {};
    const auto at = [&](double q) { return double(ns[size_t(q * double(ns.size() - 1))]) / 1e6; };
    return {at(0.5), at(0.99), double(ns.back()) / 1e6};
}

enum class JudgedOn { Median, P99, Worst, Nothing };

// A shared machine's other work can stall any single call for a time slice or more, so the
// wall-clock rows are judged on the 99th percentile; CPU time on the worst. A row off the write's
// path is shown without a goal.
void printRow(const QString &what, int n, const Spread &s, double goalMs, JudgedOn on) {
    if (on == JudgedOn::Nothing) {
        std::printf("| %s | %d | %.3f ms | %.3f ms | %.3f ms | — | |\n", qPrintable(what), n,
                    s.medianMs, s.p99Ms, s.worstMs);
        std::fflush(stdout);
        return;
    }
    const double judged = on == JudgedOn::Worst ? s.worstMs
                          : on == JudgedOn::P99 ? s.p99Ms
                                                : s.medianMs;
    const char *onName = on == JudgedOn::Worst ? "worst" : on == JudgedOn::P99 ? "99th" : "median";
    std::printf("| %s | %d | %.3f ms | %.3f ms | %.3f ms | ≤ %g ms (%s) | %s |\n", qPrintable(what),
                n, s.medianMs, s.p99Ms, s.worstMs, goalMs, onName,
                judged <= goalMs ? "met" : "NOT met");
    std::fflush(stdout);
}

// The CPU time the calling thread has used: what a call costs, without the time the thread
// waited for a core on a loaded machine.
qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString serialOf(int unit) {
    return QStringLiteral("SN-%1").arg(unit, 7, 10, QLatin1Char('0'));
}

int writeCost(int count, const QString &folder) {
    std::vector<UnitRecord> records;
    for (int i = 0; i < count; ++i)
        records.push_back(sampleWrite(serialOf(i), i));

    // On the caller's thread: record() only hands the record over.
    {
        Recorder::Options o;
        o.localPath = folder + QStringLiteral("/recorder.sqlite");
        Recorder recorder(o);
        std::vector<qint64> ns, cpuNs;
        QElapsedTimer t;
        for (const UnitRecord &r : records) {
            const qint64 cpuBefore = threadCpuNs();
            t.start();
            recorder.record(r);
            ns.push_back(t.nsecsElapsed());
            cpuNs.push_back(threadCpuNs() - cpuBefore);
            // A write takes far longer than this; let the recorder's thread keep up as it would.
            QCoreApplication::processEvents();
        }
        if (!recorder.flush(600000)) {
            std::fprintf(stderr, "the recorder did not finish its records\n");
            return 1;
        }
        printRow(QStringLiteral("`Recorder::record()` on the caller's thread, wall clock"), count,
                 spreadOf(ns), 5, JudgedOn::P99);
        printRow(QStringLiteral("`Recorder::record()` on the caller's thread, its CPU time"), count,
                 spreadOf(cpuNs), 5, JudgedOn::Worst);
    }
    // On the recorder's thread: one add to the local file, each its own transaction.
    StoreProblem why;
    const auto store = RecordStore::openLocal(folder + QStringLiteral("/direct.sqlite"), &why);
    if (!store) {
        std::fprintf(stderr, "local store: %s %s\n", qPrintable(why.detail),
                     qPrintable(why.reason));
        return 1;
    }
    std::vector<qint64> ns;
    QElapsedTimer t;
    for (const UnitRecord &r : records) {
        t.start();
        if (!store->add(r, &why)) {
            std::fprintf(stderr, "add: %s %s\n", qPrintable(why.detail), qPrintable(why.reason));
            return 1;
        }
        ns.push_back(t.nsecsElapsed());
    }
    printRow(QStringLiteral("`RecordStore::add()` to the local SQLite file (recorder's thread)"),
             count, spreadOf(ns), 0, JudgedOn::Nothing);
    return 0;
}

constexpr int Seeds = 1000;   // records added through the store, each a different unit
constexpr int Units = 100000; // the serials the copies spread over: ten records a unit

// The store filled to `count` records: Seeds through the store itself (so the rows are exactly
// what it writes), then copies of them made by the database in one statement, each with its own
// id and serial in the columns and in the record. The ids are UUID-shaped from the seed's row and
// the copy's number, so the database needs no random function.
bool fill(RecordStore &store, QSqlDatabase db, bool postgres, int count) {
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    StoreProblem why;
    for (int i = 0; i < Seeds; ++i) {
        UnitRecord r = sampleWrite(serialOf(i), i);
        r.time = start.addSecs(qint64(i) * 365 * 24 * 36); // spread over the year
        if (!store.add(r, &why)) {
            std::fprintf(stderr, "add: %s %s\n", qPrintable(why.detail), qPrintable(why.reason));
            return false;
        }
    }
    const int copies = (count + Seeds - 1) / Seeds - 1;
    const QString sql =
        postgres
            ? QStringLiteral(
                  "INSERT INTO unit_records (id, time_utc, utc_offset, host, os_user, program, "
                  "program_version, port, port_location, serial, kind, result, record) "
                  "SELECT c.id, t.time_utc, t.utc_offset, t.host, t.os_user, t.program, "
                  "t.program_version, t.port, t.port_location, c.serial, t.kind, t.result, "
                  "jsonb_set(jsonb_set(t.record, '{id}', to_jsonb(c.id)), '{serial}', "
                  "to_jsonb(c.serial)) "
                  "FROM unit_records t CROSS JOIN generate_series(1, COPIES) g, LATERAL (SELECT "
                  "lpad(to_hex(substr(t.serial, 4)::int), 8, '0') || '-0000-4000-8000-' || "
                  "lpad(to_hex(g), 12, '0') AS id, 'SN-' || lpad(((g * SEEDS + substr(t.serial, "
                  "4)::int) % UNITS)::text, 7, '0') AS serial) c")
            : QStringLiteral(
                  "WITH RECURSIVE g(n) AS (SELECT 1 WHERE COPIES > 0 UNION ALL SELECT n + 1 FROM g "
                  "WHERE n < COPIES), "
                  "c AS (SELECT t.*, printf('%08x-0000-4000-8000-%012x', "
                  "CAST(substr(t.serial, 4) AS INTEGER), g.n) AS new_id, printf('SN-%07d', "
                  "(g.n * SEEDS + CAST(substr(t.serial, 4) AS INTEGER)) % UNITS) AS new_serial "
                  "FROM unit_records t, g) "
                  "INSERT INTO unit_records (id, time_utc, utc_offset, host, os_user, program, "
                  "program_version, port, port_location, serial, kind, result, record) "
                  "SELECT new_id, time_utc, utc_offset, host, os_user, program, program_version, "
                  "port, port_location, new_serial, kind, result, "
                  "json_set(record, '$.id', new_id, '$.serial', new_serial) FROM c");
    QSqlQuery q(db);
    // Numbers put in by name: the SQL's own printf formats hold '%'. The copies are made of the
    // seeds only: the statement reads what it has not yet written.
    QString statement = sql;
    statement.replace(QLatin1String("COPIES"), QString::number(copies))
        .replace(QLatin1String("SEEDS"), QString::number(Seeds))
        .replace(QLatin1String("UNITS"), QString::number(Units));
    if (!q.exec(statement)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    if (!q.exec(postgres ? QStringLiteral("ANALYZE unit_records") : QStringLiteral("ANALYZE"))) {
        std::fprintf(stderr, "analyze: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    if (q.exec(postgres ? QStringLiteral("SHOW server_version")
                        : QStringLiteral("SELECT sqlite_version()")) &&
        q.next())
        std::fprintf(stderr, "%s %s.\n", postgres ? "PostgreSQL" : "SQLite",
                     qPrintable(q.value(0).toString()));
    return true;
}

// Serials spread over the units, the same for every engine.
std::vector<QString> serialsToLookUp(int queries) {
    std::vector<QString> serials;
    for (int i = 0; i < queries; ++i)
        serials.push_back(serialOf(int((qint64(i) * 7919 + 13) % Units)));
    return serials;
}

bool timeFind(RecordStore &store, const QString &engine, int count, int queries) {
    std::vector<qint64> ns;
    std::size_t rows = 0;
    QElapsedTimer t;
    for (const QString &serial : serialsToLookUp(queries)) {
        RecordFilter f;
        f.serial = serial;
        StoreProblem why;
        t.start();
        const auto found = store.page(f, std::nullopt, 100000, &why);
        ns.push_back(t.nsecsElapsed());
        if (!found) {
            std::fprintf(stderr, "find: %s %s\n", qPrintable(why.detail), qPrintable(why.reason));
            return false;
        }
        rows += found->size();
    }
    printRow(QStringLiteral("`find()` by serial on %1 (%2 records a serial on average)")
                 .arg(engine)
                 .arg(double(rows) / double(queries), 0, 'f', 1),
             count, spreadOf(ns), 100, JudgedOn::P99);
    return true;
}

// The command as a whole process, start-up included, when this build's command line has it.
void timeCommand(const QString &cli, const QString &engine, int count, int queries,
                 const QProcessEnvironment &env) {
    if (cli.isEmpty())
        return;
    // The command's list of commands says whether it has `history` (an unknown command's
    // refusal would be timed as an answer otherwise).
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(cli, {QStringLiteral("--help")});
    probe.waitForFinished(60000);
    if (!QString::fromLocal8Bit(probe.readAllStandardOutput()).contains(QLatin1String("history"))) {
        std::fprintf(stderr,
                     "`qmx920-cli history` on %s not measured: this build's qmx920-cli has no "
                     "history command yet.\n",
                     qPrintable(engine));
        return;
    }
    std::vector<qint64> ns;
    QElapsedTimer t;
    for (const QString &serial : serialsToLookUp(queries)) {
        QProcess p;
        p.setProcessEnvironment(env);
        t.start();
        p.start(cli, {QStringLiteral("history"), QStringLiteral("--serial"), serial,
                      QStringLiteral("--json")});
        p.waitForFinished(120000);
        ns.push_back(t.nsecsElapsed());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "`qmx920-cli history --serial %s` on %s failed: %s\n",
                         qPrintable(serial), qPrintable(engine),
                         qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
            return;
        }
    }
    printRow(QStringLiteral("`qmx920-cli history --serial S --json` on %1, the whole process")
                 .arg(engine),
             count, spreadOf(ns), 100, JudgedOn::P99);
}

QSqlDatabase ownConnection(const QString &name, const QString &driver) {
    return QSqlDatabase::addDatabase(driver, name);
}

int history(int count, int queries, const QString &cli, const QString &folder) {
    StoreProblem why;
    // SQLite: the local file where the command line looks for it.
    const QString dataHome = folder + QStringLiteral("/data");
    const QString localPath = dataHome + QStringLiteral("/qmx920/records.sqlite");
    {
        const auto local = RecordStore::openLocal(localPath, &why);
        if (!local) {
            std::fprintf(stderr, "local store: %s %s\n", qPrintable(why.detail),
                         qPrintable(why.reason));
            return 1;
        }
        {
            QSqlDatabase db =
                ownConnection(QStringLiteral("fill-sqlite"), QStringLiteral("QSQLITE"));
            db.setDatabaseName(localPath);
            if (!db.open() || !fill(*local, db, false, count))
                return 1;
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill-sqlite"));
        if (!timeFind(*local, QStringLiteral("SQLite"), count, queries))
            return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    timeCommand(cli, QStringLiteral("SQLite"), count, queries, env);
    // The disk space, before the server's copy takes as much.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(localPath + QLatin1String(suffix));

    if (PgServer::programFolder().isEmpty()) {
        std::fprintf(stderr, "PostgreSQL not measured: it is not installed here.\n");
        return 0;
    }
    PgServer server;
    if (!server.start()) {
        std::fprintf(stderr, "PostgreSQL server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QString passFile = folder + QStringLiteral("/pgpass");
    {
        QFile f(passFile);
        if (!f.open(QIODevice::WriteOnly) ||
            !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            f.write(server.passLine(server.password()).toUtf8()) < 0)
            return 1;
    }
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    const SharedStoreSettings settings = server.settings();
    {
        const auto shared = RecordStore::openShared(settings, &why);
        if (!shared) {
            std::fprintf(stderr, "shared store: %s %s\n", qPrintable(why.detail),
                         qPrintable(why.reason));
            return 1;
        }
        {
            QSqlDatabase db = ownConnection(QStringLiteral("fill-pg"), QStringLiteral("QPSQL"));
            db.setHostName(settings.host);
            db.setPort(settings.port);
            db.setDatabaseName(settings.database);
            db.setUserName(settings.user);
            if (!db.open()) {
                std::fprintf(stderr, "fill: %s\n", qPrintable(db.lastError().text()));
                return 1;
            }
            if (!fill(*shared, db, true, count))
                return 1;
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill-pg"));
        if (!timeFind(*shared, QStringLiteral("PostgreSQL"), count, queries))
            return 1;
    }
    // The command line on this machine, pointed at the server by its settings file.
    const QString ini = folder + QStringLiteral("/config/qmx920/records.ini");
    QDir().mkpath(QFileInfo(ini).path());
    QFile f(ini);
    if (f.open(QIODevice::WriteOnly))
        f.write(QStringLiteral("host = %1\nport = %2\ndatabase = %3\nuser = %4\n")
                    .arg(settings.host)
                    .arg(settings.port)
                    .arg(settings.database, settings.user)
                    .toUtf8());
    f.close();
    env.insert(QStringLiteral("PGPASSFILE"), passFile);
    timeCommand(cli, QStringLiteral("PostgreSQL"), count, queries, env);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption writeCostOption(QStringLiteral("write-cost"),
                                             QStringLiteral("Time record() and a local add."));
    const QCommandLineOption historyOption(QStringLiteral("history"),
                                           QStringLiteral("Time history --serial."));
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Records to write or to hold."),
                                         QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption queriesOption(QStringLiteral("queries"),
                                           QStringLiteral("Serials looked up."),
                                           QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption cliOption(QStringLiteral("cli"),
                                       QStringLiteral("qmx920-cli to time as well."),
                                       QStringLiteral("path"));
    parser.addOptions({writeCostOption, historyOption, countOption, queriesOption, cliOption});
    parser.process(app);

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const int count = parser.value(countOption).toInt();
    if (parser.isSet(writeCostOption))
        return writeCost(count, folder.path());
    if (parser.isSet(historyOption))
        return history(count, parser.value(queriesOption).toInt(), parser.value(cliOption),
                       folder.path());
    parser.showHelp(2);
}
