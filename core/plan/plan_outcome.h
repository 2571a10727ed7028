#pragma once
// What a plan's run found: each measurement's outcome against what the plan expects, each step's
// outcome and why, and each unit's verdict. Plain data with stable names: the command line's JSON,
// the records and the windows all use these names.

#include "plan.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx {

// A measurement's outcome; later is worse, and a step takes the worst of its measurements.
enum class Outcome : std::uint8_t {
    Pass,
    Marginal, // within its limits, but no more than the plan's margin from one
    Fail,     // outside its limits, or not the word expected
    Error,    // no reading to judge
};
Outcome worst(Outcome a, Outcome b);

// How a step ended: as its worst measurement, or cut short, or not reached.
enum class StepOutcome : std::uint8_t { Pass, Marginal, Fail, Error, EndedEarly, NotRun };
StepOutcome stepOutcome(Outcome o);

// Why a step did not pass.
enum class StepReason : std::uint8_t {
    None,
    OutsideLimits,     // a measurement outside its limits, or a state not the one expected
    NoReading,         // a reading asked for did not come (no reply, or a damaged one)
    TimedOut,          // wait_for: not everything held within its time
    NotConfirmed,      // command: no echo confirmed it
    WriteDiffers,      // write: the controller holds other values than it confirmed
    WriteNotVerified,  // write: all confirmed, but the read-back got no usable answer
    WriteStopped,      // write: an item unconfirmed after its tries
    WriteValuesNeeded, // write: the controller holds no valid priority or generator contact, and
                       // the plan does not set them
    NoBackup,          // write: the read before it got no usable answer; nothing was sent
    BackupNotKept,     // write: the backup could not be kept; nothing was sent
    Differs,           // compare: the controller holds other values than the file
    AnsweredNo,        // prompt: the operator answered no
    NoAnswerer,        // prompt: nobody to ask
    NotAnswered,       // prompt: no answer within its time
    PortFailed,        // the port failed or went away
    EndedEarly,        // the run was stopped (abort, Ctrl+C)
};

// A unit's verdict: pass (marginal measurements included), fail, error, or ended early.
enum class Verdict : std::uint8_t { Pass, Fail, Error, EndedEarly };

// The names scripts and records read: "pass", "marginal", "fail", "error"; "ended_early",
// "not_run"; "outside_limits", "no_reading", ...; never rename them.
QString outcomeName(Outcome o);
QString stepOutcomeName(StepOutcome o);
QString stepReasonName(StepReason r);
QString verdictName(Verdict v);
std::optional<Outcome> outcomeFromName(const QString &name);
std::optional<StepOutcome> stepOutcomeFromName(const QString &name);
std::optional<StepReason> stepReasonFromName(const QString &name);

// One quantity as the run found it against what the plan expects of it.
struct Measurement {
    Expectation expected;
    std::optional<double> value; // a number's median over its samples; nullopt: none came
    std::optional<QString> word; // a word as the monitor writes it; nullopt: none came
    int samples = 0;             // the readings it was taken from
    Outcome outcome = Outcome::Error;
    bool operator==(const Measurement &) const = default;
};

// A measurement as JSON, the same in the command line's lines and in the records: quantity,
// value (null when none came), samples, outcome, and for a number its unit, min, max (null when
// not bounded) and marginal; for a word the word expected. And back; nullopt for an object that
// is not one.
QJsonObject measurementToJson(const Measurement &m);
std::optional<Measurement> measurementFromJson(const QJsonObject &o);

// A number against limits (bounds included); a word against the word expected.
Outcome judge(const Limits &limits, double value);
Outcome judge(const Expectation &e, const std::optional<double> &value,
              const std::optional<QString> &word);

// The median of readings (the mean of the middle two for an even count); nullopt for none.
std::optional<double> median(std::vector<double> values);

} // namespace qmx
