// The link against qmx920-sim answering every request 450 ms late, past the 400 ms wait: each
// answer is its own request's late answer with its true round trip, never another request's
// reply, and the counters add up.

#include "link.h"
#include "serial_port.h"
#include "wire_log.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qmx;

namespace {

// Starts the simulator with a 450 ms delay as COM1 under a private data folder, and opens the
// tool's end of the line on the port link it creates.
struct LateSim {
    QTemporaryDir dir;
    QProcess process;
    SerialPort port; // the tool's end, open once started

    QString link() const { return dir.path() + QStringLiteral("/qmx920/ports/COM1"); }
    bool start() {
        // XDG_DATA_HOME is set only in the child's environment; this process reaches the port
        // through link(), built from the same folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(dir.path() + QStringLiteral("/sim.out"));
        process.setStandardErrorFile(dir.path() + QStringLiteral("/sim.out"));
        process.start(QStringLiteral(QMX_SIM_PATH),
                      {QStringLiteral("--com"), QStringLiteral("1"), QStringLiteral("--delay"),
                       QStringLiteral("450"), QStringLiteral("--state"),
                       dir.path() + QStringLiteral("/state")});
        // Startup counts as failed unless the process starts and the port link appears as a
        // symlink within 15 s; the port is opened only after that.
        if (!process.waitForStarted() ||
            !QTest::qWaitFor([this] { return QFileInfo(link()).isSymLink(); }, 15000))
            return false;
        port.open(PortDevice::at(link()), ControllerLine);
        return true;
    }
    // Closes the port before stopping the simulator, and kills it if it has not ended 5 s after
    // terminate.
    ~LateSim() {
        port.close();
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class LateControllerTest : public QObject {
    Q_OBJECT
private slots:
    // The windows' reads, each its full wait, in the sampling cycle's order.
    void lateAnswersAreCountedAsLate() {
        LateSim sim;
        QVERIFY(sim.start());
        Link link(sim.port);
        WireLog log(link);
        const Func order[] = {Func::ReadSource1, Func::ReadSource2, Func::ReadDelays,
                              Func::ReadStatus};
        // Three rounds of four reads give 12 requests, each expected to end unaccepted because its
        // answer arrives after its wait.
        for (int round = 0; round < 3; ++round)
            for (const Func f : order)
                QVERIFY(!link.read(f, f == Func::ReadStatus ? Link::StatusWaitMs : Link::DataWaitMs)
                             .accepted());
        link.discardInput();

        int late = 0;
        const auto &frames = log.frames();
        // Only received events are checked: each must be a late answer or no reply, never taken,
        // and a late one must carry its own request's function byte.
        for (qsizetype i = frames.firstIndex(); i <= frames.lastIndex(); ++i) {
            const WireEvent &e = frames.at(i);
            if (e.sent)
                continue;
            QVERIFY2(e.fate == RxFate::Late || e.fate == RxFate::NoReply,
                     qPrintable(QString::fromLatin1(e.bytes.toHex(' '))));
            if (e.fate != RxFate::Late)
                continue;
            ++late;
            QCOMPARE(e.bytes[1], e.request[1]); // under its own function
            QVERIFY2(*e.roundTripMs() >= 440, qPrintable(QString::number(*e.roundTripMs())));
        }
        // Of the 12 requests, at least 10 must have their answer recorded as late.
        QVERIFY(late >= 10);
        // Per function: nothing answered, nothing discarded, every sent request accounted for as
        // an outcome or still in flight, and a median round trip of at least 440 ms.
        for (const auto &[code, c] : log.counters().functions) {
            QCOMPARE(c.answered, 0);
            QCOMPARE(c.wrongLength + c.badCrc + c.otherDiscards, 0);
            QCOMPARE(c.sent, c.outcomes() + c.inFlight);
            QVERIFY(c.late >= 1);
            QVERIFY(*c.medianRoundTripMs() >= 440);
        }
    }

    // The command line's read listens one wait longer and names the fault: late, not silent.
    void commandLineReadSaysLate() {
        LateSim sim;
        QVERIFY(sim.start());
        Link link(sim.port);
        // Waiting until a reply, with one extra data wait of grace, lets the 450 ms answer arrive
        // and be classed as late rather than no reply.
        link.setReadWait(ReadWait::UntilReply);
        link.setLateGraceMs(Link::DataWaitMs);
        WireLog log(link);
        const ReadResult r = link.read(Func::ReadOptions, Link::DataWaitMs);
        QVERIFY(!r.accepted());
        QCOMPARE(readFault(r), ReadFault::Late);
        const FunctionCounters &c = log.counters().functions.at(1);
        QCOMPARE(c.sent, 1);
        QCOMPARE(c.late, 1);
        QCOMPARE(c.noReply, 0);
    }
};

QTEST_GUILESS_MAIN(LateControllerTest)
#include "test_late_controller.moc"
