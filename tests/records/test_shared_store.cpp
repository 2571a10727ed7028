// The shared store against a real PostgreSQL server that the test starts itself on a Unix socket:
// records arrive; while the server is away they wait in the local file and arrive exactly once
// when it is back; a refused login or a missing database is named, and recording goes on locally.
// The password reaches libpq only through a PGPASSFILE and never shows in a problem or the log.

#include "pg_sample_record.h"
#include "pg_server.h"
#include "record_finder.h"
#include "record_store.h"
#include "recorder.h"
#include "stored_records.h"
#include "unit_record.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace qmx;

namespace {

// Generous: the machine builds beside the tests. The waits end on the recorder's signals.
constexpr int WaitMs = 60000;

QMutex messagesLock;
QStringList messages; // everything logged while the tests ran, from every thread

void keepMessage(QtMsgType, const QMessageLogContext &ctx, const QString &text) {
    const QMutexLocker lock(&messagesLock);
    messages += QStringLiteral("%1: %2").arg(QString::fromLatin1(ctx.category), text);
}

QStringList loggedSoFar() {
    const QMutexLocker lock(&messagesLock);
    return messages;
}

QString problemText(const StoreProblem &p) {
    return p.detail + QLatin1Char('\n') + p.reason;
}

} // namespace

class SharedStoreTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void recordsArriveInTheSharedDatabase();
    void recordsWaitWhileTheServerIsAwayAndArriveOnce();
    void aUserWhoMayOnlyReadAndAddRecordsSendsThem();
    void theFinderReadsHereWhileTheServerIsAwayAndThereOnceItAnswers();
    void aRefusedConnectionIsNamedAndRecordingGoesOnLocally_data();
    void aRefusedConnectionIsNamedAndRecordingGoesOnLocally();

private:
    bool writePassFile(const QString &line);
    Recorder::Options options() const;
    std::optional<int> rowsWithId(const QString &id);

    QTemporaryDir m_config; // XDG_CONFIG_HOME while the test runs
    PgServer m_server;
    const QString m_wrongPassword =
        QStringLiteral("not-the-password-") + QUuid::createUuid().toString(QUuid::Id128);
    std::unique_ptr<QTemporaryDir> m_work; // the local store and the pgpass file of one test
};

void SharedStoreTest::initTestCase() {
    // The settings files this test writes go to a folder of its own, also when it is run by
    // hand without the environment CTest gives it, and go with it whatever the outcome.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    if (PgServer::programFolder().isEmpty())
        QSKIP("PostgreSQL is not installed here (scripts/setup.sh installs it)");
    qRegisterMetaType<StoreProblem>();
    // Every category on, so that a password written to any debug line would be seen.
    QLoggingCategory::setFilterRules(QStringLiteral("qmx920.*=true"));
    qInstallMessageHandler(keepMessage);
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

void SharedStoreTest::init() {
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_work->isValid());
    QVERIFY(writePassFile(m_server.passLine(m_server.password())));
}

void SharedStoreTest::cleanup() {
    if (QTest::currentTestFailed())
        qInfo().noquote() << "server log:" << m_server.log();
    m_work.reset();
}

void SharedStoreTest::cleanupTestCase() {
    qInstallMessageHandler(nullptr);
    const QStringList logged = loggedSoFar();
    for (const QString &line : logged)
        for (const QString &secret : {m_server.password(), m_wrongPassword})
            QVERIFY2(!line.contains(secret), qPrintable(line));
    QVERIFY(m_server.stop());
}

bool SharedStoreTest::writePassFile(const QString &line) {
    // libpq ignores a password file others may read.
    const QString path = m_work->filePath(QStringLiteral("pgpass"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    if (f.write(line.toUtf8()) < 0)
        return false;
    qputenv("PGPASSFILE", QFile::encodeName(path));
    qunsetenv("PGPASSWORD");
    return true;
}

Recorder::Options SharedStoreTest::options() const {
    Recorder::Options o;
    o.localPath = m_work->filePath(QStringLiteral("records.sqlite"));
    o.shared = m_server.settings();
    o.retryMs = 200;
    return o;
}

std::optional<int> SharedStoreTest::rowsWithId(const QString &id) {
    const auto out =
        m_server.psql(QStringLiteral("SELECT count(*) FROM unit_records WHERE id = '%1';").arg(id),
                      m_server.database());
    if (!out)
        return std::nullopt;
    bool ok = false;
    const int n = out->toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void SharedStoreTest::recordsArriveInTheSharedDatabase() {
    // The settings as a bench keeps them in its file.
    const QString iniPath = m_config.filePath(QStringLiteral("qmx920/records.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(iniPath).path()));
    {
        QFile ini(iniPath);
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const SharedStoreSettings s = m_server.settings();
        ini.write(QStringLiteral("host = %1\nport = %2\ndatabase = %3\nuser = %4\n")
                      .arg(s.host)
                      .arg(s.port)
                      .arg(s.database, s.user)
                      .toUtf8());
    }
    StoreProblem why;
    const auto settings = loadSharedStoreSettings(&why);
    QVERIFY2(settings, qPrintable(problemText(why)));
    QCOMPARE(settings->host, m_server.socketFolder());
    QCOMPARE(settings->database, m_server.database());
    QFile::remove(iniPath);

    Recorder::Options o = options();
    o.shared = settings;
    std::vector<UnitRecord> records{sampleWrite(QStringLiteral("SN-4711"), 1),
                                    sampleWrite(QStringLiteral("SN-4712"), 2),
                                    sampleWrite(QStringLiteral("SN-4711"), 3)};
    // A second apart, as writes are, so that newest first has one answer.
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].time = records[0].time.addSecs(qint64(i));
    {
        Recorder recorder(o);
        QSignalSpy problems(&recorder, &Recorder::problem);
        QStringList sent;
        connect(&recorder, &Recorder::sent, this, [&sent](const QStringList &ids) { sent << ids; });
        for (const UnitRecord &r : records)
            recorder.record(r);
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 3, WaitMs);
        for (const UnitRecord &r : records)
            QVERIFY2(sent.contains(r.id), qPrintable(r.id));
        QCOMPARE(problems.count(), 0);
    }

    // Read back through the store as another bench would, whole and newest first.
    const auto shared = RecordStore::openShared(m_server.settings(), &why);
    QVERIFY2(shared, qPrintable(problemText(why)));
    for (const UnitRecord &r : records) {
        const auto got = shared->byId(r.id, &why);
        QVERIFY2(got, qPrintable(problemText(why)));
        QCOMPARE(recordToJson(*got), recordToJson(r));
        QCOMPARE(*got, r);
    }
    RecordFilter bySerial;
    bySerial.serial = QStringLiteral("SN-4711");
    const auto found = storedRecords(*shared, &why, bySerial);
    QVERIFY2(found, qPrintable(problemText(why)));
    QCOMPARE(found->size(), 2u);
    QCOMPARE(found->at(0).id, records[2].id);
    QCOMPARE(found->at(1).id, records[0].id);
    // The server compares times as times, whatever the offset they were given in.
    RecordFilter window;
    window.since = records[1].time.toOffsetFromUtc(-5 * 3600);
    window.until = records[1].time.toUTC();
    window.result = RecordResult::Verified;
    const auto inWindow = storedRecords(*shared, &why, window);
    QVERIFY2(inWindow, qPrintable(problemText(why)));
    QCOMPARE(inWindow->size(), 1u);
    QCOMPARE(inWindow->at(0).id, records[1].id);

    // And once with the server's own client, which knows nothing of the tool.
    const auto serialOnServer = m_server.psql(
        QStringLiteral("SELECT serial FROM unit_records WHERE id = '%1';").arg(records[1].id),
        m_server.database());
    QVERIFY2(serialOnServer, qPrintable(m_server.error()));
    QCOMPARE(*serialOnServer, QStringLiteral("SN-4712"));

    // Nothing is left waiting on this bench.
    const auto local = RecordStore::openLocal(o.localPath, &why);
    QVERIFY2(local, qPrintable(problemText(why)));
    QCOMPARE(local->waitingCount(&why), std::optional<int>(0));
}

void SharedStoreTest::recordsWaitWhileTheServerIsAwayAndArriveOnce() {
    const UnitRecord before = sampleWrite(QStringLiteral("SN-1"), 1);
    const std::vector<UnitRecord> whileAway{sampleWrite(QStringLiteral("SN-2"), 2),
                                            sampleWrite(QStringLiteral("SN-3"), 3)};
    const UnitRecord after = sampleWrite(QStringLiteral("SN-4"), 4);
    {
        Recorder recorder(options());
        QStringList sent;
        connect(&recorder, &Recorder::sent, this, [&sent](const QStringList &ids) { sent << ids; });
        QSignalSpy problems(&recorder, &Recorder::problem);
        QSignalSpy recovered(&recorder, &Recorder::recovered);
        QSignalSpy waitingChanged(&recorder, &Recorder::waitingChanged);
        const auto lastWaiting = [&] {
            return waitingChanged.isEmpty() ? -1 : waitingChanged.last().at(0).toInt();
        };

        recorder.record(before);
        QTRY_COMPARE_WITH_TIMEOUT(sent, QStringList{before.id}, WaitMs);

        QVERIFY(m_server.stop());
        for (const UnitRecord &r : whileAway)
            recorder.record(r);
        QTRY_COMPARE_WITH_TIMEOUT(lastWaiting(), 2, WaitMs);
        QCOMPARE(sent.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty(), WaitMs);
        const auto away = problems.last().at(0).value<StoreProblem>();
        QVERIFY2(away.fault == StoreFault::Unreachable, qPrintable(problemText(away)));
        QVERIFY2(away.detail.contains(m_server.socketFolder()), qPrintable(problemText(away)));

        // Back again: what waits goes out by itself, before any other record is made.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        QTRY_COMPARE_WITH_TIMEOUT(lastWaiting(), 0, WaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!recovered.isEmpty(), WaitMs);
        for (const UnitRecord &r : whileAway)
            QCOMPARE(rowsWithId(r.id).value_or(-1), 1);

        recorder.record(after);
        QVERIFY(recorder.flush(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(sent.contains(after.id), WaitMs);
    }

    for (const UnitRecord &r : {before, whileAway[0], whileAway[1], after}) {
        const auto rows = rowsWithId(r.id);
        QVERIFY2(rows, qPrintable(m_server.error()));
        QCOMPARE(*rows, 1);
    }
    StoreProblem why;
    const auto shared = RecordStore::openShared(m_server.settings(), &why);
    QVERIFY2(shared, qPrintable(problemText(why)));
    const auto got = shared->byId(whileAway[1].id, &why);
    QVERIFY2(got, qPrintable(problemText(why)));
    QCOMPARE(*got, whileAway[1]);
}

void SharedStoreTest::theFinderReadsHereWhileTheServerIsAwayAndThereOnceItAnswers() {
    const QString local = m_work->filePath(QStringLiteral("records.sqlite"));
    // This bench's records, made while the server was away: they wait here.
    QVERIFY(m_server.stop());
    std::vector<UnitRecord> made;
    {
        Recorder recorder(options());
        for (int i = 0; i < 5; ++i) {
            made.push_back(sampleWrite(QStringLiteral("SN-FINDER"), i));
            made.back().time = made.front().time.addSecs(i);
            const KeepOutcome kept = recorder.keep(made.back(), QDeadlineTimer(WaitMs));
            QVERIFY2(kept.where == Kept::InFile,
                     qPrintable(kept.problem ? problemText(*kept.problem) : QString()));
        }
    }
    const auto ids = [](const RecordPage &p) {
        QStringList out;
        for (const FoundRecord &f : p.records)
            out << f.record.id + (f.waiting ? QStringLiteral(" waiting") : QString());
        return out;
    };
    QStringList newestFirst;
    for (const UnitRecord &r : made)
        newestFirst.prepend(r.id);
    const QStringList allWaiting = [&] {
        QStringList out;
        for (const QString &id : newestFirst)
            out << id + QStringLiteral(" waiting");
        return out;
    }();

    // One finder, as the History window keeps it across its searches. The server holds other
    // tests' records too: this one's are its serial's.
    RecordFinder finder(FinderSource{local, false, m_server.settings(), {}});
    RecordFilter mine;
    mine.serial = QStringLiteral("SN-FINDER");
    RecordPage page = finder.first(mine, 3, QDeadlineTimer(WaitMs));
    QCOMPARE(page.from, PageSource::Local);
    QVERIFY(page.sharedProblem && page.sharedProblem->fault == StoreFault::Unreachable);
    QVERIFY(!page.problem);
    QCOMPARE(ids(page), allWaiting.mid(0, 3));
    QVERIFY(page.more);
    page = finder.next(3, QDeadlineTimer(WaitMs));
    QCOMPARE(ids(page), allWaiting.mid(3));
    QVERIFY(!page.more);

    // The server back: the next search sends what waits here, then finds it there.
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    page = finder.first(mine, 2, QDeadlineTimer(WaitMs));
    QCOMPARE(page.from, PageSource::Shared);
    QVERIFY2(!page.sharedProblem,
             qPrintable(problemText(page.sharedProblem.value_or(StoreProblem{}))));
    QCOMPARE(page.sent, 5);
    QCOMPARE(ids(page), newestFirst.mid(0, 2));
    for (int from = 2; page.more; from += 2) {
        page = finder.next(2, QDeadlineTimer(WaitMs));
        QVERIFY(!page.problem);
        QCOMPARE(ids(page), newestFirst.mid(from, 2));
    }
    for (const UnitRecord &r : made)
        QCOMPARE(rowsWithId(r.id).value_or(-1), 1);

    // A restart under the finder's feet costs nothing but the connection.
    QVERIFY(m_server.stop());
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
    page = finder.first(mine, 10, QDeadlineTimer(WaitMs));
    QCOMPARE(page.from, PageSource::Shared);
    QCOMPARE(ids(page), newestFirst);
}

void SharedStoreTest::aUserWhoMayOnlyReadAndAddRecordsSendsThem() {
    // The line's administrator makes the tables once (the database's owner connects first); the
    // benches then log in as a user who may only read and add.
    StoreProblem why;
    QVERIFY2(RecordStore::openShared(m_server.settings(), &why), qPrintable(problemText(why)));
    const QString benchPassword = QUuid::createUuid().toString(QUuid::Id128);
    const auto granted =
        m_server.psql(QStringLiteral("DROP ROLE IF EXISTS qmx_line_bench;\n"
                                     "CREATE ROLE qmx_line_bench LOGIN PASSWORD '%1';\n"
                                     "GRANT SELECT ON unit_records_schema TO qmx_line_bench;\n"
                                     "GRANT SELECT, INSERT ON unit_records TO qmx_line_bench;\n")
                          .arg(benchPassword),
                      m_server.database());
    QVERIFY2(granted, qPrintable(m_server.error()));
    QVERIFY(writePassFile(m_server.passLine(benchPassword, QStringLiteral("qmx_line_bench"))));

    Recorder::Options o = options();
    o.shared->user = QStringLiteral("qmx_line_bench");
    const UnitRecord r = sampleWrite(QStringLiteral("SN-77"), 5);
    {
        Recorder recorder(o);
        QSignalSpy sent(&recorder, &Recorder::sent);
        QSignalSpy problems(&recorder, &Recorder::problem);
        recorder.record(r);
        QVERIFY(recorder.flush(WaitMs));
        QVERIFY2(sent.count() == 1 && sent.at(0).at(0).toStringList() == QStringList{r.id},
                 problems.isEmpty()
                     ? "not sent"
                     : qPrintable(problemText(problems.last().at(0).value<StoreProblem>())));
    }
    QCOMPARE(rowsWithId(r.id).value_or(-1), 1);
}

void SharedStoreTest::aRefusedConnectionIsNamedAndRecordingGoesOnLocally_data() {
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("database");
    QTest::addColumn<StoreFault>("fault");
    QTest::addColumn<QString>("detailNames");

    // The detail says where: the server's database; the server's words say whom it refused.
    QTest::addRow("wrong password") << true << QStringLiteral("qmx_records")
                                    << StoreFault::LoginRefused << QStringLiteral("/qmx_records");
    QTest::addRow("no such database")
        << false << QStringLiteral("no_such_records") << StoreFault::NoDatabase
        << QStringLiteral("no_such_records");
}

void SharedStoreTest::aRefusedConnectionIsNamedAndRecordingGoesOnLocally() {
    QFETCH(bool, wrongPassword);
    QFETCH(QString, database);
    QFETCH(StoreFault, fault);
    QFETCH(QString, detailNames);

    const QString wrong = m_wrongPassword;
    SharedStoreSettings settings = m_server.settings();
    settings.database = database;
    // The pass file names the database asked for, so only the password or the database is wrong.
    const QString line = m_server.passLine(wrongPassword ? wrong : m_server.password())
                             .replace(QLatin1Char(':') + m_server.database() + QLatin1Char(':'),
                                      QLatin1Char(':') + database + QLatin1Char(':'));
    QVERIFY(writePassFile(line));

    StoreProblem why;
    QVERIFY(!RecordStore::openShared(settings, &why));
    QCOMPARE(why.fault, fault);
    QVERIFY2(why.detail.contains(detailNames), qPrintable(problemText(why)));
    for (const QString &secret : {m_server.password(), wrong})
        QVERIFY2(!problemText(why).contains(secret), qPrintable(problemText(why)));

    Recorder::Options o = options();
    o.shared = settings;
    const UnitRecord r = sampleWrite(QStringLiteral("SN-9"), 1);
    {
        Recorder recorder(o);
        QSignalSpy kept(&recorder, &Recorder::kept);
        QSignalSpy sent(&recorder, &Recorder::sent);
        QSignalSpy problems(&recorder, &Recorder::problem);
        recorder.record(r);
        QVERIFY(recorder.flush(WaitMs));
        QCOMPARE(kept.count(), 1);
        QCOMPARE(kept.at(0).at(0).toString(), r.id);
        QVERIFY(sent.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!problems.isEmpty(), WaitMs);
        const auto p = problems.last().at(0).value<StoreProblem>();
        QCOMPARE(p.fault, fault);
        for (const QString &secret : {m_server.password(), wrong})
            QVERIFY2(!problemText(p).contains(secret), qPrintable(problemText(p)));
    }
    const auto local = RecordStore::openLocal(o.localPath, &why);
    QVERIFY2(local, qPrintable(problemText(why)));
    const auto kept = local->byId(r.id, &why);
    QVERIFY2(kept, qPrintable(problemText(why)));
    QCOMPARE(*kept, r);
    QCOMPARE(local->waitingCount(&why), std::optional<int>(1));
    QCOMPARE(rowsWithId(r.id).value_or(-1), 0);
}

QTEST_GUILESS_MAIN(SharedStoreTest)
#include "test_shared_store.moc"
