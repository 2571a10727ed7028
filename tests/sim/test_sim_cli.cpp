// The qmx920-sim executable: options, the COMn link's life, stale and foreign links, pulling
// and replugging the line, and fault options reaching the wire.

#include "replies.h"
#include "serial_port.h"
#include "sim_test_util.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qmx;

namespace {

// Bounds every wait on the simulator here: its start, its exit after terminate, each exchange and
// each control socket answer.
constexpr int StartTimeoutMs = 10000;

// One simulator process with its own XDG_DATA_HOME, so its COMn link lands in a temporary port
// map; out gathers its standard output as it arrives, and the tests search it for lines such as
// "linked as".
struct Sim {
    QTemporaryDir xdg;
    QProcess process;
    QByteArray out;

    // The default of 4 matches the --com 4 most tests pass; linkPath(2) gives the temporary
    // directory followed by /qmx920/ports/COM2.
    QString linkPath(int com = 4) const {
        return xdg.path() + QStringLiteral("/qmx920/ports/COM%1").arg(com);
    }
    QString logPath() const { return xdg.path() + QStringLiteral("/sim.log"); }

    // Only the child gets XDG_DATA_HOME here; unplugAndReplug sets it with qputenv for this
    // process too before it opens a SerialPort by COM number.
    void start(const QStringList &args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), xdg.path());
        process.setProcessEnvironment(env);
        // Output is appended as it comes because the tests poll out inside QTRY macros, which run
        // the event loop; the process is the connection's context, so the connection goes with it.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { out += process.readAllStandardOutput(); });
        process.start(QStringLiteral(QMX_SIM_PATH), args);
    }
    // True when nothing runs, or when the process exits normally within StartTimeoutMs of
    // terminate; a normal exit after SIGTERM means the simulator handled the signal instead of
    // being ended by it, and a hang or crash returns false.
    bool stop() {
        if (process.state() == QProcess::NotRunning)
            return true;
        process.terminate();
        return process.waitForFinished(StartTimeoutMs) &&
               process.exitStatus() == QProcess::NormalExit;
    }
    // Kills without terminate's grace: this is the path for tests that fail or return before
    // calling stop, where no exit status is checked.
    ~Sim() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// The file is truncated on opening; false if it cannot be opened or fewer bytes than given were
// written.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Sends a frame and collects what comes back until `length` bytes are in or the time is up.
QByteArray exchange(QSerialPort &port, const QByteArray &frame, int length) {
    port.write(frame);
    port.waitForBytesWritten(StartTimeoutMs);
    QByteArray got;
    QDeadlineTimer deadline(StartTimeoutMs);
    // Polls in 100 ms steps until at least length bytes are in or the deadline passes; a longer
    // reply can come back whole, and the callers compare everything received.
    while (got.size() < length && !deadline.hasExpired())
        if (port.waitForReadyRead(100))
            got += port.readAll();
    return got;
}

} // namespace

// Each slot runs the simulator as a separate process from QMX_SIM_PATH and talks to it over
// pseudo-terminals or its control socket.
class TestSimCli : public QObject {
    Q_OBJECT
private slots:
    void helpNamesEveryOption();
    void badArgumentsRefused_data();
    void badArgumentsRefused();
    void linkLivesAsLongAsTheSimulator();
    void staleLinkReplaced();
    void linkToAnExistingDeviceKept();
    void unplugAndReplug();
    void storeOffsetShowsOnlyInARead();
    void faultOptionsReachTheWire_data();
    void faultOptionsReachTheWire();
    void pacedAnswersTakeTheLineTime();
    void fixtureTransfersOnTheControlSocketsVoltages();
    void scriptSetsVoltagesAtItsTimes();
    void controlSocketPathThatIsNoSocketIsLeftAlone();
};

// Presence is checked only by substring, and "qmx920/ports/COM" shows that the help says where the
// link is made; an option added to the simulator has to be added to this list.
void TestSimCli::helpNamesEveryOption() {
    QProcess p;
    p.start(QStringLiteral(QMX_SIM_PATH), {QStringLiteral("--help")});
    QVERIFY(p.waitForFinished(StartTimeoutMs));
    QCOMPARE(p.exitCode(), 0);
    const QByteArray help = p.readAllStandardOutput();
    for (const char *o : {"--com",          "--force",         "--log",          "--state",
                          "--seed",         "--delay",         "--silent",       "--bad-crc",
                          "--wrong-length", "--corrupt-echo",  "--overflow",     "--overflow-field",
                          "--extra-bytes",  "--random-faults", "--unplug-after", "--replug-after",
                          "--paced",        "--store-offset",  "--fixture",      "--control",
                          "--script",       "qmx920/ports/COM"})
        QVERIFY2(help.contains(o), o);
}

// Each row must make the simulator exit with code 2 and a message on standard error.
void TestSimCli::badArgumentsRefused_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addRow("COM0") << QStringList{"--com", "0"};
    QTest::addRow("COM256") << QStringList{"--com", "256"}; // beyond the tool's highest port
    QTest::addRow("COM text") << QStringList{"--com", "two"};
    QTest::addRow("negative delay") << QStringList{"--delay", "-5"};
    QTest::addRow("probability above 1") << QStringList{"--random-faults", "1.5"};
    // A replug delay only has meaning after an unplug, so alone it is refused.
    QTest::addRow("replug without unplug") << QStringList{"--replug-after", "100"};
    QTest::addRow("store offset of item 20") << QStringList{"--store-offset", "20:1"};
    QTest::addRow("store offset of item 0") << QStringList{"--store-offset", "0:1"};
    QTest::addRow("store offset without delta") << QStringList{"--store-offset", "9"};
    QTest::addRow("store offset, delta text") << QStringList{"--store-offset", "9:less"};
    QTest::addRow("store offset, delta too large") << QStringList{"--store-offset", "9:40000"};
    // The first offset is valid and the second has three fields: one bad repeat refuses the whole
    // command line.
    QTest::addRow("second store offset wrong")
        << QStringList{"--store-offset", "9:-5", "--store-offset", "10:5:1"};
    QTest::addRow("COM given twice") << QStringList{"--com", "3", "--com", "4"};
    QTest::addRow("script that is not there") << QStringList{"--script", "/nonexistent/steps"};
    QTest::addRow("control given twice")
        << QStringList{"--control", "/tmp/a.sock", "--control", "/tmp/b.sock"};
}

// Exit code 2 marks a refused command line, unlike the 1 in linkToAnExistingDeviceKept and
// controlSocketPathThatIsNoSocketIsLeftAlone, where the arguments parse but the setup around them
// is refused.
void TestSimCli::badArgumentsRefused() {
    QFETCH(QStringList, args);
    Sim sim;
    sim.start(args);
    QVERIFY(sim.process.waitForFinished(StartTimeoutMs));
    QCOMPARE(sim.process.exitCode(), 2);
    QVERIFY(!sim.process.readAllStandardError().isEmpty());
    QVERIFY(!QFileInfo(sim.linkPath(2)).isSymLink());
}

// The link is a symlink to the simulator's pseudo-terminal under /dev/pts, and that target appears
// in its output; terminate must remove the link and end with exit code 0.
void TestSimCli::linkLivesAsLongAsTheSimulator() {
    Sim sim;
    sim.start({"--com", "4", "--log", sim.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    const QFileInfo link(sim.linkPath());
    QVERIFY(link.isSymLink());
    QVERIFY(link.symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    QVERIFY(sim.out.contains(link.symLinkTarget().toUtf8()));
    QVERIFY(sim.stop());
    QCOMPARE(sim.process.exitCode(), 0);
    QVERIFY(!QFileInfo(sim.linkPath()).isSymLink());
}

// A link to a terminal that does not exist is replaced without --force.
void TestSimCli::staleLinkReplaced() {
    Sim sim;
    QDir().mkpath(QFileInfo(sim.linkPath()).path());
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/no-such-terminal"), sim.linkPath()));
    sim.start({"--com", "4", "--log", sim.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    QVERIFY(QFileInfo(sim.linkPath()).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    QVERIFY(sim.stop());
}

// A link to a device that does exist is not overwritten: the simulator exits with 1, names --force
// on standard error and leaves /dev/null in place.
void TestSimCli::linkToAnExistingDeviceKept() {
    Sim sim;
    QDir().mkpath(QFileInfo(sim.linkPath()).path());
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), sim.linkPath()));
    sim.start({"--com", "4", "--log", sim.logPath()});
    QVERIFY(sim.process.waitForFinished(StartTimeoutMs));
    QCOMPARE(sim.process.exitCode(), 1);
    QVERIFY(sim.process.readAllStandardError().contains("--force"));
    QCOMPARE(QFileInfo(sim.linkPath()).symLinkTarget(), QStringLiteral("/dev/null"));

    // A fresh Sim has its own temporary directory, so the link to /dev/null is made again there
    // before --force takes it over.
    Sim forced;
    QDir().mkpath(QFileInfo(forced.linkPath()).path());
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), forced.linkPath()));
    forced.start({"--com", "4", "--force", "--log", forced.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(forced.out.contains("linked as"), StartTimeoutMs);
    QVERIFY(QFileInfo(forced.linkPath()).symLinkTarget().startsWith(QStringLiteral("/dev/pts/")));
    QVERIFY(forced.stop());
}

// With --unplug-after 500 and --replug-after 300 the first pty goes away about 0.5 s after start
// and a new one is linked about 0.3 s later, so "linked as" appears twice in the output.
void TestSimCli::unplugAndReplug() {
    Sim sim;
    // This process needs the same port map because the SerialPort further down is opened by COM
    // number, not by path.
    qputenv("XDG_DATA_HOME", sim.xdg.path().toLocal8Bit());
    sim.start(
        {"--com", "4", "--unplug-after", "500", "--replug-after", "300", "--log", sim.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    const QString firstPty = QFileInfo(sim.linkPath()).symLinkTarget();

    // A port open when the line is pulled sees a hang-up, as with a pulled adapter.
    QSerialPort pulled(firstPty);
    // Opened on the first pty's own path, so the hang-up is seen on that terminal even after the
    // link moves to the second one.
    QVERIFY(pulled.open(QIODevice::ReadWrite));
    QSignalSpy errors(&pulled, &QSerialPort::errorOccurred);
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("unplugged"), StartTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), StartTimeoutMs);
    pulled.close();
    // Between pull and replug the link is gone; if one is already there it must be the second.
    QVERIFY(!QFileInfo(sim.linkPath()).isSymLink() || sim.out.count("linked as") == 2);

    QTRY_COMPARE_WITH_TIMEOUT(sim.out.count("linked as"), 2, StartTimeoutMs);
    QVERIFY(QFileInfo(sim.linkPath()).isSymLink());
    QVERIFY(QFileInfo::exists(QFileInfo(sim.linkPath()).symLinkTarget()));
    // Whether the first terminal's number exists again says nothing here: any program on the
    // machine may be given it once it is free. Its hang-up above is what shows the line was pulled.

    // Plugged in again: the same COM number answers.
    SerialPort port;
    port.open(PortDevice::com(4), ControllerLine);
    port.write(request(Func::ReadStatus));
    // A ReadStatus reply is 14 bytes, as the fault table below also expects.
    QTRY_COMPARE_WITH_TIMEOUT(port.bytesWaiting(), 14, StartTimeoutMs);
    QCOMPARE(checkReply(view(port.readAll()), 14), ReplyCheck::Accepted);
    port.close();

    QVERIFY(sim.stop());
    // The link made at the replug is removed on stop just like the first one.
    QVERIFY(!QFileInfo(sim.linkPath()).isSymLink());
    qunsetenv("XDG_DATA_HOME");
}

// Two offsets: each write is echoed exactly, and the function 3 reply carries what was kept.
void TestSimCli::storeOffsetShowsOnlyInARead() {
    Sim sim;
    sim.start({"--com", "4", "--log", sim.logPath(), "--store-offset", "9:-5", "--store-offset",
               "10:+3"});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    QSerialPort port(QFileInfo(sim.linkPath()).symLinkTarget());
    QVERIFY(port.open(QIODevice::ReadWrite));
    // Items 9 and 10 are written as 300 and 172; each echo must equal the frame sent, even though
    // the stored values differ from it.
    for (const auto &[item, value] : {std::pair{9, 300}, std::pair{10, 172}}) {
        const QByteArray frame = command(Func::Write, std::uint8_t(item), std::uint16_t(value));
        QCOMPARE(exchange(port, frame, 8), frame);
    }
    const QByteArray reply = exchange(port, request(Func::ReadParams), 19);
    QCOMPARE(checkReply(view(reply), 19), ReplyCheck::Accepted);
    // Item 9's value is read big-endian from reply bytes 7 and 8 and item 10's from 9 and 10: 300
    // - 5 = 295 and 172 + 3 = 175.
    QCOMPARE(quint8(reply[7]) << 8 | quint8(reply[8]), 295);
    QCOMPARE(quint8(reply[9]) << 8 | quint8(reply[10]), 175);
    port.close();
    QVERIFY(sim.stop());
}

// An expectLength of 0 stands for a withheld answer, and crcHolds says whether checkReply must
// accept what came; --overflow keeps a valid reply, while --extra-bytes is expected to give 11
// bytes to a ReadDelays request that checkReply refuses.
void TestSimCli::faultOptionsReachTheWire_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("req");
    QTest::addColumn<int>("expectLength"); // 0: nothing comes
    QTest::addColumn<bool>("crcHolds");
    QTest::addRow("none") << QString() << request(Func::ReadStatus) << 14 << true;
    QTest::addRow("silent") << QStringLiteral("--silent") << request(Func::ReadStatus) << 0
                            << false;
    QTest::addRow("bad CRC") << QStringLiteral("--bad-crc") << request(Func::ReadStatus) << 14
                             << false;
    QTest::addRow("wrong length") << QStringLiteral("--wrong-length") << request(Func::ReadStatus)
                                  << 13 << false;
    QTest::addRow("corrupt echo") << QStringLiteral("--corrupt-echo")
                                  << command(Func::Command, 3, 0) << 8 << false;
    QTest::addRow("overflow") << QStringLiteral("--overflow") << request(Func::ReadSource2) << 14
                              << true;
    QTest::addRow("extra bytes") << QStringLiteral("--extra-bytes") << request(Func::ReadDelays)
                                 << 11 << false;
}

void TestSimCli::faultOptionsReachTheWire() {
    QFETCH(QString, option);
    QFETCH(QByteArray, req);
    QFETCH(int, expectLength);
    QFETCH(bool, crcHolds);
    Sim sim;
    QStringList args{"--com", "4", "--log", sim.logPath()};
    if (!option.isEmpty())
        args << option;
    sim.start(args);
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);

    QSerialPort port(QFileInfo(sim.linkPath()).symLinkTarget());
    QVERIFY(port.open(QIODevice::ReadWrite));
    port.write(req);
    QByteArray got;
    const auto logText = [&sim] {
        QFile f(sim.logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Silence cannot be shown by waiting for bytes, so the "answer withheld" line in the
    // simulator's log marks when it decided, and a further 50 ms read must still be empty.
    if (expectLength == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("answer withheld"), StartTimeoutMs);
        port.waitForReadyRead(50);
        QCOMPARE(port.readAll(), QByteArray());
    } else {
        // Bytes are gathered over the polls until expectLength is reached; any surplus makes the
        // size comparison that follows fail.
        QTRY_VERIFY_WITH_TIMEOUT((got += port.readAll()).size() >= expectLength, StartTimeoutMs);
        QCOMPARE(got.size(), expectLength);
        QCOMPARE(checkReply(view(got), got.size()) == ReplyCheck::Accepted, crcHolds);
        // The overflow shows as the top bit set in byte 6 of the ReadSource2 reply, while its CRC
        // still holds.
        if (option == QStringLiteral("--overflow"))
            QVERIFY(quint8(got.at(6)) >= 0x80);
        // The corrupted echo matches the command in its first seven bytes, so what checkReply
        // refuses lies past them.
        if (option == QStringLiteral("--corrupt-echo"))
            QCOMPARE(got.left(7), req.left(7));
    }
    port.close();
    QVERIFY(sim.stop());
}

// At 9600 baud 8N2 a status request and its reply are 20 bytes on the line: 22.9 ms at least
// before the reply's last byte is in.
void TestSimCli::pacedAnswersTakeTheLineTime() {
    Sim sim;
    sim.start({"--com", "4", "--paced", "--log", sim.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    QSerialPort port(QFileInfo(sim.linkPath()).symLinkTarget());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QElapsedTimer t;
    t.start();
    port.write(request(Func::ReadStatus));
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += port.readAll()).size() >= 14, StartTimeoutMs);
    const qint64 took = t.nsecsElapsed();
    QCOMPARE(got.size(), 14);
    QCOMPARE(checkReply(view(got), 14), ReplyCheck::Accepted);
    // 20 bytes times 11 bits (start, 8 data, 2 stop) at 9600 baud is 220 / 9600 s, about 22.9 ms,
    // here in nanoseconds.
    QVERIFY2(took >= 20 * 11LL * 1000000000 / 9600, qPrintable(QString::number(took)));
    port.close();
    QVERIFY(sim.stop());
}

namespace {

// One command on the fixture's control socket and its one-line answer.
QByteArray ask(QLocalSocket &control, const QByteArray &line) {
    // If no full line comes within StartTimeoutMs, readLine returns whatever has arrived, possibly
    // nothing; the newline is trimmed off.
    control.write(line + '\n');
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!control.canReadLine() && !deadline.hasExpired())
        control.waitForReadyRead(100);
    return control.readLine().trimmed();
}

// An answer whose second word is t=1234 gives 1234; with no such word, as in an error answer, the
// result is -1.
qint64 unitTime(const QByteArray &answer) {
    const QList<QByteArray> words = answer.split(' ');
    return words.size() > 1 && words[1].startsWith("t=") ? words[1].mid(2).toLongLong() : -1;
}

} // namespace

// Over the real line and socket: the tool shortens the abnormal delay to 1 s, the fixture cuts
// source I, and the unit's own time stamps show the transfer 1 s later and the close after the
// 1 s switch delay.
void TestSimCli::fixtureTransfersOnTheControlSocketsVoltages() {
    Sim sim;
    const QString socket = sim.xdg.path() + QStringLiteral("/control");
    sim.start({"--com", "4", "--fixture", "--control", socket, "--log", sim.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    QVERIFY(sim.out.contains("control socket"));
    QSerialPort port(QFileInfo(sim.linkPath()).symLinkTarget());
    QVERIFY(port.open(QIODevice::ReadWrite));
    // This write is the 1 s delay of the comment above; its echo must match before the fixture's
    // voltages are touched.
    const QByteArray write = command(Func::Write, 6, 1);
    QCOMPARE(exchange(port, write, 8), write);

    QLocalSocket control;
    control.connectToServer(socket);
    QVERIFY(control.waitForConnected(StartTimeoutMs));
    QVERIFY(ask(control, "set ua1=0 ub1=0 uc1=0 nonsense=1").startsWith("error unknown key"));
    QVERIFY(ask(control, "get").contains(" ua1=226 "));
    const QByteArray set = ask(control, "set ua1=0 ub1=0 uc1=0");
    // The set's answer carries the unit time t of the change, and the change times checked below
    // are on that same clock.
    const qint64 t = unitTime(set);
    QVERIFY2(t >= 0, set.constData());
    QByteArray changes;
    // Polled until switch2 closes, asking only for changes from t onward.
    QTRY_VERIFY_WITH_TIMEOUT(
        (changes = ask(control, "changes " + QByteArray::number(t))).contains("switch2=closed"),
        StartTimeoutMs);
    // The part after the first space found from index 3 on is compared; with t = 5000 it must read
    // 5000:source1_state=under_voltage 6000:switch1=open 7000:switch2=closed.
    QCOMPARE(changes.mid(changes.indexOf(' ', 3) + 1),
             QStringLiteral("%1:source1_state=under_voltage %2:switch1=open %3:switch2=closed")
                 .arg(t)
                 .arg(t + 1000)
                 .arg(t + 2000)
                 .toUtf8());
    // The status reply says the same.
    const auto status = decodeStatus(view(exchange(port, request(Func::ReadStatus), 14)));
    QVERIFY(status.ok());
    QCOMPARE(status.value.state1, quint8(0));
    QCOMPARE(status.value.switch1, quint8(1));
    QCOMPARE(status.value.switch2, quint8(0));
    control.disconnectFromServer();
    port.close();
    QVERIFY(sim.stop());
    // Stopping the simulator also removes its control socket file.
    QVERIFY(!QFileInfo::exists(socket));
}

void TestSimCli::scriptSetsVoltagesAtItsTimes() {
    Sim sim;
    const QString script = sim.xdg.path() + QStringLiteral("/steps");
    // Script times are seconds from start, and lines starting with # are skipped: 0.2 and 0.7 show
    // as 200 and 700 in the changes answer, which counts in milliseconds.
    QVERIFY(writeFile(script, "# source II over-voltage for a moment\n0.2 set ua2=280\n"
                              "0.7 set ua2=230\n"));
    const QString socket = sim.xdg.path() + QStringLiteral("/control");
    sim.start({"--com", "4", "--fixture", "--script", script, "--control", socket, "--log",
               sim.logPath()});
    QTRY_VERIFY_WITH_TIMEOUT(sim.out.contains("linked as"), StartTimeoutMs);
    QVERIFY(sim.out.contains("control socket"));
    QLocalSocket control;
    control.connectToServer(socket);
    QVERIFY(control.waitForConnected(StartTimeoutMs));
    QByteArray changes;
    // Without a start time, changes lists everything since the simulator began.
    QTRY_VERIFY_WITH_TIMEOUT((changes = ask(control, "changes")).contains("source2_state=normal"),
                             StartTimeoutMs);
    QVERIFY2(changes.endsWith(" 200:source2_state=over_voltage 700:source2_state=normal"),
             changes.constData());
    QVERIFY(sim.stop());

    // A wrong line refuses the whole script before anything starts, naming file and line.
    QVERIFY(writeFile(script, "0.2 set ua2=280\n\n1 set ua2=hot\n"));
    Sim refused;
    refused.start({"--com", "4", "--fixture", "--script", script});
    QVERIFY(refused.process.waitForFinished(StartTimeoutMs));
    QCOMPARE(refused.process.exitCode(), 2);
    QVERIFY(refused.process.readAllStandardError().contains((script + ":3: ").toUtf8()));
    // The script is checked before the link is made, so a refused script leaves no link behind.
    QVERIFY(!QFileInfo(refused.linkPath()).isSymLink());
}

void TestSimCli::controlSocketPathThatIsNoSocketIsLeftAlone() {
    Sim sim;
    const QString path = sim.xdg.path() + QStringLiteral("/notes.txt");
    QVERIFY(writeFile(path, "keep me"));
    // A path that exists but is not a socket is neither removed nor written: exit code 1, and the
    // file keeps its content.
    sim.start({"--com", "4", "--control", path});
    QVERIFY(sim.process.waitForFinished(StartTimeoutMs));
    QCOMPARE(sim.process.exitCode(), 1);
    QVERIFY(sim.process.readAllStandardError().contains("not a socket"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
    QVERIFY(!QFileInfo(sim.linkPath()).isSymLink());
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSimCli)
#include "test_sim_cli.moc"
