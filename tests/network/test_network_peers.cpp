// The command line end to end through converters on the loopback interface: the simulator's own
// (raw and RFC 2217), ser2net (raw and RFC 2217) and pyserial's RFC 2217 server, each in front of
// a simulator's pseudo-terminal. A checked write of a value whose frame holds 0xFF, a parameter
// read and a monitor tick must send the very frames the serial port sends and take the same
// replies, as the tool's own trace of its line shows them.
// Every peer is started here and ends with the test (a parent-death signal, a closed stdin).

#include "peers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace peers;

namespace {

constexpr int Com = 4;
// A factory file: the write sends all of it, item 9 overridden to 255 (its frame: 00 FF).
constexpr char FactoryFile[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000";

// The frames a run of the tool sent and the replies and echoes it took, in order, from its own
// trace of the line (the link's debug lines): "TX <bytes>" and "RX <bytes>".
QStringList sentAndTaken(const QByteArray &trace) {
    static const QRegularExpression line(QStringLiteral(
        "\\b(TX ([0-9A-F]{2}( [0-9A-F]{2})*)|RX ([0-9A-F]{2}( [0-9A-F]{2})*) Taken)$"));
    QStringList out;
    for (const QByteArray &raw : trace.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw).trimmed());
        if (m.hasMatch())
            out << (m.captured(2).isEmpty() ? QStringLiteral("RX ") + m.captured(4)
                                            : QStringLiteral("TX ") + m.captured(2));
    }
    return out;
}

struct Rig {
    QTemporaryDir dir;
    QProcess sim, peer;
    QString pty, simUrl;
    QStringList trace; // what the tool's runs sent and took, run after run

    QProcessEnvironment env() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        return e;
    }
    ~Rig() {
        for (QProcess *p : {&peer, &sim}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->closeWriteChannel();
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }

    QString log() const { return dir.filePath(QStringLiteral("sim.log")); }

    bool startSim(const QStringList &network) {
        sim.setProcessEnvironment(env());
        dieWithParent(sim);
        sim.start(QStringLiteral(QMX_SIM),
                  QStringList{"--com", QString::number(Com), "--seed", "7", "--log", log()} +
                      network);
        QString out;
        const QRegularExpression ptyRe(QStringLiteral("controller on (\\S+)"));
        const QRegularExpression urlRe(QStringLiteral("serving (\\S+)"));
        const bool ready = QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(sim.readAllStandardOutput());
                return out.contains(QStringLiteral("linked as")) &&
                       (!network.contains(QStringLiteral("--tcp")) || urlRe.match(out).hasMatch());
            },
            10000);
        pty = ptyRe.match(out).captured(1);
        simUrl = urlRe.match(out).captured(1);
        return ready;
    }

    void mapCom(const QString &location) {
        QDir().mkpath(dir.filePath(QStringLiteral("config/qmx920")));
        QFile f(dir.filePath(QStringLiteral("config/qmx920/ports.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("COM%1=%2\n").arg(Com).arg(location).toUtf8());
    }

    QJsonObject cli(const QStringList &args, int *exitCode = nullptr) {
        QProcess p;
        QProcessEnvironment e = env();
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qmx920.link.debug=true"));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(QMX_CLI),
                args + QStringList{"--com", QString::number(Com), "--json", "--lang", "en"});
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
        }
        if (exitCode)
            *exitCode = p.exitCode();
        trace += sentAndTaken(p.readAllStandardError());
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }

    // The frames the simulator took from the tool, in order, without their times: to follow a
    // write under way from outside.
    QStringList framesFromTool() const {
        QFile f(log());
        f.open(QIODevice::ReadOnly);
        QStringList frames;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const qsizetype at = line.indexOf(" RX "); at > 0)
                frames << QString::fromLatin1(line.mid(at + 4));
        return frames;
    }

    QString file() {
        const QString path = dir.filePath(QStringLiteral("factory.Qcf"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(FactoryFile);
        return path;
    }
};

struct Session {
    QJsonObject write, read, monitor;
    QStringList frames;
};

// Starts the converter in front of the rig's simulator; the location to map COM4 to.
QString startPeer(Rig &rig, const QString &peer) {
    if (peer.startsWith(QLatin1String("sim")))
        return rig.simUrl;
    if (peer.startsWith(QLatin1String("ser2net")))
        return startSer2net(rig.peer, rig.dir.path(), rig.pty, freePort(),
                            peer.endsWith(QLatin1String("rfc2217")));
    // pyserial's server: it ends when its stdin closes, that is with this test.
    dieWithParent(rig.peer);
    rig.peer.start(systemPython(),
                   {QStringLiteral(QMX_PYSERIAL_PEER), rig.pty, QStringLiteral("300")});
    QString out;
    const bool listening = QTest::qWaitFor(
        [&] {
            out += QString::fromUtf8(rig.peer.readAllStandardOutput());
            return out.contains(u'\n');
        },
        10000);
    if (!listening)
        return {}; // it never said where it listens
    return QStringLiteral("rfc2217://127.0.0.1:%1").arg(out.trimmed());
}

// Item 9 as a read gave it; -1 when it is not there.
int overVoltage(const QJsonObject &read) {
    for (const QJsonValue &v : read.value("items").toArray())
        if (v.toObject().value("item").toInt() == 9)
            return v.toObject().value("value").toInt(-1);
    return -1;
}

Session runSession(Rig &rig) {
    Session s;
    s.write = rig.cli({"write", rig.file(), "--set", "9=255"});
    s.read = rig.cli({"read"});
    s.monitor = rig.cli({"monitor", "--count", "1"});
    s.frames = rig.trace;
    return s;
}

} // namespace

class TestNetworkPeers : public QObject {
    Q_OBJECT

    Session m_serial;

private slots:
    void initTestCase() {
        Rig rig;
        QVERIFY(rig.startSim({}));
        m_serial = runSession(rig);
        QCOMPARE(m_serial.write.value("result").toString(), QStringLiteral("verified"));
        QVERIFY(!m_serial.frames.isEmpty());
        QCOMPARE(overVoltage(m_serial.read), 255);
        // The value's frame holds 0xFF: a missed escape would corrupt it on a Telnet peer. Its
        // echo comes back whole.
        const QString frame9 = QStringLiteral("01 02 00 09 00 FF 48 E8");
        QVERIFY2(m_serial.frames.contains(QStringLiteral("TX ") + frame9) &&
                     m_serial.frames.contains(QStringLiteral("RX ") + frame9),
                 qPrintable(m_serial.frames.join(u'\n')));
    }

    void sameFramesAndValuesAsTheSerialPort_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QStringList>("simOptions");
        QTest::newRow("simulator raw") << "sim" << QStringList{"--tcp", "0"};
        QTest::newRow("simulator rfc2217") << "sim" << QStringList{"--tcp", "0", "--rfc2217"};
        QTest::newRow("ser2net raw") << "ser2net raw" << QStringList{};
        QTest::newRow("ser2net rfc2217") << "ser2net rfc2217" << QStringList{};
        QTest::newRow("pyserial rfc2217") << "pyserial" << QStringList{};
    }
    void sameFramesAndValuesAsTheSerialPort() {
        QFETCH(QString, peer);
        QFETCH(QStringList, simOptions);
        if (peer.startsWith(QLatin1String("ser2net")) && ser2net().isEmpty())
            QSKIP("ser2net is not installed here (the set-up script installs it)");
        Rig rig;
        QVERIFY(rig.startSim(simOptions));
        const QString location = startPeer(rig, peer);
        if (location.isEmpty())
            QFAIL(qPrintable(QStringLiteral("the peer did not start: ") +
                             QString::fromUtf8(rig.peer.readAllStandardError())));
        rig.mapCom(location);
        const Session s = runSession(rig);
        QCOMPARE(s.write.value("result").toString(), QStringLiteral("verified"));
        QCOMPARE(s.read.value("items"), m_serial.read.value("items"));
        QCOMPARE(overVoltage(s.read), 255);
        QCOMPARE(s.monitor.value("result"), m_serial.monitor.value("result"));
        QCOMPARE(s.frames, m_serial.frames);
    }

    // The converter killed while a write is under way: the end report names what was written
    // and what not, as for an adapter pulled out, and the tool connects again once the
    // converter is back.
    void converterKilledMidWrite() {
        if (ser2net().isEmpty())
            QSKIP("ser2net is not installed here (the set-up script installs it)");
        Rig rig;
        QVERIFY(rig.startSim({"--delay", "150"}));
        const QString location = startPeer(rig, QStringLiteral("ser2net raw"));
        QVERIFY(!location.isEmpty());
        rig.mapCom(location);

        QProcess write;
        write.setProcessEnvironment(rig.env());
        write.start(QStringLiteral(QMX_CLI), {"write", rig.file(), "--set", "9=255", "--com",
                                              QString::number(Com), "--json", "--lang", "en"});
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.framesFromTool().filter(QRegularExpression("^01 02 ")).size() >= 3; },
            30000));
        rig.peer.kill();
        QVERIFY(write.waitForFinished(60000));
        QVERIFY(write.exitCode() != 0);
        const QJsonObject report =
            QJsonDocument::fromJson(write.readAllStandardOutput().trimmed().split('\n').last())
                .object();
        // As for a serial port that goes away: every item of the write is either written or
        // named as not written.
        QVERIFY2(report.value("result").toString() == QStringLiteral("port_failed"),
                 QJsonDocument(report).toJson().constData());
        QVERIFY(!report.value("not_written").toArray().isEmpty());
        QCOMPARE(report.value("written").toArray().size() +
                     report.value("not_written").toArray().size(),
                 m_serial.write.value("written").toArray().size());

        // Back again (on a port of its own): the next run reaches the controller, which holds
        // what the report said was written.
        rig.peer.waitForFinished();
        const QString back = startPeer(rig, QStringLiteral("ser2net raw"));
        QVERIFY(!back.isEmpty());
        rig.mapCom(back);
        const QJsonObject read = rig.cli({"read"});
        QCOMPARE(read.value("result").toString(), QStringLiteral("ok"));
        const QJsonArray written = report.value("written").toArray();
        qsizetype found = 0;
        for (const QJsonValue &w : written)
            for (const QJsonValue &r : read.value("items").toArray())
                if (r.toObject().value("item") == w.toObject().value("item")) {
                    QCOMPARE(r.toObject().value("value"), w.toObject().value("value"));
                    ++found;
                }
        QCOMPARE(found, written.size());
    }
};

QTEST_GUILESS_MAIN(TestNetworkPeers)
#include "test_network_peers.moc"
