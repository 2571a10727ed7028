#include "plan_steps.h"

#include "reading_row.h"
#include "sampling_cycle.h"

#include <QEventLoop>
#include <QTimer>

#include <limits>

namespace qmx {

namespace {

// The quantity's value in a row: a number, a word, or nothing when its reading did not come.
QJsonValue fieldOf(const ReadingRow &row, const QString &quantity) {
    for (const RowField &f : rowFields(row))
        if (f.key == quantity)
            return f.value;
    return {};
}

bool needsCorrections(const std::vector<Expectation> &expect) {
    return std::any_of(expect.begin(), expect.end(),
                       [](const Expectation &e) { return e.quantity.startsWith(u"corr_"); });
}

// Sampling ticks of the monitor's own cycle, the first at once and the next on its timer, until
// `count` rows, `enough` says so, the deadline passes (the tick under way ends first) or the run
// is stopped.
std::vector<ReadingRow> takeTicks(StepContext &c, int count, std::optional<int> withinMs,
                                  bool corrections,
                                  const std::function<bool(const ReadingRow &)> &enough = {}) {
    std::vector<ReadingRow> rows;
    if (c.stopped())
        return rows;
    SamplingCycle cycle(c.link);
    ReadingCollector collector(cycle, c.port);
    if (!corrections)
        cycle.skipCorrections();
    QEventLoop loop;
    bool timeUp = false;
    const auto end = [&] {
        cycle.pause();
        loop.quit();
    };
    QObject::connect(&collector, &ReadingCollector::rowReady, &loop, [&](const ReadingRow &row) {
        rows.push_back(row);
        if (const QString v = row.versionText(); !v.isEmpty())
            c.version = v;
        // Every sample reads the corrections again when they are measured.
        if (corrections)
            cycle.reloadCorrections();
        if (int(rows.size()) >= count || timeUp || c.stopped() || (enough && enough(row)))
            end();
    });
    QObject::connect(&c.link, &Link::shuttingDown, &loop, end);
    QTimer deadline;
    deadline.setSingleShot(true);
    // A coarse timer may fire 5 % early: a wait is never shorter than the plan says.
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timeUp = true;
        cycle.pause();
        if (!c.link.busy())
            loop.quit();
    });
    if (withinMs)
        deadline.start(*withinMs);
    cycle.resume();
    QTimer::singleShot(0, &cycle, &SamplingCycle::onTimer);
    loop.exec();
    cycle.pause();
    return rows;
}

// One expectation judged over rows: a number's median when every row carried it, a word as the
// last row had it.
Measurement measureOf(const Expectation &e, const std::vector<ReadingRow> &rows) {
    Measurement m;
    m.expected = e;
    std::vector<double> values;
    for (const ReadingRow &row : rows) {
        const QJsonValue v = fieldOf(row, e.quantity);
        if (v.isDouble())
            values.push_back(v.toDouble());
        else if (v.isString())
            m.word = v.toString();
        if (!v.isNull())
            ++m.samples;
    }
    m.value = median(values);
    // A sample that did not come is not made up by the others.
    m.outcome =
        m.samples < int(rows.size()) || rows.empty() ? Outcome::Error : judge(e, m.value, m.word);
    return m;
}

bool holds(const std::vector<Expectation> &expect, const ReadingRow &row) {
    return std::all_of(expect.begin(), expect.end(), [&row](const Expectation &e) {
        const Outcome o = measureOf(e, {row}).outcome;
        return o == Outcome::Pass || o == Outcome::Marginal;
    });
}

// A step without a usable reading: the port gone, the run stopped, or the unit silent.
StepReason noReadingReason(StepContext &c) {
    if (c.stopped())
        return StepReason::EndedEarly;
    return c.link.port().isOpen() ? StepReason::NoReading : StepReason::PortFailed;
}

// Judges the measurements into the step: its worst outcome and why.
void judgeStep(StepResult &r, StepContext &c) {
    Outcome o = Outcome::Pass;
    for (const Measurement &m : r.measurements) {
        o = worst(o, m.outcome);
        c.measured(m);
    }
    r.outcome = stepOutcome(o);
    if (o == Outcome::Fail)
        r.reason = StepReason::OutsideLimits;
    else if (o == Outcome::Error)
        r.reason = noReadingReason(c);
}

void expectOnce(StepResult &r, StepContext &c, const std::vector<Expectation> &expect,
                int samples) {
    const std::vector<ReadingRow> rows =
        takeTicks(c, samples, std::nullopt, needsCorrections(expect));
    for (const Expectation &e : expect)
        r.measurements.push_back(measureOf(e, rows));
    judgeStep(r, c);
}

void waitFor(StepResult &r, StepContext &c, const WaitForAction &w) {
    const std::vector<ReadingRow> rows =
        takeTicks(c, std::numeric_limits<int>::max(), w.withinMs, needsCorrections(w.expect),
                  [&w](const ReadingRow &row) { return holds(w.expect, row); });
    const std::vector<ReadingRow> last =
        rows.empty() ? std::vector<ReadingRow>{} : std::vector<ReadingRow>{rows.back()};
    for (const Expectation &e : w.expect)
        r.measurements.push_back(measureOf(e, last));
    judgeStep(r, c);
    // What did not hold by the end of the time failed to come about in it.
    if (r.reason == StepReason::OutsideLimits)
        r.reason = StepReason::TimedOut;
}

void fail(StepResult &r, StepOutcome o, StepReason why) {
    r.outcome = o;
    r.reason = why;
}

void write(StepResult &r, StepContext &c, const PlanValues &values) {
    const CheckedWriteSteps steps = valueSteps(parameterItems(), values.items);
    CheckedWriteOptions options;
    options.store = c.backups;
    options.port = c.port;
    // Not in a file and not set by the plan: the controller's own values go back.
    for (std::uint8_t item : {PriorityItem, GenContactItem})
        if (std::none_of(values.items.begin(), values.items.end(),
                         [item](const auto &v) { return v.first == item; }))
            options.fromController.insert(item);
    // Nobody to ask on a line, and no further series of tries: a plan judges the unit as it is.
    const CheckedWriteHooks hooks = unattendedHooks(c.link, 0);
    const CheckedWriteResult &w = r.write.emplace(runCheckedWrite(c.link, steps, options, hooks));
    switch (w.end) {
    case WriteEnd::Verified:
    case WriteEnd::Unchecked:
        fail(r, StepOutcome::Pass, StepReason::None);
        break;
    case WriteEnd::Differs:
        fail(r, StepOutcome::Fail, StepReason::WriteDiffers);
        break;
    case WriteEnd::NeedsValues:
        fail(r, StepOutcome::Fail, StepReason::WriteValuesNeeded);
        break;
    case WriteEnd::NotVerified:
        fail(r, StepOutcome::Error, StepReason::WriteNotVerified);
        break;
    case WriteEnd::NoBackup:
        fail(r, StepOutcome::Error,
             w.backup && w.backupProblem ? StepReason::BackupNotKept : StepReason::NoBackup);
        break;
    case WriteEnd::Refused: // the values were checked when the plan was read
    case WriteEnd::Cancelled:
        fail(r, StepOutcome::Error, StepReason::WriteStopped);
        break;
    case WriteEnd::PortFailed:
        fail(r, StepOutcome::Error, StepReason::PortFailed);
        break;
    }
}

void compare(StepResult &r, StepContext &c, const PlanValues &values) {
    PlanComparison &cmp = r.comparison.emplace();
    const ValuesRead read = readControllerValues(c.link, false);
    if (!read.values) {
        cmp.failedAt = read.failedAt;
        cmp.fault = read.fault;
        fail(r, StepOutcome::Error, noReadingReason(c));
        return;
    }
    cmp.held = read.values;
    cmp.differences = differences(values.items, *read.values);
    if (cmp.differences.empty())
        fail(r, StepOutcome::Pass, StepReason::None);
    else
        fail(r, StepOutcome::Fail, StepReason::Differs);
}

void command(StepResult &r, StepContext &c, const CommandAction &a) {
    if (!sendSwitchingCommand(c.link, a.command)) {
        fail(r, StepOutcome::Error, StepReason::NotConfirmed);
        return;
    }
    if (a.waitFor)
        waitFor(r, c, *a.waitFor);
    else
        fail(r, StepOutcome::Pass, StepReason::None);
}

void prompt(StepResult &r, StepContext &c, const PromptAction &p) {
    if (!c.ask) {
        fail(r, StepOutcome::Error, StepReason::NoAnswerer);
        return;
    }
    r.answer = c.ask(p);
    if (!r.answer)
        fail(r, StepOutcome::Error, StepReason::NotAnswered);
    else if (*r.answer)
        fail(r, StepOutcome::Pass, StepReason::None);
    else
        fail(r, StepOutcome::Fail, StepReason::AnsweredNo);
}

} // namespace

StepResult runStep(const PlanStep &step, int index, StepContext &c) {
    StepResult r;
    r.step = index;
    r.started = QDateTime::currentDateTime();
    try {
        std::visit(
            [&](const auto &a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, CheckAction>) {
                    expectOnce(r, c, a.expect, 1);
                } else if constexpr (std::is_same_v<A, MeasureAction>) {
                    expectOnce(r, c, a.limits, a.samples);
                } else if constexpr (std::is_same_v<A, WaitForAction>) {
                    waitFor(r, c, a);
                } else if constexpr (std::is_same_v<A, WriteAction>) {
                    write(r, c, a.values);
                } else if constexpr (std::is_same_v<A, CompareAction>) {
                    compare(r, c, a.values);
                } else if constexpr (std::is_same_v<A, CommandAction>) {
                    command(r, c, a);
                } else if constexpr (std::is_same_v<A, PromptAction>) {
                    prompt(r, c, a);
                } else {
                    c.link.settle(a.ms);
                    fail(r, StepOutcome::Pass, StepReason::None);
                }
            },
            step.action);
    } catch (const PortError &) {
        fail(r, StepOutcome::Error, StepReason::PortFailed);
    }
    // A stop ends the step where it was, whatever it had come to.
    if (c.stopped())
        fail(r, StepOutcome::EndedEarly, StepReason::EndedEarly);
    r.ended = QDateTime::currentDateTime();
    return r;
}

} // namespace qmx
