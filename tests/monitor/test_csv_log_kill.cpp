// The CSV log survives its program being killed: a child logs the sampling cycle's readings
// against the simulated controller and says after each row that it is written; it is killed with
// SIGKILL in the middle of a later tick, and the file then holds every row it announced, each
// complete, and nothing cut off.

#include "controller_model.h"
#include "csv_log.h"
#include "link.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "port_selection.h"
#include "reading_row.h"
#include "sampling_cycle.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace qmx;

namespace {

int runChild(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MemoryPort port;
    sim::ControllerModel model;
    sim::MemoryPeer peer(model);
    peer.attach(port);
    openingSequence(port, 1);
    Link link(port);
    SamplingCycle sampling(link);
    ReadingCollector collector(sampling, QStringLiteral("COM1"));
    CsvLog log;
    if (!log.start(QString::fromLocal8Bit(argv[2])).ok())
        return 3;
    QObject::connect(&collector, &ReadingCollector::rowReady, &log, [&log](const ReadingRow &r) {
        log.append(r);
        std::puts("row");
        std::fflush(stdout);
    });
    sampling.resume();
    return app.exec();
}

} // namespace

class CsvLogKillTest : public QObject {
    Q_OBJECT
private slots:
    void rowsSurviveSigkill() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), path});
        QVERIFY(child.waitForStarted());
        int announced = 0;
        const auto readAnnounced = [&] {
            while (child.canReadLine())
                announced += child.readLine().trimmed() == "row";
        };
        QTRY_VERIFY_WITH_TIMEOUT((readAnnounced(), announced >= 3), 30000);
        // Somewhere in the next tick, which takes about two seconds.
        QTest::qWait(int(QRandomGenerator::global()->bounded(2000)));
        readAnnounced();
        const int beforeKill = announced;
        child.kill(); // SIGKILL: no handler, no flush, no destructor runs
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY2(all.endsWith('\n'), "the last row is cut off");
        const QList<QByteArray> lines = all.chopped(1).split('\n');
        QCOMPARE(QString::fromUtf8(lines.front()), csvHeader());
        const int rows = int(lines.size()) - 1;
        // Every row announced is there; at most one more was written before the announcement
        // was read.
        QVERIFY2(rows == beforeKill || rows == beforeKill + 1,
                 qPrintable(QStringLiteral("%1 rows, %2 announced").arg(rows).arg(beforeKill)));
        const qsizetype fields = csvHeader().count(u',') + 1;
        QDateTime previous;
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].split(',');
            QCOMPARE(f.size(), fields);
            const QDateTime t = QDateTime::fromString(QString::fromLatin1(f[0]), Qt::ISODateWithMs);
            QVERIFY(t.isValid());
            QVERIFY(!previous.isValid() || previous < t);
            previous = t;
            QCOMPARE(f[1], QByteArray("COM1"));
            bool ok = false;
            const int ua1 = f[2].toInt(&ok);
            QVERIFY2(ok && ua1 >= sim::ControllerModel::VoltageLow - 5 &&
                         ua1 <= sim::ControllerModel::VoltageHigh + 5,
                     lines[i].constData());
            QCOMPARE(f.at(f.size() - 2), QByteArray("1.2")); // the version, then the reason
            QCOMPARE(f.last(), QByteArray());
        }
    }
};

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    CsvLogKillTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_csv_log_kill.moc"
