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
// "207 V to 253 V" (with its margin when it has one), or the word expected.
QString limitsText(const Expectation &e, Language l);
// "230 V", the word read, or "no reading".
QString measuredValueText(const Measurement &m, Language l);
// "ua1 230 V (limits 207 V to 253 V): pass", "switch2 open (expected closed): fail".
QString measurementText(const Measurement &m, Language l);

} // namespace qmx
