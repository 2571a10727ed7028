#pragma once
// A test plan in words: why a plan file is refused (where, and what is wrong), what a step or a
// measurement came to, and why a step did not pass. The command line and the station window say
// them alike.

#include "language.h"
#include "plan_file.h"
#include "plan_outcome.h"

#include <QString>

namespace qmx {

// "plan.yaml:12:7: ..." or, where the file as a whole is at fault, "plan.yaml: ...".
QString planRefusalText(const PlanRefusal &r, Language l);

QString outcomeText(Outcome o, Language l);
QString stepOutcomeText(StepOutcome o, Language l);
QString verdictText(Verdict v, Language l);
// Empty for None.
QString stepReasonText(StepReason r, Language l);

// A number as a plan and its output write it: "230", "230.5" (no trailing zeros).
QString planNumber(double v);
// "230 V", or the number alone for a quantity without a unit.
QString quantityValueText(const QString &quantity, double v);
// What the plan expects of a quantity: "207 V to 253 V", "at least 207 V, marginal within 5 V of
// a limit", or the word expected ("closed").
QString expectationText(const Expectation &e, Language l);
// What was read: "230 V", "open", or that nothing came.
QString measuredText(const Measurement &m, Language l);
// "ua1 230 V (limits 207 V to 253 V): pass", "switch2 open (expected closed): fail".
QString measurementText(const Measurement &m, Language l);

} // namespace qmx
