#pragma once
// What a unit's record keeps of a test plan's run on it: the plan, each step with its outcome and
// measurements, and the records of the write and comparison the run made. The records of one run
// are made here from the runner's result, the same for the command line and the station window.

#include "plan_outcome.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace qmx {

struct Plan;
struct UnitRun;
struct UnitRecord;
struct RecordOrigin;

struct RecordedStep {
    QString name;
    QString action; // the plan's word: "check", "write", ...
    StepOutcome outcome = StepOutcome::NotRun;
    StepReason reason = StepReason::None;
    std::vector<Measurement> measurements;
    QString recordId; // the write's or comparison's own record, when the step made one
    int line = 0;     // where the step stands in the plan file
    bool operator==(const RecordedStep &) const = default;
};

struct TestRecord {
    QString planName;
    QString planVersion;
    // The unit's software version as the run read it ("1.2"); empty when no step read it (and in
    // records made before it was kept).
    QString unitVersion;
    std::vector<RecordedStep> steps; // every step of the plan, run or not, in its order
    std::optional<int> stoppedAt;    // the step (from 0) the run ended at before its end
    bool operator==(const TestRecord &) const = default;
};

QJsonObject testRecordToJson(const TestRecord &t);
std::optional<TestRecord> testRecordFromJson(const QJsonObject &o);

// The records of one unit's run, in the order to keep them: each write's and comparison's own,
// then the test's, which names them. None for a unit whose port never opened: nothing was done
// to it. portLocation: what the unit's port maps to.
std::vector<UnitRecord> testRecords(const Plan &plan, const UnitRun &run,
                                    const RecordOrigin &origin, const QString &portLocation);

} // namespace qmx
