/*
 * Judges measured quantities against a plan's expectations and gives every outcome, step outcome,
 * reason and verdict its fixed name. Each enum keeps its names in one table that serves both
 * directions through nameOf and fromName, so the two directions cannot drift apart. judge turns a
 * reading into an Outcome, and worst and stepOutcome fold those outcomes into a step's outcome.
 * measurementToJson and measurementFromJson carry a Measurement to JSON and back with the same
 * keys, and median reduces a number's samples to the one value that is judged.
 */
#include "plan_outcome.h"

#include "name_table.h"
#include "quantities.h"

#include <QJsonValue>

#include <algorithm>
#include <array>
#include <utility>

namespace qmx {

namespace {

// measurementFromJson reads these strings back, so renaming one makes it refuse every record
// written with the old name.
constexpr std::array<std::pair<Outcome, const char *>, 4> OutcomeNames{{
    {Outcome::Pass, "pass"},
    {Outcome::Marginal, "marginal"},
    {Outcome::Fail, "fail"},
    {Outcome::Error, "error"},
}};

constexpr std::array<std::pair<StepOutcome, const char *>, 6> StepOutcomeNames{{
    {StepOutcome::Pass, "pass"},
    {StepOutcome::Marginal, "marginal"},
    {StepOutcome::Fail, "fail"},
    {StepOutcome::Error, "error"},
    {StepOutcome::EndedEarly, "ended_early"},
    {StepOutcome::NotRun, "not_run"},
}};

// Two names differ from their enumerators: WriteValuesNeeded is "values_needed", and both
// EndedEarly reasons share "ended_early" with the step outcome and the verdict.
constexpr std::array<std::pair<StepReason, const char *>, 17> StepReasonNames{{
    {StepReason::None, "none"},
    {StepReason::OutsideLimits, "outside_limits"},
    {StepReason::NoReading, "no_reading"},
    {StepReason::TimedOut, "timed_out"},
    {StepReason::NotConfirmed, "not_confirmed"},
    {StepReason::WriteDiffers, "write_differs"},
    {StepReason::WriteNotVerified, "write_not_verified"},
    {StepReason::WriteStopped, "write_stopped"},
    {StepReason::WriteValuesNeeded, "values_needed"},
    {StepReason::NoBackup, "no_backup"},
    {StepReason::BackupNotKept, "backup_not_kept"},
    {StepReason::Differs, "differs"},
    {StepReason::AnsweredNo, "answered_no"},
    {StepReason::NoAnswerer, "no_answerer"},
    {StepReason::NotAnswered, "not_answered"},
    {StepReason::PortFailed, "port_failed"},
    {StepReason::EndedEarly, "ended_early"},
}};

constexpr std::array<std::pair<Verdict, const char *>, 4> VerdictNames{{
    {Verdict::Pass, "pass"},
    {Verdict::Fail, "fail"},
    {Verdict::Error, "error"},
    {Verdict::EndedEarly, "ended_early"},
}};

} // namespace

// This relies on the declaration order Pass < Marginal < Fail < Error, so reordering the enum
// changes which outcome wins; for example, worst(Marginal, Fail) is Fail.
Outcome worst(Outcome a, Outcome b) {
    return std::max(a, b);
}

// Error, and any value outside the four, falls out of the switch to StepOutcome::Error.
StepOutcome stepOutcome(Outcome o) {
    switch (o) {
    case Outcome::Pass:
        return StepOutcome::Pass;
    case Outcome::Marginal:
        return StepOutcome::Marginal;
    case Outcome::Fail:
        return StepOutcome::Fail;
    case Outcome::Error:
        break;
    }
    return StepOutcome::Error;
}

QString outcomeName(Outcome o) {
    return nameOf(OutcomeNames, o);
}
QString stepOutcomeName(StepOutcome o) {
    return nameOf(StepOutcomeNames, o);
}
QString stepReasonName(StepReason r) {
    return nameOf(StepReasonNames, r);
}
QString verdictName(Verdict v) {
    return nameOf(VerdictNames, v);
}
std::optional<Outcome> outcomeFromName(const QString &name) {
    return fromName(OutcomeNames, name);
}
std::optional<StepOutcome> stepOutcomeFromName(const QString &name) {
    return fromName(StepOutcomeNames, name);
}
std::optional<StepReason> stepReasonFromName(const QString &name) {
    return fromName(StepReasonNames, name);
}

// The bounds themselves pass. With min 10, max 20 and marginal 1: 9.9 fails, 10.5 is 0.5 from min
// and so is marginal, 15 passes, and 20 is 0 from max and so is marginal. A marginal of 0 or less
// never gives Marginal, and an absent bound is neither checked nor measured from.
Outcome judge(const Limits &limits, double value) {
    if ((limits.min && value < *limits.min) || (limits.max && value > *limits.max))
        return Outcome::Fail;
    if (limits.marginal > 0 && ((limits.min && value - *limits.min <= limits.marginal) ||
                                (limits.max && *limits.max - value <= limits.marginal)))
        return Outcome::Marginal;
    return Outcome::Pass;
}

// A word expectation ignores the number and the limits, and a number expectation ignores any word.
// Having no reading of the expected kind is Error, not Fail.
Outcome judge(const Expectation &e, const std::optional<double> &value,
              const std::optional<QString> &word) {
    if (e.word)
        return !word ? Outcome::Error : *word == *e.word ? Outcome::Pass : Outcome::Fail;
    return value ? judge(e.limits, *value) : Outcome::Error;
}

namespace {
QJsonValue optionalNumber(const std::optional<double> &v) {
    return v ? QJsonValue(*v) : QJsonValue();
}
// A number gives its value, and a null gives nullopt with ok left untouched. Anything else, a
// missing key included (it reads as undefined, not null), gives nullopt and clears ok. ok is only
// ever cleared here, so the caller checks it once after all the fields.
std::optional<double> numberOrNull(const QJsonValue &v, bool *ok) {
    if (v.isDouble())
        return v.toDouble();
    *ok = *ok && v.isNull();
    return std::nullopt;
}
} // namespace

QJsonObject measurementToJson(const Measurement &m) {
    const Expectation &e = m.expected;
    QJsonObject o{{QStringLiteral("quantity"), e.quantity},
                  {QStringLiteral("samples"), m.samples},
                  {QStringLiteral("outcome"), outcomeName(m.outcome)}};
    // A word measurement carries only value and expected beside the common keys; unit, min, max
    // and marginal are left out, and measurementFromJson does not look for them.
    if (e.word) {
        o.insert(QStringLiteral("value"), m.word ? QJsonValue(*m.word) : QJsonValue());
        o.insert(QStringLiteral("expected"), *e.word);
        return o;
    }
    o.insert(QStringLiteral("value"), optionalNumber(m.value));
    o.insert(QStringLiteral("unit"), unitSymbol(quantityUnit(e.quantity)));
    o.insert(QStringLiteral("min"), optionalNumber(e.limits.min));
    o.insert(QStringLiteral("max"), optionalNumber(e.limits.max));
    o.insert(QStringLiteral("marginal"), e.limits.marginal);
    return o;
}

// An object with a missing or mistyped key gives nullopt, never a half-filled Measurement.
std::optional<Measurement> measurementFromJson(const QJsonObject &o) {
    Measurement m;
    Expectation &e = m.expected;
    e.quantity = o.value(QStringLiteral("quantity")).toString();
    const auto outcome = outcomeFromName(o.value(QStringLiteral("outcome")).toString());
    const QJsonValue samples = o.value(QStringLiteral("samples"));
    if (!planQuantities().contains(e.quantity) || !outcome || !samples.isDouble())
        return std::nullopt;
    m.outcome = *outcome;
    m.samples = samples.toInt();
    bool ok = true;
    const QJsonValue value = o.value(QStringLiteral("value"));
    // The shape is chosen by the quantity, not by which keys are present, so a word quantity
    // written with number keys is refused.
    if (isWordQuantity(e.quantity)) {
        const QJsonValue expected = o.value(QStringLiteral("expected"));
        if (!expected.isString() || !(value.isString() || value.isNull()))
            return std::nullopt;
        e.word = expected.toString();
        if (value.isString())
            m.word = value.toString();
        return m;
    }
    m.value = numberOrNull(value, &ok);
    e.limits.min = numberOrNull(o.value(QStringLiteral("min")), &ok);
    e.limits.max = numberOrNull(o.value(QStringLiteral("max")), &ok);
    const QJsonValue marginal = o.value(QStringLiteral("marginal"));
    // Unlike value, min and max, marginal may not be null.
    if (!ok || !marginal.isDouble())
        return std::nullopt;
    e.limits.marginal = marginal.toDouble();
    return m;
}

// The vector is taken by value, so sorting leaves the caller's readings in their order. [3, 1, 2]
// sorts to [1, 2, 3] and gives 2; [4, 1, 3, 2] gives (2 + 3) / 2 = 2.5.
std::optional<double> median(std::vector<double> values) {
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace qmx
