/*
 * Runs a private PostgreSQL server for the tests. initCluster writes the superuser password to an
 * owner-only file, runs initdb through setpriv and deletes the file. start launches postgres on a
 * Unix socket in the temporary folder, waits in a local event loop until its log says it is ready,
 * and on the first successful start creates the test role and database through psql. Every child
 * gets toolEnvironment, so its messages are in English and inherited PG* variables cannot point it
 * elsewhere. m_initialised limits initdb and the role creation to the first start, and the
 * destructor calls stop.
 */
#include "pg_server.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUuid>
#include <QVersionNumber>

#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr auto Superuser = "qmx_admin";
constexpr int ToolTimeoutMs = 120000; // initdb on a loaded machine with six builds beside it
constexpr int StartTimeoutMs = 120000;

bool runningAsRoot() {
    return ::geteuid() == 0;
}

// Id128 gives 32 hex digits with no braces or dashes, so the password holds no quote to break the
// SQL literal in start() and no colon to break a pgpass line.
QString freshPassword() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The server's own messages in English, so the test can tell its states apart.
QProcessEnvironment toolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    // Dropped so psql and the tools connect only where their arguments say, whatever the calling
    // shell has set.
    for (const char *name : {"PGPASSFILE", "PGPASSWORD", "PGHOST", "PGPORT", "PGUSER", "PGDATABASE",
                             "PGSERVICE", "PGOPTIONS"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Permissions are narrowed right after opening and before the password is written. A short write
// counts as failure.
bool writePrivateFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return f.write(bytes) == bytes.size();
}

} // namespace

// A long TMPDIR falls back to /tmp, because the server's socket file is made inside this folder
// and the whole path must fit the Unix socket path limit.
PgServer::PgServer()
    : m_folder(QDir::tempPath().size() < 60 ? QDir::tempPath() + QStringLiteral("/qmx-pg-XXXXXX")
                                            : QStringLiteral("/tmp/qmx-pg-XXXXXX")),
      m_adminPassword(freshPassword()), m_userPassword(freshPassword()) {}

PgServer::~PgServer() {
    stop();
}

// Picks the highest version among folders holding both initdb and postgres. For example, with
// 14/bin and 16/bin both complete, the result is 16/bin, and a version folder missing either
// program is skipped.
QString PgServer::programFolder() {
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber bestVersion;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(name + QStringLiteral("/bin"));
        const QVersionNumber v = QVersionNumber::fromString(name);
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/postgres")) &&
            (best.isEmpty() || v > bestVersion)) {
            best = bin;
            bestVersion = v;
        }
    }
    return best;
}

QString PgServer::socketFolder() const {
    return m_folder.path();
}

qmx::SharedStoreSettings PgServer::settings() const {
    qmx::SharedStoreSettings s;
    s.host = socketFolder();
    s.port = port();
    s.database = database();
    s.user = user();
    s.file = QStringLiteral("(test server)");
    return s;
}

// Uses the pgpass form host:port:database:user:password. With forUser empty, the line names the
// test user.
QString PgServer::passLine(const QString &password, const QString &forUser) const {
    // A socket connection outside the default folder is matched by the folder's path.
    return QStringLiteral("%1:%2:%3:%4:%5\n")
        .arg(socketFolder())
        .arg(port())
        .arg(database(), forUser.isEmpty() ? user() : forUser, password);
}

// As root this gives "--pdeathsig INT --reuid=postgres --regid=postgres --init-groups -- program
// args", and otherwise "--pdeathsig INT -- program args". The "--" keeps the program's own options
// from being read by setpriv.
QStringList PgServer::asServerUser(const QString &program, const QStringList &args) const {
    // The parent-death signal: a fast shutdown when the test process is gone. setpriv sets it
    // after changing user, so it survives into the server.
    QStringList cmd{QStringLiteral("--pdeathsig"), QStringLiteral("INT")};
    if (runningAsRoot())
        cmd += {QStringLiteral("--reuid=postgres"), QStringLiteral("--regid=postgres"),
                QStringLiteral("--init-groups")};
    cmd += QStringLiteral("--");
    cmd += program;
    cmd += args;
    return cmd;
}

// The start and the finish are each waited for up to timeoutMs. Output is merged with errors, so a
// failure message carries what the tool printed.
bool PgServer::runTool(const QString &program, const QStringList &args, int timeoutMs,
                       QString *output) {
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(socketFolder());
    p.start(QStringLiteral("setpriv"), asServerUser(program, args));
    if (!p.waitForStarted(timeoutMs) || !p.waitForFinished(timeoutMs) ||
        p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2 %3")
                      .arg(program, p.errorString(), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return true;
}

bool PgServer::initCluster() {
    const QString bin = programFolder();
    if (bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin)");
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder: ") + m_folder.errorString();
        return false;
    }
    // The password reaches initdb through a file, never its command line.
    const QString pwFile = m_folder.filePath(QStringLiteral("superuser.pw"));
    if (!writePrivateFile(pwFile, m_adminPassword.toUtf8() + '\n')) {
        m_error = QStringLiteral("cannot write ") + pwFile;
        return false;
    }
    if (runningAsRoot()) {
        const passwd *pg = ::getpwnam("postgres");
        if (!pg) {
            m_error = QStringLiteral("running as root and there is no postgres user");
            return false;
        }
        // Under root, initdb runs as postgres, which must be able to create data/ in the folder
        // and read the password file.
        for (const QString &path : {socketFolder(), pwFile})
            if (::chown(QFile::encodeName(path).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                m_error = QStringLiteral("cannot give %1 to the postgres user").arg(path);
                return false;
            }
    }
    const QStringList initArgs{QStringLiteral("-D"),
                               m_folder.filePath(QStringLiteral("data")),
                               QStringLiteral("-U"),
                               QString::fromLatin1(Superuser),
                               QStringLiteral("--auth=scram-sha-256"),
                               QStringLiteral("--pwfile=") + pwFile,
                               QStringLiteral("-E"),
                               QStringLiteral("UTF8"),
                               QStringLiteral("--locale=C"),
                               QStringLiteral("--no-sync")};
    if (!runTool(bin + QStringLiteral("/initdb"), initArgs, ToolTimeoutMs))
        return false;
    // The password is no longer needed once initdb has stored it. A failed removal is ignored.
    QFile::remove(pwFile);
    return true;
}

bool PgServer::start() {
    if (running())
        return true;
    if (!m_initialised && !initCluster())
        return false;

    // Cleared so log() shows only the output of this run.
    m_log.clear();
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(toolEnvironment());
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setWorkingDirectory(socketFolder());
    // The lambda is tied to the process object itself, so the connection ends when m_server is
    // reset.
    QObject::connect(m_server.get(), &QProcess::readyReadStandardOutput, m_server.get(),
                     [this] { m_log += QString::fromLocal8Bit(m_server->readAll()); });
    // An empty listen_addresses turns off TCP, which leaves only the socket that -k places in the
    // folder.
    const QStringList args{QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")),
                           QStringLiteral("-p"), QString::number(port()), QStringLiteral("-k"),
                           socketFolder(), QStringLiteral("-c"),
                           QStringLiteral("listen_addresses="),
                           // A test server: what it holds need not outlive a power cut.
                           QStringLiteral("-c"), QStringLiteral("fsync=off")};
    m_server->start(QStringLiteral("setpriv"),
                    asServerUser(programFolder() + QStringLiteral("/postgres"), args));

    // Ready when it says so in its log; gone when it ends first.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(m_server.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(m_server.get(), &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(m_server.get(), &QProcess::readyReadStandardOutput, &loop, [&] {
        if (m_log.contains(QLatin1String("ready to accept connections")))
            loop.quit();
    });
    deadline.start(StartTimeoutMs);
    // A process that has already stopped is not waited for, since the signals that quit the loop
    // may never come.
    if (m_server->state() != QProcess::NotRunning)
        loop.exec();
    // Success is judged by the log text alone, not by which signal ended the wait.
    if (!m_log.contains(QLatin1String("ready to accept connections"))) {
        m_error =
            QStringLiteral("the server did not start: %1 %2").arg(m_server->errorString(), m_log);
        stop();
        return false;
    }
    if (!m_initialised) {
        // Runs only on the first successful start, against the default postgres database.
        const QString sql = QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';\n"
                                           "CREATE DATABASE %3 OWNER %1;\n")
                                .arg(user(), m_userPassword, database());
        if (!psql(sql))
            return false;
        m_initialised = true;
    }
    return true;
}

// Returns false only when the fast shutdown did not finish in time. A forced kill then follows,
// with a further wait of up to five seconds.
bool PgServer::stop() {
    if (!m_server)
        return true;
    bool stopped = true;
    if (m_server->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_server->processId()), SIGINT); // a fast shutdown
        stopped = m_server->waitForFinished(ToolTimeoutMs);
        if (!stopped) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }
    // Keeps the server's last output for log() before the process object is destroyed.
    m_log += QString::fromLocal8Bit(m_server->readAll());
    m_server.reset();
    return stopped;
}

bool PgServer::running() const {
    return m_server && m_server->state() == QProcess::Running;
}

// -X skips any psqlrc, -A and -t print bare unaligned rows, ON_ERROR_STOP makes the first SQL
// error end psql with a non-zero exit, and "-f -" reads the SQL from standard input. For example,
// "SELECT 1" returns "1". With no database given, it connects to postgres.
std::optional<QString> PgServer::psql(const QString &sql, const QString &onDatabase) {
    QProcess p;
    QProcessEnvironment env = toolEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_adminPassword); // not on the command line
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programFolder() + QStringLiteral("/psql"),
            {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
             QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"),
             socketFolder(), QStringLiteral("-p"), QString::number(port()), QStringLiteral("-U"),
             QString::fromLatin1(Superuser), QStringLiteral("-d"),
             onDatabase.isEmpty() ? QStringLiteral("postgres") : onDatabase, QStringLiteral("-f"),
             QStringLiteral("-")});
    if (!p.waitForStarted(ToolTimeoutMs)) {
        m_error = QStringLiteral("psql did not start: ") + p.errorString();
        return std::nullopt;
    }
    p.write(sql.toUtf8());
    // Closing standard input marks the end of the SQL, so psql can run it and exit.
    p.closeWriteChannel();
    if (!p.waitForFinished(ToolTimeoutMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        m_error = QStringLiteral("psql failed: ") + QString::fromLocal8Bit(p.readAll());
        return std::nullopt;
    }
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}
