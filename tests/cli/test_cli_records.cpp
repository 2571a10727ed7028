// qmx920-cli's records end to end, against the simulators of the pseudo-terminal fixture: a
// record's id is printed only once the record is on the disk (the program killed right after the
// id leaves it there); a shared database that never answers, or a records file another program
// holds, holds the call no longer than its bound after the last result, and what waits is counted
// exactly; history with the shared database away shows this machine's records, the waiting ones
// marked, and says why after them. Each test keeps its records in a folder of its own.

#include "json_lines.h"
#include "record_store.h"
#include "recorder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace qmx;

namespace {

constexpr char FactoryFile[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000\r\n";
// The bound the call keeps after its last result, whatever the server or the file does.
constexpr qint64 EndBoundMs = 3000;

// The device behind COMn of the fixture's port map.
QString deviceOf(int com) {
    return QFileInfo(qEnvironmentVariable("XDG_DATA_HOME") +
                     QStringLiteral("/qmx920/ports/COM%1").arg(com))
        .symLinkTarget();
}

using qmx::test::jsonLines;

// A diff's status: the simulators hold what earlier tests wrote, the same or not.
bool compared(int exitCode) {
    return exitCode == 0 || exitCode == 1;
}

struct Run {
    int exitCode = -1;
    QByteArray out, err;
    QDateTime ended; // when the program had ended, as this test saw it: never early
};

// A folder of the test's own for the records and the settings, and the program run there.
class Bench {
public:
    Bench() {
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    }
    QString recordsFile() const {
        return m_dir.filePath(QStringLiteral("data/qmx920/records.sqlite"));
    }
    QString configFile() {
        const QString path = m_dir.filePath(QStringLiteral("unit.Qcf"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(FactoryFile);
        return path;
    }
    // The shared database's settings file, naming a server at 127.0.0.1:port.
    bool shareWith(quint16 port) {
        const QString dir = m_dir.filePath(QStringLiteral("config/qmx920"));
        QFile ini(dir + QStringLiteral("/records.ini"));
        return QDir().mkpath(dir) && ini.open(QIODevice::WriteOnly) &&
               ini.write(QStringLiteral("host=127.0.0.1\nport=%1\ndatabase=units\nuser=bench\n")
                             .arg(port)
                             .toUtf8()) > 0;
    }
    void start(QProcess &p, QStringList args,
               QProcess::ProcessChannelMode mode = QProcess::SeparateChannels) const {
        args << QStringLiteral("--lang") << QStringLiteral("en");
        p.setProcessEnvironment(m_env);
        p.setProcessChannelMode(mode);
        p.start(QStringLiteral(QMX_CLI), args);
        p.closeWriteChannel();
    }
    Run run(const QStringList &args,
            QProcess::ProcessChannelMode mode = QProcess::SeparateChannels) const {
        QProcess p;
        start(p, args, mode);
        Run r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.ended = QDateTime::currentDateTimeUtc();
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    std::unique_ptr<RecordStore> store() const {
        StoreProblem why;
        return RecordStore::openLocal(recordsFile(), &why);
    }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
};

QStringList ports(int count) {
    QStringList devices;
    for (int com = 1; com <= count; ++com)
        devices << deviceOf(com);
    return {QStringLiteral("--port"), devices.join(u',')};
}

// The events of one kind a call said on standard error.
QList<QJsonObject> events(const QByteArray &err, const QString &event) {
    QList<QJsonObject> out;
    for (const QJsonObject &o : jsonLines(err))
        if (o.value(QStringLiteral("event")).toString() == event)
            out << o;
    return out;
}

} // namespace

class TestCliRecords : public QObject {
    Q_OBJECT

private slots:
    // Killed the moment a result names its record: the record is there, every time.
    void aRecordIdIsPrintedOnlyOnceTheRecordIsStored() {
        Bench bench;
        const QString file = bench.configFile();
        QStringList ids;
        for (int i = 0; i < 20; ++i) {
            QProcess p;
            bench.start(p, {QStringLiteral("diff"), QStringLiteral("--port"), deviceOf(1 + i % 4),
                            file, QStringLiteral("--json")});
            QByteArray out;
            QString id;
            while (id.isEmpty() && p.waitForReadyRead(30000)) {
                out += p.readAllStandardOutput();
                for (const QJsonObject &o : jsonLines(out))
                    id = o.value(QStringLiteral("record")).toString();
            }
            QVERIFY2(!id.isEmpty(), out.constData());
            ::kill(pid_t(p.processId()), SIGKILL);
            QVERIFY(p.waitForFinished(10000));
            ids << id;
        }
        const auto store = bench.store();
        QVERIFY(store);
        int there = 0;
        for (const QString &id : ids) {
            StoreProblem why;
            there += store->byId(id, &why) ? 1 : 0;
        }
        QCOMPARE(there, 20);
    }

    // A shared database that accepts the connection and never says a word.
    void aServerThatNeverAnswersDoesNotHoldTheCall() {
        QTcpServer hole;
        QVERIFY(hole.listen(QHostAddress::LocalHost));
        Bench bench;
        QVERIFY(bench.shareWith(hole.serverPort()));
        const QString file = bench.configFile();
        for (int call = 1; call <= 2; ++call) {
            const Run r = bench.run(
                QStringList{QStringLiteral("diff"), file, QStringLiteral("--json")} + ports(4));
            QVERIFY2(compared(r.exitCode), r.err.constData());
            const QList<QJsonObject> results = jsonLines(r.out);
            QCOMPARE(results.size(), 4);
            const auto store = bench.store();
            QVERIFY(store);
            QDateTime lastResult;
            for (const QJsonObject &o : results) {
                StoreProblem why;
                const auto rec = store->byId(o.value(QStringLiteral("record")).toString(), &why);
                QVERIFY2(rec, QJsonDocument(o).toJson().constData());
                lastResult = std::max(lastResult, rec->time.toUTC());
            }
            // Judged by the tool's own stamp of its last result.
            QVERIFY2(lastResult.msecsTo(r.ended) <= EndBoundMs,
                     qPrintable(QString::number(lastResult.msecsTo(r.ended))));
            // Every record of both calls waits here, and the call says exactly how many.
            const QList<QJsonObject> waiting = events(r.err, QStringLiteral("records_waiting"));
            QCOMPARE(waiting.size(), 1);
            QCOMPARE(waiting[0].value(QStringLiteral("for")).toString(),
                     QStringLiteral("shared_database"));
            QCOMPARE(waiting[0].value(QStringLiteral("count")).toInt(), 4 * call);
            StoreProblem why;
            QCOMPARE(store->waitingCount(&why), std::optional(4 * call));
            const QList<QJsonObject> problems = events(r.err, QStringLiteral("records_problem"));
            QVERIFY2(!problems.isEmpty() &&
                         problems[0].value(QStringLiteral("reason")).toString() ==
                             QStringLiteral("unreachable"),
                     r.err.constData());
        }
    }

    // Another program holds the records file: the records wait beside it, on the disk, and
    // the call ends in time; once the file is free, they are found there.
    void aRecordsFileHeldByAnotherProgramDoesNotHoldTheCall() {
        Bench bench;
        const QString file = bench.configFile();
        QVERIFY(bench.store()); // the file made, then let go
        QProcess holder;
        holder.start(QStringLiteral(QMX_HOLD_RECORDS), {bench.recordsFile()});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        const Run r = bench.run(
            QStringList{QStringLiteral("diff"), file, QStringLiteral("--json")} + ports(4));
        QVERIFY2(compared(r.exitCode), r.err.constData());
        const QList<QJsonObject> results = jsonLines(r.out);
        QCOMPARE(results.size(), 4);
        QDateTime lastResult;
        QStringList ids;
        for (const QJsonObject &o : results) {
            const QString id = o.value(QStringLiteral("record")).toString();
            QVERIFY(o.value(QStringLiteral("record_waits_for_file")).toBool());
            // On the disk before its id was printed: the folder beside the file holds it.
            QFile f(Recorder::waitingFolder(bench.recordsFile()) + u'/' + id +
                    QStringLiteral(".json"));
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
            const auto rec = recordFromJson(QJsonDocument::fromJson(f.readAll()).object());
            QVERIFY(rec);
            lastResult = std::max(lastResult, rec->time.toUTC());
            ids << id;
        }
        QVERIFY2(lastResult.msecsTo(r.ended) <= EndBoundMs,
                 qPrintable(QString::number(lastResult.msecsTo(r.ended))));
        const QList<QJsonObject> waiting = events(r.err, QStringLiteral("records_waiting"));
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting[0].value(QStringLiteral("for")).toString(),
                 QStringLiteral("records_file"));
        QCOMPARE(waiting[0].value(QStringLiteral("count")).toInt(), 4);

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        const Run h = bench.run({QStringLiteral("history"), QStringLiteral("--json")});
        QCOMPARE(h.exitCode, 0);
        QStringList found;
        for (const QJsonObject &o : jsonLines(h.out))
            found << o.value(QStringLiteral("id")).toString();
        for (const QString &id : ids)
            QVERIFY2(found.contains(id), qPrintable(id));
        QVERIFY(QDir(Recorder::waitingFolder(bench.recordsFile()))
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // The shared database away: this machine's records, the waiting ones marked, then why.
    void historyWithTheServerAwayShowsThisMachinesRecordsMarkedThenWhy() {
        QTcpServer closed; // a port that was free a moment ago: nothing listens on it now
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Bench bench;
        QVERIFY(bench.shareWith(port));
        const QString file = bench.configFile();
        const Run d = bench.run(
            {QStringLiteral("diff"), QStringLiteral("--port"), deviceOf(2), file, "--json"});
        QVERIFY2(compared(d.exitCode), d.err.constData());
        const QString id = jsonLines(d.out).value(0).value(QStringLiteral("record")).toString();
        QVERIFY(!id.isEmpty());

        Run h = bench.run({QStringLiteral("history")}, QProcess::MergedChannels);
        QCOMPARE(h.exitCode, 3);
        const QList<QByteArray> lines = h.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith(id.toUtf8() + "  waiting"), lines[0].constData());
        QVERIFY2(lines[1].contains("this machine's records alone") &&
                     lines[1].contains(QStringLiteral("127.0.0.1:%1").arg(port).toUtf8()),
                 lines[1].constData());

        h = bench.run({QStringLiteral("history"), QStringLiteral("--json")});
        QCOMPARE(h.exitCode, 3);
        const QList<QJsonObject> listed = jsonLines(h.out);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].value(QStringLiteral("id")).toString(), id);
        QCOMPARE(listed[0].value(QStringLiteral("waiting")), QJsonValue(true));
        const QList<QJsonObject> said = jsonLines(h.err);
        QCOMPARE(said.size(), 1);
        QCOMPARE(said[0].value(QStringLiteral("reason")).toString(), QStringLiteral("unreachable"));
        QVERIFY(!said[0].value(QStringLiteral("message")).toString().contains(u"line 0"));
    }

    // history lists the newest few by default and says more match; --limit 0 lists them all.
    void historyListsAPageAndSaysWhenMoreMatch() {
        Bench bench;
        {
            const auto store = bench.store();
            QVERIFY(store);
            for (int i = 0; i < 60; ++i) {
                UnitRecord r = newRecord(RecordKind::Comparison, {});
                r.time = r.time.addSecs(-i);
                StoreProblem why;
                QVERIFY(store->add(r, &why));
            }
        }
        Run h = bench.run({QStringLiteral("history"), QStringLiteral("--json")});
        QCOMPARE(h.exitCode, 0);
        QCOMPARE(jsonLines(h.out).size(), 50);
        const QList<QJsonObject> more = events(h.err, QStringLiteral("more_records"));
        QCOMPARE(more.size(), 1);
        QCOMPARE(more[0].value(QStringLiteral("shown")).toInt(), 50);
        h = bench.run({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("0")});
        QCOMPARE(h.exitCode, 0);
        QCOMPARE(h.out.count('\n'), 60);
        QVERIFY(h.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliRecords)
#include "test_cli_records.moc"
