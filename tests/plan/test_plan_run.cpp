// The plan's runner on simulated units in memory, each in its own thread: the events in order,
// each step's outcome and why, prompts that hold nobody else, a stop, a unit that falls silent,
// and the records one run leaves.

#include "controller_model.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "plan_rig.h"
#include "plan_run.h"
#include "unit_record.h"

#include <QJsonArray>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace qmx;
using plan_rig::validPlan;

namespace {

// A unit on the bench: the controller model behind a memory port, made in the unit's thread. A
// unit that falls silent takes no more frames.
struct SimUnit {
    // Called with the unit's fresh model and fault injector after the bench defaults are set, so
    // it can override them. Left empty, the defaults stand.
    std::function<void(sim::ControllerModel &, sim::FaultInjector &)> setup;
    // Set from the test's thread and read by Gate as frames come in, so it is atomic. Once true,
    // no frame reaches the model.
    std::atomic<bool> silent{false};
    // When true, the opener throws a Missing PortError instead of making a port.
    bool missing = false;
};

// Sits between the memory port and the simulated peer. While the flag is false, bytes pass on
// unchanged; once it is true they are dropped, so the model sees no request and sends nothing
// back.
class Gate : public PortPeer {
public:
    // Holds references only: the peer is a member of the same SimBox, and the flag lives in a
    // SimUnit that the bench keeps behind a unique_ptr.
    Gate(sim::MemoryPeer &inner, std::atomic<bool> &silent) : m_inner(inner), m_silent(silent) {}
    void received(const QByteArray &bytes, MemoryPort &port) override {
        if (!m_silent)
            m_inner.received(bytes, port);
    }

private:
    sim::MemoryPeer &m_inner;
    std::atomic<bool> &m_silent;
};

// Lives with its port, in the unit's thread.
class SimBox : public QObject {
public:
    // Member order matters: peer is built from model and gate from peer, so they must stay
    // declared as model, peer, gate. The port is the parent, so the box is deleted with it.
    SimBox(std::atomic<bool> &silent, QObject *parent)
        : QObject(parent), peer(model), gate(peer, silent) {}
    sim::ControllerModel model;
    sim::MemoryPeer peer;
    Gate gate;
};

struct Bench {
    // unique_ptr keeps each SimUnit at a fixed address, because gates hold references to its
    // atomic flag and std::atomic cannot be moved.
    std::vector<std::unique_ptr<SimUnit>> units;

    explicit Bench(int n) {
        for (int i = 0; i < n; ++i)
            units.push_back(std::make_unique<SimUnit>());
    }
    std::vector<PlanUnit> planUnits() const {
        std::vector<PlanUnit> out;
        for (std::size_t i = 0; i < units.size(); ++i)
            out.push_back({QStringLiteral("COM%1").arg(i + 1), QStringLiteral("SN-%1").arg(i + 1)});
        return out;
    }
    PlanPortOpener opener() {
        // The lambda captures the bench, so the bench must outlive every run that uses this
        // opener. It is called with the unit's index.
        return [this](std::size_t i) -> std::unique_ptr<Port> {
            SimUnit &u = *units[i];
            if (u.missing)
                throw PortError(PortError::Kind::Missing, QStringLiteral("/dev/ttyUSB9"));
            auto port = std::make_unique<MemoryPort>();
            auto *box = new SimBox(u.silent, port.get());
            // With drift off and fixed voltages, the tests below expect ua1 to read exactly 230,
            // the first value given for source 1.
            box->model.setDrift(false);
            box->model.setVoltages(1, {230, 231, 229, 228});
            box->model.setVoltages(2, {221, 222, 223, 224});
            // Each reply comes 2 ms after its request.
            box->peer.setReplyDelayMs(2);
            if (u.setup)
                u.setup(box->model, box->peer.faults());
            // The port talks to the gate rather than the peer; that is what lets `silent` cut the
            // unit off.
            port->setPeer(&box->gate);
            // Every memory port is opened as com(1) whatever its index; the plan unit's name is
            // what tells COM1 from COM2.
            port->open(PortDevice::com(1), ControllerLine);
            return port;
        };
    }
};

PlanRunOptions options(const QString &backups) {
    PlanRunOptions o;
    // Every link the runner prepares waits for the unit's reply when reading.
    o.prepareLink = [](Link &link) { link.setReadWait(ReadWait::UntilReply); };
    // Write steps keep their backups in this folder; the passing-plan test checks that a backup
    // path was set.
    o.backupDir = backups;
    return o;
}

// An answerer the test drives: it keeps the questions and answers when told.
class HeldAnswers : public PlanAnswerer {
public:
    // Keeps the question with its callback; nothing is answered until the test calls answer().
    void ask(const PlanQuestion &q, const PlanAnswer &answer) override {
        // Questions come in from the units' threads while the test's thread reads the list, so
        // every member access takes the lock.
        const QMutexLocker lock(&m_lock);
        m_asked.push_back({q, answer});
    }
    void withdraw(const PlanQuestion &q) override {
        const QMutexLocker lock(&m_lock);
        m_withdrawn.push_back(q.unit);
    }
    int asked() {
        const QMutexLocker lock(&m_lock);
        return int(m_asked.size());
    }
    // Answers the question of `unit`; false when it has not been asked.
    bool answer(std::size_t unit, bool yes) {
        const QMutexLocker lock(&m_lock);
        for (const auto &[q, a] : m_asked)
            if (q.unit == unit) {
                a(yes);
                return true;
            }
        return false;
    }
    std::vector<PlanQuestion> questions() {
        const QMutexLocker lock(&m_lock);
        std::vector<PlanQuestion> out;
        for (const auto &entry : m_asked)
            out.push_back(entry.first);
        return out;
    }

private:
    QMutex m_lock;
    std::vector<std::pair<PlanQuestion, PlanAnswer>> m_asked;
    std::vector<std::size_t> m_withdrawn;
};

// Step names in step order, for example {"pass", "ended_early", "not_run"}.
QStringList outcomes(const UnitRun &run) {
    QStringList out;
    for (const StepResult &s : run.steps)
        out << stepOutcomeName(s.outcome);
    return out;
}

bool runToEnd(PlanRun &run, int ms) {
    // The spy exists before start(), so an allEnded emitted before wait() is not missed. wait()
    // spins the event loop, which also delivers the signals the test's lambdas are connected to.
    QSignalSpy ended(&run, &PlanRun::allEnded);
    run.start();
    // False when the time runs out first.
    return ended.wait(ms);
}

} // namespace

class TestPlanRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Every action on one unit, and the events a listener sees, in order.
    void aPassingPlanAndItsEvents() {
        // One step of each action kind, all expected to pass on the bench's defaults.
        const Plan plan = validPlan(R"(name: EOL
version: 7
steps:
  - name: Version
    check: {version: "1.2", mode: automatic}
  - name: Program
    write: golden.Qcf
    set: {priority: 3, generator_contact: 1}
  - name: Held
    compare: golden.Qcf
    set: {priority: 3, generator_contact: 1}
  - name: Source I
    measure: {samples: 2, limits: {ua1: [207, 253], uclose1: {min: 200, max: 240, marginal: 15}}}
  - name: Transfer
    command: close2
    wait_for: {switch2: closed}
    within: 5
  - name: Lamp
    prompt: Lit?
  - name: Settle
    pause: 0.1
)");
        Bench bench(1);
        FixedAnswerer yes(true);
        PlanRun run(plan, bench.planUnits(), bench.opener(), &yes, options(m_dir.path()));
        QStringList events;
        // Step indices in these signals start at 0, unlike the CLI's lines.
        connect(&run, &PlanRun::stepStarted, this,
                [&](std::size_t, int step) { events << QStringLiteral("start %1").arg(step); });
        connect(&run, &PlanRun::measured, this, [&](std::size_t, int step, const Measurement &m) {
            events << QStringLiteral("measured %1 %2 %3")
                          .arg(step)
                          .arg(m.expected.quantity, outcomeName(m.outcome));
        });
        connect(&run, &PlanRun::promptAsked, this, [&](std::size_t, int step, const QString &q) {
            events << QStringLiteral("asked %1 %2").arg(step).arg(q);
        });
        connect(&run, &PlanRun::stepEnded, this, [&](std::size_t, const StepResult &r) {
            events << QStringLiteral("end %1 %2").arg(r.step).arg(stepOutcomeName(r.outcome));
        });
        connect(&run, &PlanRun::unitEnded, this, [&](const UnitRun &u) {
            events << QStringLiteral("unit %1").arg(verdictName(u.verdict));
        });
        QVERIFY(runToEnd(run, 30000));
        // Only the check, the measure and the wait emit measured signals; write, compare, prompt
        // and pause emit none. The marginal uclose1 makes step 3 marginal, yet the unit still
        // passes.
        const QStringList expected{"start 0",
                                   "measured 0 version pass",
                                   "measured 0 mode pass",
                                   "end 0 pass",
                                   "start 1",
                                   "end 1 pass",
                                   "start 2",
                                   "end 2 pass",
                                   "start 3",
                                   "measured 3 ua1 pass",
                                   "measured 3 uclose1 marginal",
                                   "end 3 marginal",
                                   "start 4",
                                   "measured 4 switch2 pass",
                                   "end 4 pass",
                                   "start 5",
                                   "asked 5 Lit?",
                                   "end 5 pass",
                                   "start 6",
                                   "end 6 pass",
                                   "unit pass"};
        QCOMPARE(events, expected);

        const UnitRun &u = run.results()[0];
        QCOMPARE(u.verdict, Verdict::Pass);
        QVERIFY(!u.stoppedAt);
        // steps[1] is Program: written, read back as verified, and backed up in the folder from
        // options().
        QCOMPARE(u.steps[1].write->end, WriteEnd::Verified);
        QVERIFY(!u.steps[1].write->backupPath.isEmpty());
        // steps[2] compares against the same file and settings just written, so there are no
        // differences.
        QCOMPARE(u.steps[2].comparison->differences.size(), std::size_t(0));
        const Measurement &ua1 = u.steps[3].measurements[0];
        // 230 is source 1's first value, set by the opener.
        QCOMPARE(ua1.value, std::optional<double>(230));
        QCOMPARE(ua1.samples, 2);
        // Marginal ones are counted and named.
        QCOMPARE(u.marginal().size(), std::size_t(1));
        QCOMPARE(u.marginal()[0].expected.quantity, QStringLiteral("uclose1"));
    }

    // How each kind of failure ends a step, and what it does to the rest of the run.
    void stepOutcomes_data() {
        QTest::addColumn<QByteArray>("steps");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QString>("reason"); // of the first step that did not pass
        QTest::addColumn<QString>("verdict");
        // ua1 reads 230 on the bench, outside [240, 250], so the step fails. Without
        // continue_on_fail the pause is not_run.
        QTest::addRow("outside a limit stops the run")
            << QByteArray("  - {name: V, measure: {limits: {ua1: [240, 250]}}}\n"
                          "  - {name: P, pause: 0.01}\n")
            << QStringList{"fail", "not_run"} << "outside_limits"
            << "fail";
        QTest::addRow("continue_on_fail goes on")
            << QByteArray("  - {name: V, measure: {limits: {ua1: [240, 250]}}, "
                          "continue_on_fail: true}\n"
                          "  - {name: P, pause: 0.01}\n")
            << QStringList{"fail", "pass"} << "outside_limits"
            << "fail";
        // The bench unit is expected to keep switch2 open, so 0.3 s runs out.
        QTest::addRow("a wait that times out")
            << QByteArray("  - {name: W, wait_for: {switch2: closed}, within: 0.3}\n")
            << QStringList{"fail"} << "timed_out"
            << "fail";
        // The bench unit's main source is not source_2. The check fails with the same reason as a
        // number outside its limits.
        QTest::addRow("a state that is not the one expected")
            << QByteArray("  - {name: C, check: {main_source: source_2}}\n") << QStringList{"fail"}
            << "outside_limits"
            << "fail";
        QTest::addRow("a prompt answered no")
            << QByteArray("  - {name: Q, prompt: \"Lit?\"}\n  - {name: P, pause: 0.01}\n")
            << QStringList{"fail", "not_run"} << "answered_no"
            << "fail";
        // The compare expects over_voltage 250, which the unit does not hold, so the step ends as
        // differs.
        QTest::addRow("a compare that differs")
            << QByteArray("  - {name: D, compare: golden.Qcf, set: {over_voltage: 250}}\n")
            << QStringList{"fail"} << "differs"
            << "fail";
        // NoOnce answers only the first prompt, with no. The second prompt gets no answer within
        // 0.2 s and ends in error. The verdict takes the error, while the reason still comes from
        // the first step that did not pass.
        QTest::addRow("an error after a failure that went on")
            << QByteArray("  - {name: Q, prompt: \"Lit?\", continue_on_fail: true}\n"
                          "  - {name: R, prompt: \"Again?\", within: 0.2}\n")
            << QStringList{"fail", "error"} << "answered_no"
            << "error";
    }

    void stepOutcomes() {
        QFETCH(QByteArray, steps);
        QFETCH(QStringList, outcomes);
        QFETCH(QString, reason);
        QFETCH(QString, verdict);
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n" + steps);
        Bench bench(1);
        // "no" to the first question, none to a second.
        class NoOnce : public PlanAnswerer {
        public:
            // Post-increment: only the call that finds m_asked at 0 answers.
            void ask(const PlanQuestion &, const PlanAnswer &a) override {
                if (!m_asked++)
                    a(false);
            }
            int m_asked = 0;
        } answers;
        PlanRun run(plan, bench.planUnits(), bench.opener(), &answers, options(m_dir.path()));
        QVERIFY(runToEnd(run, 30000));
        const UnitRun &u = run.results()[0];
        // QFETCH made a local named outcomes that hides the helper; the :: qualifier reaches the
        // helper.
        QCOMPARE(::outcomes(u), outcomes);
        QVERIFY(u.firstNotPassed());
        QCOMPARE(stepReasonName(u.firstNotPassed()->reason), reason);
        QCOMPARE(verdictName(u.verdict), verdict);
    }

    // The wait ends when its time is up, judged by the step's own time stamps.
    void aWaitIsBoundedByThePlan() {
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n"
                                    "  - {name: W, wait_for: {switch2: closed}, within: 1.5}\n");
        Bench bench(1);
        // No answerer at all; this plan has no prompt that would need one.
        PlanRun run(plan, bench.planUnits(), bench.opener(), nullptr, options(m_dir.path()));
        QVERIFY(runToEnd(run, 30000));
        const StepResult &s = run.results()[0].steps[0];
        QCOMPARE(s.reason, StepReason::TimedOut);
        // Measured from the step's own start and end times, not from the test's clock.
        const qint64 took = s.started.msecsTo(s.ended);
        // At least its time; at most one sampling tick beyond it.
        QVERIFY2(took >= 1500 && took < 1500 + 1500, qPrintable(QString::number(took)));
        // The last state read before time ran out was open.
        QCOMPARE(s.measurements[0].word, std::optional<QString>(QStringLiteral("open")));
    }

    void aPromptWithNobodyToAskIsAnError() {
        const Plan plan =
            validPlan("name: EOL\nversion: 1\nsteps:\n  - {name: Q, prompt: \"Lit?\"}\n");
        Bench bench(1);
        // A prompt step with no answerer ends in error with NoAnswerer, and the unit's verdict is
        // error.
        PlanRun run(plan, bench.planUnits(), bench.opener(), nullptr, options(m_dir.path()));
        QVERIFY(runToEnd(run, 30000));
        QCOMPARE(run.results()[0].steps[0].outcome, StepOutcome::Error);
        QCOMPARE(run.results()[0].steps[0].reason, StepReason::NoAnswerer);
        QCOMPARE(run.results()[0].verdict, Verdict::Error);
    }

    // One unit's open question holds nobody else: the other unit asks, is answered and ends
    // while the first still waits; then the first is answered.
    void aPromptHoldsOnlyItsUnit() {
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n"
                                    "  - {name: Q, prompt: \"Lit?\"}\n"
                                    "  - {name: V, measure: {limits: {ua1: [207, 253]}}}\n");
        Bench bench(2);
        HeldAnswers answers;
        PlanRun run(plan, bench.planUnits(), bench.opener(), &answers, options(m_dir.path()));
        QSignalSpy unitEnded(&run, &PlanRun::unitEnded);
        QSignalSpy allEnded(&run, &PlanRun::allEnded);
        run.start();
        // Both units must reach their prompt before either is answered; QTRY polls while running
        // the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(answers.asked(), 2, 10000);
        for (const PlanQuestion &q : answers.questions()) {
            QCOMPARE(q.question, QStringLiteral("Lit?"));
            // The question carries the serial of the unit asking: SN-1 for unit 0, SN-2 for unit
            // 1.
            QCOMPARE(q.serial, QStringLiteral("SN-%1").arg(q.unit + 1));
        }
        // Unit 1 (COM2) is answered first; it goes on to its measure and ends while unit 0 still
        // waits.
        QVERIFY(answers.answer(1, true));
        QVERIFY(unitEnded.wait(10000));
        QCOMPARE(unitEnded.takeFirst()[0].value<UnitRun>().unit, std::size_t(1));
        // Unit 0 has not ended, because its question is still open.
        QVERIFY(unitEnded.isEmpty());
        QVERIFY(answers.answer(0, true));
        QVERIFY(allEnded.wait(10000));
        QCOMPARE(run.results()[0].verdict, Verdict::Pass);
        QCOMPARE(run.results()[1].verdict, Verdict::Pass);
    }

    // A stop ends that unit's step where it is; the other unit runs on to its end.
    void abortEndsOneUnitEarly() {
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n"
                                    "  - {name: C, check: {switch1: closed}}\n"
                                    "  - {name: P, pause: 2}\n"
                                    "  - {name: V, check: {switch1: closed}}\n");
        Bench bench(2);
        PlanRun run(plan, bench.planUnits(), bench.opener(), nullptr, options(m_dir.path()));
        // Aborts unit 0 as soon as its pause, step index 1, starts. The lambda runs on the test's
        // thread when the signal is delivered.
        connect(&run, &PlanRun::stepStarted, this, [&run](std::size_t unit, int step) {
            if (unit == 0 && step == 1)
                run.abort(0);
        });
        QVERIFY(runToEnd(run, 30000));
        const UnitRun &stopped = run.results()[0];
        QCOMPARE(stopped.verdict, Verdict::EndedEarly);
        QCOMPARE(stopped.stoppedAt, std::optional<int>(1));
        // The check passed, the pause ended early, and the last check never ran.
        QCOMPARE(outcomes(stopped), (QStringList{"pass", "ended_early", "not_run"}));
        // Cut short: well before the pause's two seconds.
        const StepResult &pause = stopped.steps[1];
        // The pause took under 1500 ms against the 2 s it asked for.
        QVERIFY2(pause.started.msecsTo(pause.ended) < 1500,
                 qPrintable(QString::number(pause.started.msecsTo(pause.ended))));
        QCOMPARE(run.results()[1].verdict, Verdict::Pass);
    }

    // A program that ends stops every unit and has their runs at once, without its event loop:
    // the unit that waited for its operator ended early there.
    void stoppedAndWaitedForWithoutTheEventLoop() {
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n"
                                    "  - {name: C, check: {switch1: closed}}\n"
                                    "  - {name: L, prompt: \"Lit?\"}\n"
                                    "  - {name: V, check: {switch1: closed}}\n");
        Bench bench(1);
        HeldAnswers answers;
        PlanRun run(plan, bench.planUnits(), bench.opener(), &answers, options(m_dir.path()));
        run.start();
        // Waits until the prompt has been asked, so the unit is inside step 1.
        QTRY_COMPARE_WITH_TIMEOUT(answers.asked(), 1, 30000);
        // abortAll() then wait() block without running the event loop; once wait() returns, the
        // results are complete.
        run.abortAll();
        run.wait();
        const UnitRun &stopped = run.results()[0];
        QCOMPARE(stopped.verdict, Verdict::EndedEarly);
        QCOMPARE(outcomes(stopped), (QStringList{"pass", "ended_early", "not_run"}));
        QVERIFY(stopped.ended.isValid());
    }

    // A unit that stops answering mid-plan is an error where it fell silent; the other passes.
    void aUnitThatFallsSilent() {
        // The pause lets the test silence the unit between its steps.
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n"
                                    "  - {name: C, check: {switch1: closed}}\n"
                                    "  - {name: P, pause: 0.5}\n"
                                    "  - {name: V, measure: {limits: {ua1: [207, 253]}}}\n"
                                    "  - {name: H, compare: golden.Qcf}\n");
        Bench bench(2);
        PlanRun run(plan, bench.planUnits(), bench.opener(), nullptr, options(m_dir.path()));
        // Silences unit 0 when its first step ends. The 0.5 s pause gives the signal time to
        // arrive before the measure talks to the unit.
        connect(&run, &PlanRun::stepEnded, this, [&bench](std::size_t unit, const StepResult &r) {
            if (unit == 0 && r.step == 0)
                bench.units[0]->silent = true;
        });
        QVERIFY(runToEnd(run, 30000));
        const UnitRun &silent = run.results()[0];
        // The measure gets no reading and ends in error; the compare after it is not_run.
        QCOMPARE(outcomes(silent), (QStringList{"pass", "pass", "error", "not_run"}));
        QCOMPARE(silent.steps[2].reason, StepReason::NoReading);
        // No value is kept for a reading that never came.
        QCOMPARE(silent.steps[2].measurements[0].value, std::optional<double>());
        QCOMPARE(silent.verdict, Verdict::Error);
        // stoppedAt counts from 0 here: 2 is the measure step.
        QCOMPARE(silent.stoppedAt, std::optional<int>(2));
        QCOMPARE(outcomes(run.results()[1]), (QStringList{"pass", "pass", "pass", "pass"}));
    }

    void aPortThatDoesNotOpen() {
        const Plan plan = validPlan("name: EOL\nversion: 1\nsteps:\n  - {name: P, pause: 0.01}\n");
        Bench bench(2);
        // The opener throws for unit 0 only; unit 1 still opens and runs.
        bench.units[0]->missing = true;
        PlanRun run(plan, bench.planUnits(), bench.opener(), nullptr, options(m_dir.path()));
        QVERIFY(runToEnd(run, 30000));
        const UnitRun &u = run.results()[0];
        QVERIFY(u.openFailed);
        // The kind of the thrown PortError is kept in the unit's result.
        QCOMPARE(u.openFailed->kind(), PortError::Kind::Missing);
        QCOMPARE(u.verdict, Verdict::Error);
        QCOMPARE(outcomes(u), QStringList{"not_run"});
        // Nothing was done to it: nothing to record.
        QVERIFY(testRecords(plan, u, RecordOrigin{}, QString()).empty());
        QCOMPARE(run.results()[1].verdict, Verdict::Pass);
    }

    // One run's records: the write's and the comparison's own, then the test's, naming them,
    // with each measurement; the test's survives its JSON.
    void aRunsRecords() {
        const Plan plan = validPlan(R"(name: EOL
version: 7
steps:
  - {name: Program, write: golden.Qcf}
  - {name: Held, compare: golden.Qcf, set: {over_voltage: 250}, continue_on_fail: true}
  - {name: Source I, measure: {samples: 1, limits: {ua1: [207, 253]}}}
)");
        Bench bench(1);
        PlanRun run(plan, bench.planUnits(), bench.opener(), nullptr, options(m_dir.path()));
        QVERIFY(runToEnd(run, 30000));
        const RecordOrigin origin{QStringLiteral("bench"), QStringLiteral("op"),
                                  QStringLiteral("qmx920-cli"), QStringLiteral("1.2")};
        // The port's location is passed in separately from the run's results.
        const std::vector<UnitRecord> records =
            testRecords(plan, run.results()[0], origin, QStringLiteral("/dev/ttyUSB0"));
        // Both the write and the compare leave records of their own, so there are three records in
        // this order: write, comparison, test.
        QCOMPARE(records.size(), std::size_t(3));
        const UnitRecord &write = records[0], &comparison = records[1], &test = records[2];
        QCOMPARE(write.kind, RecordKind::Write);
        QCOMPARE(write.result, RecordResult::Verified);
        // The stored name is under /line/plans rather than the bare file name the plan gives.
        QCOMPARE(write.fileName, QStringLiteral("/line/plans/golden.Qcf"));
        QCOMPARE(comparison.kind, RecordKind::Comparison);
        QCOMPARE(comparison.result, RecordResult::Differs);
        // Only the over_voltage item differs.
        QCOMPARE(comparison.differing, std::vector<std::uint8_t>{OverVoltageItem});
        QCOMPARE(test.kind, RecordKind::Test);
        // Failed because the compare failed; continue_on_fail let the measure still run.
        QCOMPARE(test.result, RecordResult::Failed);
        QCOMPARE(test.serial, QStringLiteral("SN-1"));
        QCOMPARE(test.port, QStringLiteral("COM1"));
        QCOMPARE(test.portLocation, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(test.fileName, plan.file);
        QCOMPARE(test.fileSha256, plan.sha256);
        for (const UnitRecord &r : records)
            QCOMPARE(r.serial, QStringLiteral("SN-1"));
        const TestRecord &t = *test.test;
        QCOMPARE(t.planName, QStringLiteral("EOL"));
        // The plan version is kept as text.
        QCOMPARE(t.planVersion, QStringLiteral("7"));
        // The measure step read the status, which carries the software version.
        QCOMPARE(t.unitVersion, QStringLiteral("1.2"));
        // Each step's recordId names the record that step produced.
        QCOMPARE(t.steps[0].recordId, write.id);
        QCOMPARE(t.steps[1].recordId, comparison.id);
        QCOMPARE(t.steps[1].outcome, StepOutcome::Fail);
        QCOMPARE(t.steps[1].reason, StepReason::Differs);
        QCOMPARE(t.steps[2].line, 6);
        QCOMPARE(t.steps[2].measurements[0].value, std::optional<double>(230));

        // In JSON the measurement sits at test.steps[2].measurements[0].
        const QJsonObject json = recordToJson(test);
        const QJsonObject m = json.value(QStringLiteral("test"))
                                  .toObject()
                                  .value(QStringLiteral("steps"))
                                  .toArray()[2]
                                  .toObject()
                                  .value(QStringLiteral("measurements"))
                                  .toArray()[0]
                                  .toObject();
        QCOMPARE(m.value(QStringLiteral("quantity")).toString(), QStringLiteral("ua1"));
        QCOMPARE(m.value(QStringLiteral("value")).toDouble(), 230.0);
        QCOMPARE(m.value(QStringLiteral("unit")).toString(), QStringLiteral("V"));
        QCOMPARE(m.value(QStringLiteral("min")).toDouble(), 207.0);
        QCOMPARE(m.value(QStringLiteral("max")).toDouble(), 253.0);
        QCOMPARE(m.value(QStringLiteral("outcome")).toString(), QStringLiteral("pass"));
        // Reading the JSON back must give a record equal to the one written.
        QCOMPARE(recordFromJson(json), std::optional<UnitRecord>(test));

        // A record kept before the unit's version was: read back without it.
        QJsonObject older = json;
        // The "unit_version" key is taken out of the nested test object; reading must still
        // succeed, with an empty version and the same steps.
        QJsonObject olderTest = older.value(QStringLiteral("test")).toObject();
        olderTest.remove(QStringLiteral("unit_version"));
        older.insert(QStringLiteral("test"), olderTest);
        const std::optional<UnitRecord> read = recordFromJson(older);
        QVERIFY(read);
        QVERIFY(read->test->unitVersion.isEmpty());
        QCOMPARE(read->test->steps, t.steps);
    }
};

QTEST_GUILESS_MAIN(TestPlanRun)
#include "test_plan_run.moc"
