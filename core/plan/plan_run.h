#pragma once
// A plan run on several units at once: each unit gets a thread with its own port and link, as the
// command line runs its ports, so that the whole run takes as long as its slowest unit. What
// happens comes back as typed events in the thread that made the run, in each unit's order; the
// command line prints them, the station window shows them. Nothing here makes a sentence.

#include "checked_write.h"
#include "controller_values.h"
#include "link.h"
#include "plan.h"
#include "plan_answers.h"
#include "plan_outcome.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace qmx {

struct PlanUnit {
    QString port;   // "COM3" or a device as given: names the unit in every event
    QString serial; // the unit's serial, empty when none was given
};

// A comparison as the compare step made it.
struct PlanComparison {
    std::optional<ControllerValues> held; // what the controller holds; nullopt: not read
    Func failedAt = Func::ReadOptions;    // when not read: the request without a usable answer
    ReadFault fault = ReadFault::NoReply; // and what came instead
    std::vector<Difference> differences;  // as the file's values were sent
};

struct StepResult {
    int step = 0; // from 0, as in the plan
    StepOutcome outcome = StepOutcome::NotRun;
    StepReason reason = StepReason::None;
    std::vector<Measurement> measurements;
    std::optional<CheckedWriteResult> write;  // write: the checked write as it ended
    std::optional<PlanComparison> comparison; // compare
    std::optional<bool> answer;               // prompt: the operator's answer
    QDateTime started, ended;
};

struct UnitRun {
    std::size_t unit = 0;
    QString port;
    QString serial;
    std::optional<PortError> openFailed; // the port did not open: nothing was sent
    std::vector<StepResult> steps;       // one per step of the plan, in its order
    Verdict verdict = Verdict::Error;
    // The step where the run ended before its last one (a failed step, a port lost, a stop).
    std::optional<int> stoppedAt;
    QDateTime started, ended;
    // The unit's software version from the last status reply of the run ("1.2"); empty when no
    // step read the status.
    QString version;

    // The measurements that passed only at the margin, in step order.
    std::vector<Measurement> marginal() const;
    // The first step that did not pass, if any.
    const StepResult *firstNotPassed() const;
};

// Opens unit `unit`'s port, in the unit's own thread, where the port then lives. Throws PortError
// when it cannot.
using PlanPortOpener = std::function<std::unique_ptr<Port>(std::size_t unit)>;

struct PlanRunOptions {
    // Called on each unit's link before its first frame (the command line ends its reads at the
    // checked reply, for instance).
    std::function<void(Link &)> prepareLink;
    QString backupDir; // where the writes' backups go; empty: BackupStore's default folder
};

class PlanRun : public QObject {
    Q_OBJECT
public:
    // answerer: asked for every prompt; none: every prompt is an error (nobody to ask).
    PlanRun(Plan plan, std::vector<PlanUnit> units, PlanPortOpener open, PlanAnswerer *answerer,
            PlanRunOptions options = {}, QObject *parent = nullptr);
    // Stops every unit that still runs and waits for its thread.
    ~PlanRun() override;

    const Plan &plan() const { return m_plan; }
    const std::vector<PlanUnit> &units() const { return m_units; }

    // Every unit starts at once; returns at once.
    void start();
    // The unit's run ends where it is: the step under way ends early, the rest are not run, and
    // its verdict is ended_early. From the run's thread; a unit that has ended is left alone.
    void abort(std::size_t unit);
    void abortAll();
    // Waits until every unit's thread has ended (promptly after abortAll()): results() then hold
    // each unit's run, though unitEnded may not have reached its listeners. For a program that
    // is about to end and records what was stopped.
    void wait();

    bool finished() const { return m_ended == m_units.size(); }
    // Each unit's run, complete once it has ended.
    const std::vector<UnitRun> &results() const { return m_results; }

signals:
    void stepStarted(std::size_t unit, int step);
    void measured(std::size_t unit, int step, const qmx::Measurement &m);
    // The operator is asked (through the answerer, at the same moment).
    void promptAsked(std::size_t unit, int step, const QString &question);
    void stepEnded(std::size_t unit, const qmx::StepResult &result);
    // The unit's verdict, with every step as it ended.
    void unitEnded(const qmx::UnitRun &run);
    void allEnded();

private:
    struct Control;
    void runUnit(std::size_t unit);
    // Runs f in the run's own thread (events leave the unit's thread in its order).
    void post(std::function<void()> f);
    void unitDone(std::size_t unit);

    Plan m_plan;
    std::vector<PlanUnit> m_units;
    PlanPortOpener m_open;
    PlanAnswerer *m_answerer;
    PlanRunOptions m_options;
    std::vector<UnitRun> m_results;
    std::vector<std::unique_ptr<Control>> m_controls;
    std::vector<std::unique_ptr<QThread>> m_threads;
    std::size_t m_ended = 0;
};

} // namespace qmx
