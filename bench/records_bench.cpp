// The unit records' costs. `--write-cost`: what recording adds to a write, i.e. the time
// Recorder::record() holds the caller's thread, and the time one add to the local SQLite file
// takes on the recorder's thread. `--history`: `history` over a store of a million
// records, on SQLite and on a PostgreSQL server of the bench's own: the store's find() and, when
// the command line has it, `qmx920-cli history` as a whole process (by serial, its first page
// unfiltered, by kind and by result) with its peak resident memory.
// Prints Markdown table rows.

#include "pg_server.h"
#include "record_store.h"
#include "recorder.h"
#include "records_fill.h"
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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qmx;
using records_fill::serialOf;
using records_fill::Units;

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

// One run of a command as a whole process: its wall-clock time from start to exit, and its peak
// resident memory from the kernel's account of that child alone (wait4).
struct ProcessRun {
    qint64 ns = 0;
    long peakKb = 0;
    bool exitedZero = false;
    bool timedOut = false;
};

// The child's peak memory counts the memory of the process it was started from (the kernel keeps
// the larger of the two when the child's program replaces it), and this bench holds far more
// than the command does after a fill. So a small process of this same program starts and
// measures each run: `MeasuredRun OUT ERR TIMEOUT_MS PROGRAM ARGS...` prints
// "NANOSECONDS PEAK_KB EXITED_ZERO TIMED_OUT" on its standard output.
constexpr const char *MeasuredRun = "--measured-run";

int measuredRun(char **argv) {
    const char *out = argv[0], *err = argv[1];
    const int timeoutMs = std::atoi(argv[2]);
    char **command = argv + 3;
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "fork: %s\n", std::strerror(errno));
        return 1;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
            _exit(126);
        execv(command[0], command);
        _exit(127);
    }
    // Waited for through its pidfd, so that a command that hangs is ended at the bound.
    ProcessRun run;
    const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        std::fprintf(stderr, "pidfd_open: %s\n", std::strerror(errno));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return 1;
    }
    pollfd p{pidFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) == 0) {
        run.timedOut = true;
        kill(pid, SIGKILL);
    }
    close(pidFd);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::fprintf(stderr, "wait4: %s\n", std::strerror(errno));
        return 1;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    run.exitedZero = !run.timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("%lld %ld %d %d\n",
                (long long)(end.tv_sec - start.tv_sec) * 1000000000LL +
                    (end.tv_nsec - start.tv_nsec),
                usage.ru_maxrss, run.exitedZero ? 1 : 0, run.timedOut ? 1 : 0);
    return 0;
}

std::optional<ProcessRun> runProcess(const QString &program, const QStringList &args,
                                     const QProcessEnvironment &env, const QString &outPath,
                                     const QString &errPath, int timeoutMs) {
    const QString measurePath = outPath + QStringLiteral(".measured");
    QStringList all{QCoreApplication::applicationFilePath(),
                    QString::fromLatin1(MeasuredRun),
                    outPath,
                    errPath,
                    QString::number(timeoutMs),
                    program};
    all << args;
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString &a : all)
        argBytes.push_back(a.toLocal8Bit());
    for (const QString &e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray measured = QFile::encodeName(measurePath);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, measured.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(spawned));
        return std::nullopt;
    }
    // The measuring process ends at the command's bound; it has nothing else to wait for.
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    QFile f(measurePath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    ProcessRun run;
    run.ns = fields[0].toLongLong();
    run.peakKb = fields[1].toLong();
    run.exitedZero = fields[2] == "1";
    run.timedOut = fields[3] == "1";
    return run;
}

void printMemoryRow(const QString &what, int n, std::vector<long> kb) {
    std::sort(kb.begin(), kb.end());
    if (kb.empty())
        return;
    const auto at = [&](double q) { return double(kb[size_t(q * double(kb.size() - 1))]) / 1024; };
    std::printf("| %s | %d | %.1f MB | %.1f MB | %.1f MB | — | |\n", qPrintable(what), n, at(0.5),
                at(0.99), double(kb.back()) / 1024);
    std::fflush(stdout);
}

// The records a `history --json` run printed: one JSON object a line, each with its id.
int recordLines(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    while (!f.atEnd())
        if (f.readLine().contains("\"id\""))
            ++lines;
    return lines;
}

// A `history` command and how many records its answer must hold.
struct HistoryCall {
    QString shown;          // as the table names it, %1 the engine
    QStringList arguments;  // after `history`, `--json` added
    bool perSerial = false; // --serial S added, S one of serialsToLookUp()
    int records = -1;       // the records its answer holds; -1: any number
};

// The commands as whole processes, start-up included, when this build's command line has them.
void timeCommand(const QString &cli, const QString &engine, int count, int queries,
                 const QProcessEnvironment &env, const QString &folder) {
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
    // The first page is the default limit's; the comparisons are the oldest thousandth of the
    // store, so only an index on kind or result finds them without reading the rest.
    const int firstPage = std::min(50, count);
    const int oldestPage =
        std::min(firstPage, (count + records_fill::Seeds - 1) / records_fill::Seeds);
    const std::vector<HistoryCall> calls{
        {QStringLiteral("`qmx920-cli history --serial S --json` on %1, the whole process"),
         {},
         true,
         -1},
        {QStringLiteral("`qmx920-cli history --json` on %1 (the first page: the newest 50), "
                        "the whole process"),
         {},
         false,
         firstPage},
        {QStringLiteral("`qmx920-cli history --kind comparison --json` on %1 (the first page of "
                        "the oldest thousandth), the whole process"),
         {QStringLiteral("--kind"), QStringLiteral("comparison")},
         false,
         oldestPage},
        {QStringLiteral("`qmx920-cli history --result same --json` on %1 (the first page of the "
                        "oldest thousandth), the whole process"),
         {QStringLiteral("--result"), QStringLiteral("same")},
         false,
         oldestPage},
    };
    const QString out = folder + QStringLiteral("/history.out");
    const QString err = folder + QStringLiteral("/history.err");
    for (const HistoryCall &call : calls) {
        std::vector<qint64> ns;
        std::vector<long> kb;
        const std::vector<QString> serials = serialsToLookUp(queries);
        for (int i = 0; i < queries; ++i) {
            QStringList args{QStringLiteral("history")};
            if (call.perSerial)
                args << QStringLiteral("--serial") << serials[size_t(i)];
            args << call.arguments << QStringLiteral("--json");
            const auto run = runProcess(cli, args, env, out, err, 120000);
            if (!run)
                return;
            const int lines = recordLines(out);
            if (!run->exitedZero || lines < 0 || (call.records >= 0 && lines != call.records)) {
                QFile e(err);
                (void)e.open(QIODevice::ReadOnly);
                std::fprintf(stderr, "`qmx920-cli %s` on %s failed (%s, %d records): %s\n",
                             qPrintable(args.join(QLatin1Char(' '))), qPrintable(engine),
                             run->timedOut ? "no end within 120 s" : "its exit", lines,
                             e.readAll().constData());
                return;
            }
            ns.push_back(run->ns);
            kb.push_back(run->peakKb);
        }
        printRow(call.shown.arg(engine), count, spreadOf(ns), 100, JudgedOn::P99);
        printMemoryRow(QStringLiteral("… its peak resident memory"), count, kb);
    }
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
        if (!records_fill::fillLocal(localPath, count))
            return 1;
        const auto local = RecordStore::openLocal(localPath, &why);
        if (!local) {
            std::fprintf(stderr, "local store: %s %s\n", qPrintable(why.detail),
                         qPrintable(why.reason));
            return 1;
        }
        if (!timeFind(*local, QStringLiteral("SQLite"), count, queries))
            return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    timeCommand(cli, QStringLiteral("SQLite"), count, queries, env, folder);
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
            if (!records_fill::fill(*shared, db, true, count))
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
    timeCommand(cli, QStringLiteral("PostgreSQL"), count, queries, env, folder);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Before anything else, so that the measuring process stays small.
    if (argc > 5 && std::strcmp(argv[1], MeasuredRun) == 0)
        return measuredRun(argv + 2);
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
