/*
 * Turns one unit's plan run into the records to keep, and converts a record's test part to and
 * from JSON. testRecords pairs each plan step with the run's result at the same index and copies
 * it into a RecordedStep. A write or comparison step that has a result also gets its own
 * UnitRecord, and the step keeps that record's id. The test record comes last and names the step
 * records by those ids. testRecordFromJson reads the keys testRecordToJson writes, and stopped_at
 * counts from 1 in JSON but from 0 in memory.
 */
#include "test_record.h"

#include "plan_run.h"
#include "unit_record.h"

#include <QJsonArray>

#include <algorithm>

namespace qmx {

// An empty recordId or unitVersion is written as JSON null, not as empty text; testRecordFromJson
// turns null back into empty text.
QJsonObject testRecordToJson(const TestRecord &t) {
    QJsonArray steps;
    for (const RecordedStep &s : t.steps) {
        QJsonArray measurements;
        for (const Measurement &m : s.measurements)
            measurements.append(measurementToJson(m));
        steps.append(QJsonObject{
            {QStringLiteral("name"), s.name},
            {QStringLiteral("action"), s.action},
            {QStringLiteral("outcome"), stepOutcomeName(s.outcome)},
            {QStringLiteral("reason"), stepReasonName(s.reason)},
            {QStringLiteral("line"), s.line},
            {QStringLiteral("record"),
             s.recordId.isEmpty() ? QJsonValue() : QJsonValue(s.recordId)},
            {QStringLiteral("measurements"), measurements},
        });
    }
    return {
        {QStringLiteral("plan_name"), t.planName},
        {QStringLiteral("plan_version"), t.planVersion},
        {QStringLiteral("unit_version"),
         t.unitVersion.isEmpty() ? QJsonValue() : QJsonValue(t.unitVersion)},
        // Steps count from 1 wherever a person or a script reads them.
        {QStringLiteral("stopped_at"), t.stoppedAt ? QJsonValue(*t.stoppedAt + 1) : QJsonValue()},
        {QStringLiteral("steps"), steps}};
}

std::optional<TestRecord> testRecordFromJson(const QJsonObject &o) {
    TestRecord t;
    const QJsonValue name = o.value(QStringLiteral("plan_name"));
    const QJsonValue version = o.value(QStringLiteral("plan_version"));
    const QJsonValue stopped = o.value(QStringLiteral("stopped_at"));
    const QJsonValue steps = o.value(QStringLiteral("steps"));
    // Absent in records made before the unit's version was kept.
    const QJsonValue unitVersion = o.value(QStringLiteral("unit_version"));
    // Only the top level is typed here: the names must be text, stopped_at a number or null, steps
    // an array, and unit_version text, null or missing. Any other type rejects the whole record.
    if (!name.isString() || !version.isString() || !(stopped.isDouble() || stopped.isNull()) ||
        !steps.isArray() ||
        !(unitVersion.isString() || unitVersion.isNull() || unitVersion.isUndefined()))
        return std::nullopt;
    t.planName = name.toString();
    t.planVersion = version.toString();
    t.unitVersion = unitVersion.toString();
    if (stopped.isDouble())
        t.stoppedAt = stopped.toInt() - 1;
    for (const auto &sv : steps.toArray()) {
        // toObject gives an empty object for a non-object entry, so reading its fields first does
        // no harm; the sv.isObject() check below rejects it.
        const QJsonObject so = sv.toObject();
        RecordedStep s;
        // name, action, line and record are not checked: a missing or mistyped one reads as empty
        // text or 0.
        s.name = so.value(QStringLiteral("name")).toString();
        s.action = so.value(QStringLiteral("action")).toString();
        s.line = so.value(QStringLiteral("line")).toInt();
        s.recordId = so.value(QStringLiteral("record")).toString();
        const auto outcome = stepOutcomeFromName(so.value(QStringLiteral("outcome")).toString());
        const auto reason = stepReasonFromName(so.value(QStringLiteral("reason")).toString());
        const QJsonValue measurements = so.value(QStringLiteral("measurements"));
        // An unknown outcome or reason name, or no measurements array, rejects the whole record
        // rather than skipping the step.
        if (!sv.isObject() || !outcome || !reason || !measurements.isArray())
            return std::nullopt;
        s.outcome = *outcome;
        s.reason = *reason;
        for (const auto &mv : measurements.toArray()) {
            auto m = measurementFromJson(mv.toObject());
            if (!mv.isObject() || !m)
                return std::nullopt;
            s.measurements.push_back(std::move(*m));
        }
        t.steps.push_back(std::move(s));
    }
    return t;
}

namespace {

// Verdict::Error, and any value outside the four cases, falls out of the switch to Error.
RecordResult testResult(Verdict v) {
    switch (v) {
    case Verdict::Pass:
        return RecordResult::Passed;
    case Verdict::Fail:
        return RecordResult::Failed;
    case Verdict::EndedEarly:
        return RecordResult::EndedEarly;
    case Verdict::Error:
        break;
    }
    return RecordResult::Error;
}

ControllerValues valuesOf(const PlanValues &v) {
    ControllerValues out;
    for (const auto &[item, value] : v.items)
        out.items[item] = value;
    return out;
}

// The write's own record, as a write from the command line makes it: what it set out to send
// includes the items that never went out.
UnitRecord writeStepRecord(const CheckedWriteResult &w, const PlanValues &values,
                           const RecordOrigin &origin) {
    UnitRecord r = writeRecord(w, origin);
    // writeRecord's sent holds only the items whose frames went out; try_emplace adds each other
    // planned item and keeps the sent value of those already there. Example: plan {A:1, B:2}, the
    // write stopped after A went out as 1, so sent becomes {A:1, B:2}.
    ControllerValues planned = r.sent.value_or(ControllerValues{});
    for (const auto &[item, value] : valuesOf(values).items)
        planned.items.try_emplace(item, value);
    r.sent = planned;
    return r;
}

UnitRecord compareStepRecord(const PlanComparison &c, const PlanValues &values,
                             const RecordOrigin &origin) {
    UnitRecord r = newRecord(RecordKind::Comparison, origin);
    r.sent = valuesOf(values);
    r.readBack = c.held;
    for (const Difference &d : c.differences)
        r.differing.push_back(d.item);
    std::sort(r.differing.begin(), r.differing.end());
    // held is tested first: no answer is NoAnswer even if differences are listed; otherwise Same
    // with no differing item and Differs with any.
    r.result = !c.held               ? RecordResult::NoAnswer
               : r.differing.empty() ? RecordResult::Same
                                     : RecordResult::Differs;
    return r;
}

} // namespace

std::vector<UnitRecord> testRecords(const Plan &plan, const UnitRun &run,
                                    const RecordOrigin &origin, const QString &portLocation) {
    std::vector<UnitRecord> out;
    // Steps are paired by index below, so a run whose port never opened, or whose step count
    // differs from the plan's, yields no records at all.
    if (run.openFailed || run.steps.size() != plan.steps.size())
        return out;
    const auto fill = [&](UnitRecord &r, const QDateTime &time) {
        // An invalid end time falls back to now, so a record never carries an invalid time.
        r.time = time.isValid() ? time : QDateTime::currentDateTime();
        r.port = run.port;
        r.portLocation = portLocation;
        r.serial = run.serial;
    };
    UnitRecord test = newRecord(RecordKind::Test, origin);
    TestRecord &t = test.test.emplace();
    t.planName = plan.name;
    t.planVersion = plan.version;
    t.unitVersion = run.version;
    t.stoppedAt = run.stoppedAt;
    // Every plan step gets a RecordedStep, run or not, in plan order.
    for (std::size_t k = 0; k < plan.steps.size(); ++k) {
        const PlanStep &step = plan.steps[k];
        const StepResult &s = run.steps[k];
        RecordedStep &rs = t.steps.emplace_back();
        rs.name = step.name;
        rs.action = actionName(step.action);
        rs.outcome = s.outcome;
        rs.reason = s.reason;
        rs.line = step.place.line;
        rs.measurements = s.measurements;
        for (Measurement &m : rs.measurements)
            m.expected.place = {}; // the step's line says where it stands
        std::optional<UnitRecord> own;
        // Only a write or comparison step whose result the run holds gets its own record; any
        // other step's recordId stays empty.
        if (const auto *w = std::get_if<WriteAction>(&step.action); w && s.write)
            own = writeStepRecord(*s.write, w->values, origin);
        if (const auto *c = std::get_if<CompareAction>(&step.action); c && s.comparison)
            own = compareStepRecord(*s.comparison, c->values, origin);
        if (!own)
            continue;
        // own being set means the action is a write or a comparison, so this std::get cannot
        // throw.
        const PlanValues &values = std::holds_alternative<WriteAction>(step.action)
                                       ? std::get<WriteAction>(step.action).values
                                       : std::get<CompareAction>(step.action).values;
        // A step's record takes its time from the step's end, and its file and hash from the
        // values the step used, not the plan file.
        fill(*own, s.ended);
        own->fileName = values.file;
        own->fileSha256 = values.sha256;
        rs.recordId = own->id;
        out.push_back(std::move(*own));
    }
    fill(test, run.ended);
    test.result = testResult(run.verdict);
    test.fileName = plan.file;
    test.fileSha256 = plan.sha256;
    out.push_back(std::move(test));
    return out;
}

} // namespace qmx
