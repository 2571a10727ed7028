#pragma once
// An end-of-line test plan as typed steps, read once from its file (plan_file.h) and never again:
// the runner takes these and nothing else. Every step and every condition keeps where it stood in
// the file, so that what it did can be traced back to the line that asked for it.

#include "controller_values.h"
#include "switching_command.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qmx {

// A place in a plan file: lines and columns count from 1, columns in characters.
struct PlanPlace {
    QString file;
    int line = 0;
    int column = 0;
    bool operator==(const PlanPlace &) const = default;
};

// What a number quantity must lie within, in the quantity's unit; either bound may be absent.
// Inside but no more than `marginal` from a bound that is given: marginal.
struct Limits {
    std::optional<double> min, max;
    double marginal = 0;
    bool operator==(const Limits &) const = default;
};

// What a step expects of one quantity (a key of the monitor's row): a word for the status fields
// and the version ("closed", "1.2"), limits for the numbers.
struct Expectation {
    QString quantity;
    std::optional<QString> word; // the version as the monitor writes it ("1.2")
    Limits limits;               // numbers only
    PlanPlace place;             // of the quantity's key in the file
    bool operator==(const Expectation &) const = default;
};

// The values of a .Qcf file (and of `set`) as a write would send them, checked when the plan was
// read: the file's content then is what the plan uses.
struct PlanValues {
    QString file;   // the absolute path
    QString sha256; // of its bytes as read, lower-case hex
    // The items with the numbers a write sends; items 1 and 3 only when `set` gives them (a file
    // does not hold them: a write keeps what the controller holds).
    ControllerValues sent;
    bool operator==(const PlanValues &) const = default;
};

// check: one sampling tick; each expectation holds or the step fails.
struct CheckAction {
    std::vector<Expectation> expect;
    bool operator==(const CheckAction &) const = default;
};
// write: the checked write of the file's values, with its backup and read-back.
struct WriteAction {
    PlanValues values;
    bool operator==(const WriteAction &) const = default;
};
// compare: the controller read and compared with the file's values; any difference fails.
struct CompareAction {
    PlanValues values;
    bool operator==(const CompareAction &) const = default;
};
// measure: `samples` sampling ticks; the median of each quantity judged against its limits.
struct MeasureAction {
    int samples = 1;
    std::vector<Expectation> limits;
    bool operator==(const MeasureAction &) const = default;
};
// wait_for: sampling ticks until every expectation holds, for at most withinMs.
struct WaitForAction {
    std::vector<Expectation> expect;
    int withinMs = 0;
    bool operator==(const WaitForAction &) const = default;
};
// command: an operator command with its pause, then what it should lead to, when given.
struct CommandAction {
    Command command = Command::Automatic;
    std::optional<WaitForAction> waitFor;
    bool operator==(const CommandAction &) const = default;
};
// prompt: a yes/no question to the operator of the unit, answered within withinMs.
struct PromptAction {
    QString question;
    int withinMs = 0;
    bool operator==(const PromptAction &) const = default;
};
// pause: the unit's run waits.
struct PauseAction {
    int ms = 0;
    bool operator==(const PauseAction &) const = default;
};

using PlanAction = std::variant<CheckAction, WriteAction, CompareAction, MeasureAction,
                                CommandAction, WaitForAction, PromptAction, PauseAction>;

// The action's key in the file, which is also its name in outputs: "check", "write", ...
QString actionName(const PlanAction &action);

struct PlanStep {
    QString name;
    PlanPlace place; // of the step's first key
    bool continueOnFail = false;
    PlanAction action;
    bool operator==(const PlanStep &) const = default;
};

struct Plan {
    QString name;
    QString version; // the plan's own, as written
    QString file;    // the absolute path it was read from
    QString sha256;  // of the file's bytes, lower-case hex
    std::vector<PlanStep> steps;
    bool operator==(const Plan &) const = default;
};

// How long a prompt waits for its answer when the plan does not say.
constexpr int DefaultPromptWithinMs = 300 * 1000;
// The longest any one wait of a plan may be: a pause, a wait_for, a prompt.
constexpr int LongestWaitMs = 3600 * 1000;
constexpr int MostSamples = 100;
constexpr int MostSteps = 1000;

} // namespace qmx
