/*
 * Runs one plan on several units at once, one thread per unit, and reports each measurement, step
 * and unit back on the PlanRun's own thread. The constructor lays out a UnitRun for every unit,
 * with one StepResult per plan step. start spawns the threads; each runs runUnit through its steps
 * with runStep and posts its signals back with post. unitDone counts the units as they end and
 * emits allEnded after the last. abort reaches a running unit only through its Control, whose flag
 * the steps poll and whose Link pointer lets a shutdown be queued to the unit's thread.
 */
#include "plan_run.h"

#include "plan_steps.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace qmx {

// Gathers the marginal measurements of every step in plan order; the verdict can still be Pass
// while this list is not empty.
std::vector<Measurement> UnitRun::marginal() const {
    std::vector<Measurement> out;
    for (const StepResult &s : steps)
        for (const Measurement &m : s.measurements)
            if (m.outcome == Outcome::Marginal)
                out.push_back(m);
    return out;
}

// Marginal counts as passed, as it does in the verdict. The pointer points into steps, so it is
// valid only while this UnitRun lives unchanged.
const StepResult *UnitRun::firstNotPassed() const {
    for (const StepResult &s : steps)
        if (s.outcome != StepOutcome::Pass && s.outcome != StepOutcome::Marginal)
            return &s;
    return nullptr;
}

// What the run's thread may do to a unit's thread: mark it stopped, and shut its link down there.
struct PlanRun::Control {
    // The unit's thread reads this without the lock; abort sets it before locking, so a unit that
    // has not yet published its link still sees the stop.
    std::atomic<bool> stopped{false};
    // Guards link only, so that abort never queues a shutdown on a Link that runUnit has already
    // let go.
    QMutex lock;
    Link *link = nullptr; // lives in the unit's thread while its steps run
};

PlanRun::PlanRun(Plan plan, std::vector<PlanUnit> units, PlanPortOpener open,
                 PlanAnswerer *answerer, PlanRunOptions options, QObject *parent)
    : QObject(parent), m_plan(std::move(plan)), m_units(std::move(units)), m_open(std::move(open)),
      m_answerer(answerer), m_options(std::move(options)) {
    // Every unit and step has its result before any thread starts, so each thread writes only its
    // own UnitRun and no vector is resized while threads run. Steps that are never reached keep
    // their index and default contents.
    m_results.resize(m_units.size());
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        m_results[i].unit = i;
        m_results[i].port = m_units[i].port;
        m_results[i].serial = m_units[i].serial;
        m_results[i].steps.resize(m_plan.steps.size());
        for (std::size_t k = 0; k < m_plan.steps.size(); ++k)
            m_results[i].steps[k].step = int(k);
        m_controls.push_back(std::make_unique<Control>());
    }
}

// Stops every unit and joins every thread before the members the threads use are destroyed.
PlanRun::~PlanRun() {
    abortAll();
    wait();
}

void PlanRun::wait() {
    for (auto &t : m_threads)
        t->wait();
}

void PlanRun::start() {
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        // The unit's own thread runs its steps, and unitDone is posted back so the count and
        // allEnded are handled on the PlanRun's thread.
        m_threads.emplace_back(QThread::create([this, i] {
            runUnit(i);
            post([this, i] { unitDone(i); });
        }));
        m_threads.back()->start();
    }
    // With no units, no thread posts unitDone, so allEnded is still emitted from the event loop
    // after start returns.
    if (m_units.empty())
        QTimer::singleShot(0, this, &PlanRun::allEnded);
}

// An index past the units is ignored. Setting stopped before taking the lock pairs with runUnit,
// which publishes its link under the same lock and then reads stopped: either abort finds the link
// or runUnit finds the flag.
void PlanRun::abort(std::size_t unit) {
    if (unit >= m_controls.size())
        return;
    Control &c = *m_controls[unit];
    c.stopped = true;
    const QMutexLocker lock(&c.lock);
    // The Link lives in the unit's thread, so shutdown is queued to run there rather than called
    // from this one.
    if (c.link)
        QMetaObject::invokeMethod(c.link, &Link::shutdown, Qt::QueuedConnection);
}

void PlanRun::abortAll() {
    for (std::size_t i = 0; i < m_controls.size(); ++i)
        abort(i);
}

// Queued on this object, so every signal a unit thread asks for is emitted in the PlanRun's thread
// rather than its own.
void PlanRun::post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void PlanRun::unitDone(std::size_t unit) {
    ++m_ended;
    emit unitEnded(m_results[unit]);
    if (!finished())
        return;
    // Each unit posts unitDone just before its thread returns, so this join is brief, and allEnded
    // comes after every thread has ended.
    wait();
    emit allEnded();
}

namespace {

// An EndedEarly step decides the verdict at once. Otherwise Error outranks Fail and Fail outranks
// Pass, while Pass, Marginal and NotRun leave it as it is. Steps Pass, Fail, Error give Error;
// Fail then EndedEarly gives EndedEarly.
Verdict verdictOf(const std::vector<StepResult> &steps) {
    Verdict v = Verdict::Pass;
    for (const StepResult &s : steps) {
        switch (s.outcome) {
        case StepOutcome::EndedEarly:
            return Verdict::EndedEarly;
        case StepOutcome::Error:
            v = Verdict::Error;
            break;
        case StepOutcome::Fail:
            if (v == Verdict::Pass)
                v = Verdict::Fail;
            break;
        default:
            break;
        }
    }
    return v;
}

} // namespace

void PlanRun::runUnit(std::size_t unit) {
    UnitRun &run = m_results[unit];
    Control &control = *m_controls[unit];
    run.started = QDateTime::currentDateTime();
    std::unique_ptr<Port> port;
    // A unit stopped before its turn never opens its port.
    if (!control.stopped) {
        try {
            port = m_open(unit);
        } catch (const PortError &e) {
            run.openFailed = e;
        }
    }
    // Without a port the unit is EndedEarly if stopped and Error otherwise, with stoppedAt 0.
    // openFailed is set only when the opener threw a PortError.
    if (!port) {
        run.verdict = control.stopped ? Verdict::EndedEarly : Verdict::Error;
        run.stoppedAt = 0;
        run.ended = QDateTime::currentDateTime();
        return;
    }
    Link link(*port);
    if (m_options.prepareLink)
        m_options.prepareLink(link);
    {
        // An abort that took the lock before this point finds no link, but its flag is already
        // set, so the check just after this block shuts the link down.
        const QMutexLocker lock(&control.lock);
        control.link = &link;
    }
    if (control.stopped)
        link.shutdown();
    BackupStore backups(m_options.backupDir.isEmpty() ? BackupStore::defaultDir()
                                                      : m_options.backupDir);
    // The stop predicate reads the flag at each call, so a step sees an abort made while it runs.
    StepContext c{link, run.port, &backups, [&control] { return control.stopped.load(); },
                  {},   {},       {}};
    int current = 0;
    c.measured = [this, unit, &current](const Measurement &m) {
        // step is copied from current when the measurement arrives, so the signal names the step
        // that took it even after current moves on.
        post([this, unit, step = current, m] { emit measured(unit, step, m); });
    };
    if (m_answerer) {
        // This runs on the unit's thread and blocks the step until an answer comes, the prompt's
        // time ends, or the link shuts down. Without an answerer, ask stays empty.
        c.ask = [this, unit, &current, &link, &control](const PromptAction &p) {
            const PlanQuestion q{unit,
                                 m_units[unit].port,
                                 m_units[unit].serial,
                                 current,
                                 m_plan.steps[std::size_t(current)].name,
                                 p.question,
                                 p.withinMs};
            post([this, unit, step = current, text = p.question] {
                emit promptAsked(unit, step, text);
            });
            const PlanAnswer answer;
            QEventLoop loop;
            answer.wake(&loop);
            m_answerer->ask(q, answer);
            // The timer and the connection take the loop as their context, so they go with it and
            // cannot quit a later loop.
            QTimer::singleShot(p.withinMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
            QObject::connect(&link, &Link::shuttingDown, &loop, &QEventLoop::quit);
            // An answer already given, or a stop already made, skips the wait; otherwise exec runs
            // until wake, the timer or shuttingDown quits it.
            if (!answer.given() && !control.stopped)
                loop.exec();
            answer.close();
            // Withdrawn whether answered, timed out or stopped, so the question does not stay with
            // the answerer after the step moves on.
            m_answerer->withdraw(q);
            return answer.given();
        };
    }
    bool ended = false;
    for (std::size_t k = 0; k < m_plan.steps.size() && !ended; ++k) {
        const PlanStep &step = m_plan.steps[k];
        current = int(k);
        post([this, unit, k] { emit stepStarted(unit, int(k)); });
        StepResult r = runStep(step, int(k), c);
        const bool failed = r.outcome == StepOutcome::Fail || r.outcome == StepOutcome::Error;
        // A port that is gone or a stop ends the run whatever the plan says about failures.
        ended = r.outcome == StepOutcome::EndedEarly || r.reason == StepReason::PortFailed ||
                (failed && !step.continueOnFail);
        if (ended)
            run.stoppedAt = int(k);
        run.steps[k] = r;
        post([this, unit, r] { emit stepEnded(unit, r); });
    }
    {
        const QMutexLocker lock(&control.lock);
        // Cleared under the lock before link goes out of scope, so no abort queues a shutdown on a
        // destroyed Link.
        control.link = nullptr;
    }
    port->close();
    run.version = c.version;
    // The verdict is taken over all steps, including those not run.
    run.verdict = verdictOf(run.steps);
    run.ended = QDateTime::currentDateTime();
}

} // namespace qmx
