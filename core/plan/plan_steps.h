#pragma once
// One step of a plan on one unit's open link: each action runs through what the tool already has
// (the checked write, the comparison's read, the sampling cycle, the switching command) and its
// result is judged against the plan. Called in the unit's own thread.

#include "backup_store.h"
#include "plan_answers.h"
#include "plan_run.h"

#include <functional>

namespace qmx {

struct StepContext {
    Link &link;
    QString port;
    BackupStore *backups = nullptr; // where the write's backup goes
    // The run was stopped: waits end at once (the link is shut down as well).
    std::function<bool()> stopped;
    // Asks the operator; blocks the unit's thread (not others) until the answer, the question's
    // time or a stop; nullopt without an answer. None: nobody to ask.
    std::function<std::optional<bool>(const PromptAction &)> ask;
    // Each measurement as it is judged.
    std::function<void(const Measurement &)> measured;
    // The unit's software version as its last status reply gave it ("1.2"); empty until one came.
    QString version;
};

// Runs the step; a port that fails is its error (PortFailed), a stop ends it early.
StepResult runStep(const PlanStep &step, int index, StepContext &c);

} // namespace qmx
