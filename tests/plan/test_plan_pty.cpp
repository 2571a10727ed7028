// qmx920-cli test end to end: the program against simulators on pseudo-terminals (a CTest
// fixture). COM1 to COM4 are units on a test fixture whose voltages each case sets on their
// control sockets; COM5 keeps item 9 ten volts below what it echoes; COM6 never answers.

#include "json_lines.h"
#include "pdf_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <functional>

namespace {

// Upper bound in milliseconds on one CLI call. cli() polls until the program exits or this time
// passes, then gives it one more second before killing it. The longest pause planned here, 60
// seconds in the interrupt test, stays below it.
constexpr int RunLimitMs = 90000;
// initTestCase writes this once as golden.Qcf next to the plan file. The passing plan writes it to
// the unit and then compares against it, so both steps pass on a unit that took the write.
constexpr char Golden[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000\r\n";
// What every fixture unit holds before a case: the simulator's own start values.
constexpr char FixtureStart[] = "set ua1=226 ub1=224 uc1=228 uclose1=225 ua2=222 ub2=223 uc2=221 "
                                "uclose2=222 normal_delay1=10 normal_delay2=10 start_delay=30";

// Each simulator's files share one prefix under QMX_PLAN_SIM_DIR: "<dir>/com3.sock" is its control
// socket, and "<dir>/com3/sim.log" and "<dir>/com3/sim.pid" are its log and process id.
QString simDir(int com) {
    return qEnvironmentVariable("QMX_PLAN_SIM_DIR") + QStringLiteral("/com%1").arg(com);
}

// One command on a fixture unit's control socket; its answer's first word.
QByteArray control(int com, const QByteArray &line) {
    // A fresh socket for each command, so no answer left over from an earlier command can be read
    // as this one's.
    QLocalSocket s;
    s.connectToServer(simDir(com) + QStringLiteral(".sock"));
    // The returned text is never "ok", so a QCOMPARE against "ok" fails and prints why.
    if (!s.waitForConnected(5000))
        return "no control socket";
    // The simulator takes one command per newline-ended line.
    s.write(line + '\n');
    // Polls in 100 ms slices for up to five seconds until a whole line is there. On timeout
    // readLine() gives an empty array and the first word is empty, which also fails the callers'
    // "ok" comparison.
    QDeadlineTimer deadline(5000);
    while (!s.canReadLine() && !deadline.hasExpired())
        s.waitForReadyRead(100);
    // Only the first space-separated word of the trimmed answer is kept, so anything the simulator
    // adds after it is ignored.
    return s.readLine().trimmed().split(' ').value(0);
}

// Frames the simulator has taken so far.
int framesReceived(int com) {
    // Counts every " RX " in the whole log, one per frame the simulator logged as taken, or -1
    // when the log cannot be opened. Callers only compare two counts taken before and after a
    // call.
    QFile f(simDir(com) + QStringLiteral("/sim.log"));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(" RX ")) : -1;
}

// The process id the simulator wrote, or 0 when the file is missing or not a number; Frozen then
// sends no signal.
qint64 simPid(int com) {
    QFile f(simDir(com) + QStringLiteral("/sim.pid"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// A simulator stopped (it answers nothing, as a unit that hangs), and let go again at the end of
// the case whatever happens, so that the fixture can stop it.
struct Frozen {
    // Stays 0 until freeze() finds a pid, so it also tells the watcher in cases() whether the unit
    // is already stopped.
    qint64 pid = 0;
    // SIGSTOP halts the whole simulator process. The port stays open, but nothing is read or
    // answered while it is stopped.
    void freeze(int com) {
        pid = simPid(com);
        if (pid > 0)
            ::kill(pid_t(pid), SIGSTOP);
    }
    // Runs on every way out of cases(), including the early return of a failed QCOMPARE.
    ~Frozen() {
        if (pid > 0)
            ::kill(pid_t(pid), SIGCONT);
    }
};

using qmx::test::jsonLines;

// The result of one CLI call: its exit code, and standard output and error parsed as one JSON
// object per line. The exit code is -1 when the program crashed or was killed at the time limit.
struct Run {
    int exitCode = -1;
    QList<QJsonObject> out, err;

    // The lines of one kind of event, for one port (any port when empty).
    QList<QJsonObject> events(const char *event, const QString &port = {}) const {
        // A linear scan that keeps output order, so events("step", port).value(n) is that port's
        // n-th step line.
        QList<QJsonObject> found;
        for (const QJsonObject &o : out)
            if (o.value("event").toString() == QLatin1String(event) &&
                (port.isEmpty() || o.value("port").toString() == port))
                found << o;
        return found;
    }
    // The first "unit" line for the port, or an empty object when there is none. Values read from
    // an empty object are undefined, so comparisons then fail rather than crash.
    QJsonObject unit(const QString &port) const { return events("unit", port).value(0); }
};

// Called with the lines so far each time more output comes, while the call runs.
using Watcher = std::function<void(const QList<QJsonObject> &lines, QProcess &call)>;

// Whether the lines hold `port`'s step `step` as ended.
bool stepEnded(const QList<QJsonObject> &lines, const QString &port, int step) {
    // Step numbers in the program's lines start at 1: stepEnded(lines, "COM4", 1) is true once a
    // step line for COM4 with step 1 is there.
    return std::any_of(lines.begin(), lines.end(), [&](const QJsonObject &o) {
        return o.value("event").toString() == u"step" && o.value("port").toString() == port &&
               o.value("step").toInt() == step;
    });
}

// One call, its output read as it comes.
Run cli(QStringList args, const Watcher &watch = {}) {
    // Every call asks for JSON lines in English, so the tests compare fixed words such as "pass"
    // and "ended_early".
    args << "--json"
         << "--lang"
         << "en";
    QProcess p;
    p.start(QStringLiteral(QMX_CLI), args);
    // Standard input is closed at once, so the program reads end of file at once instead of
    // waiting on the terminal.
    p.closeWriteChannel();
    Run r;
    QByteArray out;
    QDeadlineTimer deadline(RunLimitMs);
    // Polls every 100 ms. The watcher is called on every pass, even when nothing new came, so it
    // must tolerate seeing the same lines again.
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
        // Only complete lines reach the watcher. For out = "{a}\n{b" the last newline is at index
        // 3, and left(4) hands over just "{a}\n". With no newline yet, lastIndexOf gives -1 and
        // left(0) hands over nothing.
        if (watch)
            watch(jsonLines(out.left(out.lastIndexOf('\n') + 1)), p);
    }
    // Past the limit the program gets one more second. If it still runs it is killed, and the Run
    // comes back with exit code -1 and no lines, so every later comparison in the case fails.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(1000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // Collects what came between the last poll and the exit.
    out += p.readAllStandardOutput();
    // A crash counts as -1, which no case expects.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = jsonLines(out);
    // Standard error is read only after the exit; refusals such as plan_refused and output_refused
    // arrive here.
    r.err = jsonLines(p.readAllStandardError());
    return r;
}

// The records history finds for a serial, as its JSON lines.
QList<QJsonObject> recordsOf(const QString &serial) {
    QProcess p;
    p.start(QStringLiteral(QMX_CLI), {"history", "--serial", serial, "--json"});
    // Waits up to 30 seconds; after that only the lines already written are returned.
    p.waitForFinished(30000);
    return jsonLines(p.readAllStandardOutput());
}

QString uniqueSerial() {
    // "PLAN-" plus the first eight hex digits of a random UUID, so history with this serial finds
    // only the records this call leaves.
    return QStringLiteral("PLAN-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// The outcomes of a unit's steps as the lines said them, in order: "pass,fail".
QString stepOutcomes(const Run &r, const QString &port) {
    // Only steps that produced a step line appear. A two-step plan that stopped at its first step
    // gives just "fail", not "fail,not_run".
    QStringList out;
    for (const QJsonObject &s : r.events("step", port))
        out << s.value("outcome").toString();
    return out.join(u',');
}

} // namespace

class TestPlanPty : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the plan to one fixed file in the test's temporary folder, replacing the previous
    // case's plan. The path comes back empty if the file cannot be written in full, and the
    // program then gets an empty plan argument.
    QString plan(const QByteArray &yaml) {
        const QString path = m_dir.filePath(QStringLiteral("plan.yaml"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(yaml) != yaml.size())
            return {};
        return path;
    }

private slots:
    // Runs once, before all test functions. golden.Qcf sits in the same folder as plan.yaml, which
    // the plans name it by bare file name; missing.Qcf in the refused-plan rows is never written
    // there.
    void initTestCase() {
        QFile golden(m_dir.filePath(QStringLiteral("golden.Qcf")));
        QVERIFY(golden.open(QIODevice::WriteOnly));
        golden.write(Golden);
    }

    // Runs before every test function. COM1 to COM4 go back to their start values, so a "set
    // ua1=190" in one test never reaches the next; COM5 and COM6 are not touched.
    void init() {
        for (int com = 1; com <= 4; ++com)
            QCOMPARE(control(com, FixtureStart), QByteArray("ok"));
    }

    // One call of a plan on units whose fixtures the case sets; its exit status, each unit's
    // verdict and steps, and what its JSON says of the step that did not pass.
    void cases_data() {
        // Each row is one call. "fixture" holds lines such as "1: set ua1=190", which cases()
        // splits at the colon into COM 1 and the command. "units" holds strings such as "COM1 fail
        // fail,pass": the port, the unit's verdict, and the outcomes of the steps that ran.
        QTest::addColumn<QByteArray>("yaml");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("fixture"); // "COM: set ..." before the call
        QTest::addColumn<int>("freeze");          // a COM stopped after its first step; 0: none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("units");  // "PORT verdict steps' outcomes"
        QTest::addColumn<QJsonObject>("failed"); // the first not passed step's measurement

        // A shared header; each row appends its steps indented under "steps:".
        const QByteArray head = "name: EOL\nversion: 3\nsteps:\n";
        // Every action kind once on COM1. "--answers yes" answers the prompt, every step passes,
        // and the exit code is 0.
        QTest::addRow("a passing plan")
            << head + "  - {name: Version, check: {version: \"1.2\", switch1: closed}}\n"
                      "  - {name: Program, write: golden.Qcf, set: {priority: 3}}\n"
                      "  - {name: Held, compare: golden.Qcf, set: {priority: 3}}\n"
                      "  - {name: Source I, measure: {samples: 2, limits: {ua1: [207, 253], "
                      "ub1: [207, 253], uc1: [207, 253]}}}\n"
                      "  - {name: To II, command: close2, wait_for: {switch2: closed}, within: 5}\n"
                      "  - {name: Back to I, wait_for: {switch1: closed}, within: 5}\n"
                      "  - {name: Lamp, prompt: \"Lit?\"}\n"
                      "  - {name: Settle, pause: 0.1}\n"
            << QStringList{"--com", "1", "--answers", "yes"}
            << QStringList{"1: set normal_delay1=2"} << 0 << 0
            << QStringList{"COM1 pass pass,pass,pass,pass,pass,pass,pass,pass"} << QJsonObject();
        // The two limit forms: a [min, max] pair for ua1, and an object with a marginal band for
        // ub1.
        const QByteArray measure = head + "  - {name: V, measure: {limits: {ua1: [207, 253], "
                                          "ub1: {min: 207, max: 253, marginal: 5}}}}\n"
                                          "  - {name: P, pause: 0.1}\n";
        // ua1 is set to 190, below the 207 minimum. The first step fails, the pause never runs,
        // and the exit code is 1. The measurement must report value 190, unit V and both limits.
        QTest::addRow("a measurement outside its limit")
            << measure << QStringList{"--com", "1"} << QStringList{"1: set ua1=190"} << 0 << 1
            << QStringList{"COM1 fail fail"}
            << QJsonObject{{"quantity", "ua1"}, {"value", 190}, {"unit", "V"},
                           {"min", 207},        {"max", 253},   {"outcome", "fail"}};
        // ub1 at 210 sits 3 V above the 207 minimum, inside the 5 V marginal band, so that step is
        // "marginal". Its start value 224 is 17 V clear of the band. The verdict is still pass and
        // the exit code 0.
        QTest::addRow("a marginal measurement")
            << measure << QStringList{"--com", "1"} << QStringList{"1: set ub1=210"} << 0 << 0
            << QStringList{"COM1 pass marginal,pass"} << QJsonObject();
        // An untouched fixture unit is expected to keep switch2 open, so the half second runs out.
        // The failing measurement reports "open" against an expected "closed".
        QTest::addRow("a wait that times out")
            << head + "  - {name: W, wait_for: {switch2: closed}, within: 0.5}\n"
            << QStringList{"--com", "1"} << QStringList{} << 0 << 1 << QStringList{"COM1 fail fail"}
            << QJsonObject{{"quantity", "switch2"},
                           {"value", "open"},
                           {"expected", "closed"},
                           {"outcome", "fail"}};
        // ua1 starts at 226, outside [240, 250]. The step fails, continue_on_fail lets the pause
        // run and pass, and the verdict stays fail.
        QTest::addRow("continue_on_fail goes on")
            << head + "  - {name: V, measure: {limits: {ua1: [240, 250]}}, continue_on_fail: "
                      "true}\n  - {name: P, pause: 0.1}\n"
            << QStringList{"--com", "1"} << QStringList{} << 0 << 1
            << QStringList{"COM1 fail fail,pass"} << QJsonObject();
        // A prompt followed by a pause; the three rows below differ only in how the prompt is
        // answered.
        const QByteArray ask =
            head + "  - {name: Q, prompt: \"Lit?\"}\n  - {name: P, pause: 0.1}\n";
        QTest::addRow("a prompt answered yes")
            << ask << QStringList{"--com", "1", "--answers", "yes"} << QStringList{} << 0 << 0
            << QStringList{"COM1 pass pass,pass"} << QJsonObject();
        QTest::addRow("a prompt answered no")
            << ask << QStringList{"--com", "1", "--answers", "no"} << QStringList{} << 0 << 1
            << QStringList{"COM1 fail fail"} << QJsonObject();
        // With no --answers and standard input closed, the step and the unit end in error, yet
        // this row expects exit code 1, the same as a failure.
        QTest::addRow("a prompt with nobody to ask")
            << ask << QStringList{"--com", "1"} << QStringList{} << 0 << 1
            << QStringList{"COM1 error error"} << QJsonObject();
        // The watcher stops COM4 once its first step ends, and the 2-second pause leaves time for
        // that before the measurement. COM4's measurement then ends in error with a null value,
        // COM1 runs every step to a pass, and the exit code is 3.
        QTest::addRow("a unit that stops answering")
            << head + "  - {name: C, check: {mode: automatic}}\n"
                      "  - {name: P, pause: 2}\n"
                      "  - {name: V, measure: {limits: {ua1: [207, 253]}}}\n"
            << QStringList{"--com", "1,4"} << QStringList{} << 4 << 3
            << QStringList{"COM1 pass pass,pass,pass", "COM4 error pass,pass,error"}
            << QJsonObject{{"quantity", "ua1"}, {"value", QJsonValue()}, {"outcome", "error"}};
        // On COM5 the single write step ends in fail and the exit code is 1. No measurement is
        // checked for it.
        QTest::addRow("a write the unit does not keep")
            << head + "  - {name: Program, write: golden.Qcf}\n"
            << QStringList{"--com", "5"} << QStringList{} << 0 << 1 << QStringList{"COM5 fail fail"}
            << QJsonObject();
        // COM6's only step, a check, ends in error, as does the unit, and the exit code is 3.
        QTest::addRow("a unit that never answers")
            << head + "  - {name: C, check: {mode: automatic}}\n"
            << QStringList{"--com", "6"} << QStringList{} << 0 << 3
            << QStringList{"COM6 error error"} << QJsonObject();
    }

    void cases() {
        QFETCH(QByteArray, yaml);
        QFETCH(QStringList, args);
        QFETCH(QStringList, fixture);
        QFETCH(int, freeze);
        QFETCH(int, exitCode);
        QFETCH(QStringList, units);
        QFETCH(QJsonObject, failed);
        // Fixture commands go to the control sockets before the call starts. A command the
        // simulator does not accept fails the case here, before the program runs.
        for (const QString &f : fixture) {
            const int com = f.section(u':', 0, 0).toInt();
            QCOMPARE(control(com, f.section(u':', 1).trimmed().toUtf8()), QByteArray("ok"));
        }
        // "-{com}" is added to the serial below, and the test then looks up each unit under
        // serial-COM1, serial-COM4 and so on.
        const QString serial = uniqueSerial();
        // The unit to freeze stops answering once its first step has ended.
        Frozen frozen;
        // The check on frozen.pid makes the unit stop only once, though the watcher runs on every
        // poll. frozen outlives the call, so its destructor resumes the process only when cases()
        // returns.
        const Watcher watch = [&](const QList<QJsonObject> &lines, QProcess &) {
            if (freeze && !frozen.pid && stepEnded(lines, QStringLiteral("COM%1").arg(freeze), 1))
                frozen.freeze(freeze);
        };
        const Run r =
            cli(QStringList{"test", plan(yaml), "--serial", serial + "-{com}"} + args, watch);
        QCOMPARE(r.exitCode, exitCode);
        for (const QString &u : units) {
            // "COM4 error pass,pass,error" splits at spaces into the port, the verdict and the
            // outcomes; the outcome list itself has no spaces.
            const QStringList expect = u.split(u' ');
            const QString &port = expect[0];
            QCOMPARE(r.unit(port).value("verdict").toString(), expect[1]);
            QCOMPARE(stepOutcomes(r, port), expect[2]);
            // What the unit's lines say is what its record keeps.
            const QList<QJsonObject> records = recordsOf(serial + u'-' + port);
            const auto test = std::find_if(records.begin(), records.end(), [](auto &o) {
                return o.value("kind").toString() == u"test";
            });
            QVERIFY2(test != records.end(), qPrintable(port));
            // The unit line's "record" must be the id of the stored test record.
            QCOMPARE(test->value("id"), r.unit(port).value("record"));
            // Every step of the plan, those not reached marked so.
            QStringList recorded;
            // Steps not reached are stored as not_run but have no step line, so they are dropped
            // before comparing. A stored "fail,not_run" matches "COM1 fail fail".
            for (const auto &step : test->value("test").toObject().value("steps").toArray())
                if (step.toObject().value("outcome").toString() != u"not_run")
                    recorded << step.toObject().value("outcome").toString();
            QCOMPARE(recorded.join(u','), expect[2]);
        }
        if (failed.isEmpty())
            return;
        // The first step that did not pass, its measurement as scripts read it.
        const QString port = units.last().section(u' ', 0, 0);
        const QJsonObject unit = r.unit(port);
        // failed_step.step counts from 1, so step 3 is that port's third step line, at index 2.
        const int step = unit.value("failed_step").toObject().value("step").toInt();
        const QJsonObject line = r.events("step", port).value(step - 1);
        const QJsonArray measurements = line.value("measurements").toArray();
        // The measurement is matched by quantity, since one step may carry several.
        const auto m = std::find_if(measurements.begin(), measurements.end(), [&](auto v) {
            return v.toObject().value("quantity") == failed.value("quantity");
        });
        QVERIFY2(m != measurements.end(), QJsonDocument(line).toJson());
        // Only the keys the row lists are compared, and extra keys in the line are allowed. A null
        // in the row, as for COM4's ua1, requires a null value.
        for (auto it = failed.begin(); it != failed.end(); ++it)
            QCOMPARE(m->toObject().value(it.key()), it.value());
    }

    // A refused plan opens no port and sends nothing: its place and reason on standard error.
    void refusedPlansSendNothing_data() {
        QTest::addColumn<QByteArray>("yaml");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addRow("min above max") << QByteArray("name: a\nversion: 1\nsteps:\n  - name: V\n"
                                                     "    measure: {limits: {ua1: [253, 207]}}\n")
                                       << "min_above_max" << 5 << 29;
        QTest::addRow("a file that is not there")
            << QByteArray("name: a\nversion: 1\nsteps:\n  - {name: W, write: missing.Qcf}\n")
            << "file_refused" << 4 << 22;
        QTest::addRow("an item that does not exist")
            << QByteArray("name: a\nversion: 1\nsteps:\n  - name: W\n    write: golden.Qcf\n"
                          "    set: {colour: 2}\n")
            << "unknown_item" << 6 << 11;
        QTest::addRow("two actions") << QByteArray("name: a\nversion: 1\nsteps:\n"
                                                   "  - {name: W, pause: 1, prompt: \"Ok?\"}\n")
                                     << "two_actions" << 4 << 25;
    }

    void refusedPlansSendNothing() {
        QFETCH(QByteArray, yaml);
        QFETCH(QString, fault);
        QFETCH(int, line);
        QFETCH(int, column);
        // COM1's frame count before both calls; the same count afterwards shows neither call sent
        // it anything.
        const int before = framesReceived(1);
        // The same plan is refused twice, by --check and by a real run on COM1. Both must exit
        // with 2, write nothing to standard output, and write exactly one error line.
        const Run checked = cli({"test", "--check", plan(yaml)});
        const Run run = cli({"test", plan(yaml), "--com", "1"});
        for (const Run &r : {checked, run}) {
            QCOMPARE(r.exitCode, 2);
            QVERIFY(r.out.isEmpty());
            QCOMPARE(r.err.size(), 1);
            const QJsonObject &e = r.err[0];
            QCOMPARE(e.value("reason").toString(), QStringLiteral("plan_refused"));
            QCOMPARE(e.value("fault").toString(), fault);
            QCOMPARE(e.value("line").toInt(), line);
            QCOMPARE(e.value("column").toInt(), column);
        }
        QCOMPARE(framesReceived(1), before);
    }

    void aCheckedPlanListsItsSteps() {
        // --check on a valid plan, with no --com given.
        const Run r = cli({"test", "--check",
                           plan("name: EOL\nversion: 2\nsteps:\n  - {name: A, pause: 1}\n"
                                "  - {name: B, check: {mode: manual}}\n")});
        QCOMPARE(r.exitCode, 0);
        // One line describes the plan. The hash is checked only for its 64 hex digits, and
        // steps[1] is the second step, the check.
        QCOMPARE(r.out.size(), 1);
        QCOMPARE(r.out[0].value("name").toString(), QStringLiteral("EOL"));
        QCOMPARE(r.out[0].value("sha256").toString().size(), 64);
        QCOMPARE(r.out[0].value("steps").toArray()[1].toObject().value("action").toString(),
                 QStringLiteral("check"));
    }

    // Ctrl+C ends every unit where it is: each says the step it stopped at, and its record
    // keeps the run as ended early.
    void anInterruptEndsEveryUnitEarly() {
        const QString serial = uniqueSerial();
        const QStringList units{"COM1", "COM2"};
        // Guards the signal: the watcher runs on every poll, but SIGINT must go only once.
        bool sent = false;
        const Run r =
            cli({"test",
                 plan("name: EOL\nversion: 1\nsteps:\n"
                      "  - {name: C, check: {mode: automatic}}\n"
                      "  - {name: Long, pause: 60}\n"
                      "  - {name: P, pause: 0.1}\n"),
                 "--com", "1,2", "--serial", serial + "-{com}"},
                [&](const QList<QJsonObject> &lines, QProcess &call) {
                    // Waits until both units have ended step 1, so both are inside the 60-second
                    // pause when the interrupt arrives.
                    if (!sent && stepEnded(lines, units[0], 1) && stepEnded(lines, units[1], 1)) {
                        ::kill(pid_t(call.processId()), SIGINT);
                        sent = true;
                    }
                });
        QVERIFY(sent);
        QCOMPARE(r.exitCode, 3);
        for (const QString &port : units) {
            const QJsonObject unit = r.unit(port);
            QCOMPARE(unit.value("verdict").toString(), QStringLiteral("ended_early"));
            // stopped_at counts from 1, so 2 is the pause that was under way.
            QCOMPARE(unit.value("stopped_at").toInt(), 2);
            // The interrupted pause shows as ended_early. Step 3 was never reached and has no
            // line.
            QCOMPARE(stepOutcomes(r, port), QStringLiteral("pass,ended_early"));
            const QList<QJsonObject> records = recordsOf(serial + u'-' + port);
            const auto test = std::find_if(records.begin(), records.end(), [](auto &o) {
                return o.value("kind").toString() == u"test";
            });
            QVERIFY2(test != records.end(), qPrintable(port));
            QCOMPARE(test->value("result").toString(), QStringLiteral("ended_early"));
            QCOMPARE(test->value("id"), unit.value("record"));
        }
    }

    // Four units at once, each with its own outcome in one call; each record in the store with
    // its measurements.
    void fourUnitsAtOnce() {
        // COM2's ua1 goes below its range and COM3's ub1 into the marginal band; init() resets
        // both before the next test.
        QCOMPARE(control(2, "set ua1=190"), QByteArray("ok"));
        QCOMPARE(control(3, "set ub1=210"), QByteArray("ok"));
        const QString serial = uniqueSerial();
        // "1-3,6" selects COM1, COM2, COM3 and COM6 in one call.
        const Run r = cli({"test",
                           plan("name: EOL\nversion: 5\nsteps:\n"
                                "  - {name: Held, compare: golden.Qcf}\n"
                                "  - {name: V, measure: {samples: 2, limits: {ua1: [207, 253], "
                                "ub1: {min: 207, max: 253, marginal: 5}}}}\n"),
                           "--com", "1-3,6", "--serial", serial + "-{com}"});
        QCOMPARE(r.exitCode, 3);
        // Stored results read "passed", "failed" and "error", unlike the unit lines' verdicts.
        // COM3 is marginal but still stored as passed.
        const std::pair<const char *, const char *> verdicts[] = {
            {"COM1", "passed"}, {"COM2", "failed"}, {"COM3", "passed"}, {"COM6", "error"}};
        for (const auto &[port, result] : verdicts) {
            const QList<QJsonObject> records = recordsOf(serial + u'-' + QLatin1String(port));
            const auto test = std::find_if(records.begin(), records.end(), [](auto &o) {
                return o.value("kind").toString() == u"test";
            });
            QVERIFY2(test != records.end(), port);
            QCOMPARE(test->value("result").toString(), QLatin1String(result));
            QCOMPARE(r.unit(QLatin1String(port)).value("record"), test->value("id"));
            const QJsonArray steps = test->value("test").toObject().value("steps").toArray();
            // Both plan steps are stored for every unit, COM6 included.
            QCOMPARE(steps.size(), 2);
            if (QLatin1String(port) == u"COM6")
                continue; // it never answered: nothing measured
            // The comparison's own record is named by the step, and is in the store too.
            const QString compared = steps[0].toObject().value("record").toString();
            QVERIFY(std::any_of(records.begin(), records.end(),
                                [&](auto &o) { return o.value("id") == compared; }));
            const QJsonArray m = steps[1].toObject().value("measurements").toArray();
            // One measurement per limited quantity, ua1 and ub1, each reporting the two samples
            // the plan asked for.
            QCOMPARE(m.size(), 2);
            QCOMPARE(m[0].toObject().value("samples").toInt(), 2);
        }
        // Reads the unit's second step line, the measure step, and its i-th measurement: 0 is ua1
        // and 1 is ub1.
        const auto measured = [&](const char *port, int i) {
            const QJsonObject unit = r.events("step", QLatin1String(port)).value(1);
            return unit.value("measurements").toArray()[i].toObject();
        };
        QCOMPARE(measured("COM2", 0).value("value").toDouble(), 190.0);
        QCOMPARE(measured("COM2", 0).value("outcome").toString(), QStringLiteral("fail"));
        QCOMPARE(measured("COM3", 1).value("outcome").toString(), QStringLiteral("marginal"));
        // The unit line lists its marginal measurements; COM3 has one, ub1.
        QCOMPARE(r.unit("COM3").value("marginal").toArray().size(), 1);
        QCOMPARE(r.unit("COM6").value("reason").toString(), QStringLiteral("no_reading"));
    }

    // --certificates: one certificate per unit after its run, named for the unit, the day and
    // the verdict; its QR code finds the unit's record with history --id.
    void certificatesForEveryUnit() {
        // COM2's ua1 fails, but continue_on_fail lets its compare run too, so COM2 gets a FAIL
        // certificate for a full run.
        QCOMPARE(control(2, "set ua1=190"), QByteArray("ok"));
        const QString serial = uniqueSerial();
        // The test never creates this folder, and its name holds a space.
        const QString folder = m_dir.filePath(QStringLiteral("certificates/line 3"));
        const Run r =
            cli({"test",
                 plan("name: EOL\nversion: 6\nsteps:\n"
                      "  - {name: V, measure: {samples: 1, limits: {ua1: [207, 253]}},"
                      " continue_on_fail: true}\n"
                      "  - {name: Held, compare: golden.Qcf}\n"),
                 "--com", "1,2,6", "--serial", serial + "-{com}", "--certificates", folder});
        QCOMPARE(r.exitCode, 3);
        // Certificate file names carry the verdict in upper case.
        const std::pair<const char *, const char *> verdicts[] = {
            {"COM1", "PASS"}, {"COM2", "FAIL"}, {"COM6", "ERROR"}};
        for (const auto &[port, verdict] : verdicts) {
            const QJsonObject unit = r.unit(QLatin1String(port));
            const QString path = unit.value("certificate").toString();
            QVERIFY2(QFileInfo(path).dir() == QDir(folder), qPrintable(path));
            // A name such as serial-COM2-<4 digits>-<2>-<2>-FAIL.pdf; only the shape of the date
            // part is checked.
            QVERIFY2(QFileInfo(path).fileName().contains(QRegularExpression(
                         QStringLiteral("^%1-%2-\\d{4}-\\d\\d-\\d\\d-%3\\.pdf$")
                             .arg(serial, QLatin1String(port), QLatin1String(verdict)))),
                     qPrintable(path));
            // A null certificate_reason goes with a certificate that was written.
            QVERIFY(unit.value("certificate_reason").isNull());
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray pdf = f.readAll();
            // The certificate's text must contain the id of the unit's test record.
            QVERIFY(qmx::test::pdfText(pdf).contains(unit.value("record").toString()));
        }
        // COM1 answered and reports version 1.2. COM6 never answered, so it has none.
        QCOMPARE(r.unit("COM1").value("unit_version").toString(), QStringLiteral("1.2"));
        QVERIFY(r.unit("COM6").value("unit_version").isNull());

        // The code on the page, read as a scanner reads it, finds the unit's test record.
        QFile f(r.unit("COM2").value("certificate").toString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString png = m_dir.filePath(QStringLiteral("certificate.png"));
        // Renders the first page to a PNG and scans it for codes. Exactly one must be found, and
        // its text is used as a record id.
        QVERIFY(qmx::test::firstPageAsPng(f.readAll(), png, 150));
        const QStringList codes = qmx::test::codesIn(png);
        QCOMPARE(codes.size(), 1);
        // Runs history in JSON mode and merges standard output and error, so refusal lines are in
        // the list too. It returns the exit code together with the lines.
        const auto history = [](const QStringList &args) {
            QProcess p;
            p.start(QStringLiteral(QMX_CLI), QStringList{"history", "--json"} + args);
            p.waitForFinished(30000);
            return std::pair{p.exitCode(),
                             jsonLines(p.readAllStandardOutput() + p.readAllStandardError())};
        };
        // The scanned code leads back to COM2's test record.
        const auto [status, found] = history({"--id", codes[0]});
        QCOMPARE(status, 0);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].value("kind").toString(), QStringLiteral("test"));
        QCOMPARE(found[0].value("serial").toString(), serial + QStringLiteral("-COM2"));

        // history writes it again for the record; a file of another kind stays unless forced;
        // a record that is not a test's has no certificate.
        const QString again = m_dir.filePath(QStringLiteral("again.pdf"));
        // A file that is not a certificate already sits at the output path.
        QFile other(again);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not a certificate\n");
        other.close();
        // Without --force, history refuses with exit code 2 and leaves the file byte for byte as
        // it was.
        const auto refused = history({"--id", codes[0], "--certificate", again});
        QCOMPARE(refused.first, 2);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("not a certificate\n"));
        other.close();
        // With --force the file is replaced, and the last line is a "certificate" event.
        const auto forced = history({"--id", codes[0], "--certificate", again, "--force"});
        QCOMPARE(forced.first, 0);
        QCOMPARE(forced.second.last().value("event").toString(), QStringLiteral("certificate"));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QVERIFY(qmx::test::pdfText(other.readAll()).contains(codes[0]));
        other.close();
        // steps[1] is the compare step, so its record id names a comparison record, not a test
        // record.
        const QString comparison = found[0]["test"]["steps"][1]["record"].toString();
        QVERIFY(!comparison.isEmpty());
        const QString none = m_dir.filePath(QStringLiteral("comparison.pdf"));
        // Asking that record for a certificate is refused with not_a_test, and no file is created.
        const auto notATest = history({"--id", comparison, "--certificate", none});
        QCOMPARE(notATest.first, 2);
        QCOMPARE(notATest.second.last().value("reason").toString(), QStringLiteral("not_a_test"));
        QVERIFY(!QFile::exists(none));
    }

    // A folder that cannot take certificates is refused before any unit is tested.
    void aCertificatesFolderThatCannotBeUsed() {
        // An empty plain file given where a folder is expected.
        const QString file = m_dir.filePath(QStringLiteral("not-a-folder"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The same count after the call shows nothing was sent to COM1.
        const int before = framesReceived(1);
        const Run r =
            cli({"test", plan("name: EOL\nversion: 1\nsteps:\n  - {name: P, pause: 0.1}\n"),
                 "--com", "1", "--certificates", file});
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err.value(0).value("reason").toString(), QStringLiteral("output_refused"));
        // The message must name the path that was refused.
        QVERIFY(r.err.value(0).value("message").toString().contains(file));
        QCOMPARE(framesReceived(1), before);
    }
};

QTEST_GUILESS_MAIN(TestPlanPty)
#include "test_plan_pty.moc"
