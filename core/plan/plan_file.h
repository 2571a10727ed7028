#pragma once
// A test plan's YAML file read into a Plan, checked whole before anything is sent: one thing
// wrong anywhere refuses the plan, with the file, line, column and a typed reason. Nothing past
// this file sees YAML.

#include "config_io.h"
#include "plan.h"
#include "write_plan.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <optional>

namespace qmx {

// The largest plan file read: a plan is a page or two, not a data file picked by mistake.
constexpr qint64 PlanReadLimit = qint64(256) * 1024;

// What kind of value a key takes, for a refusal of the wrong kind.
enum class PlanValueKind : std::uint8_t {
    Text,        // a word or a sentence
    Number,      // a number (seconds may have decimals)
    WholeNumber, // a whole number
    Boolean,     // true or false
    Mapping,     // key: value pairs
    List,        // a list
    Expectation, // a word, a number, [min, max] or {min, max, marginal}
};

enum class PlanFault : std::uint8_t {
    Unreadable,       // the plan file: see fileProblem
    TooLarge,         // the plan file is larger than PlanReadLimit
    NotYaml,          // detail: the YAML parser's reason
    SeveralPlans,     // more than one YAML document in the file
    WrongKind,        // key's value is not `expected`
    UnknownKey,       // key: what is there; allowed: the keys taken there
    DuplicateKey,     // key given twice in one mapping
    MissingKey,       // key: what is missing
    EmptyText,        // key: a name or question that says nothing
    NoSteps,          // steps is an empty list
    TooManySteps,     // more than MostSteps
    NoAction,         // a step without any action; allowed: the actions
    TwoActions,       // key: the second action; detail: the first
    WithoutItsAction, // key (set, within, wait_for) given with an action it does not go with;
                      // allowed: the actions it goes with
    UnknownQuantity,  // key: not a key of the monitor's row
    NotMeasurable,    // key: a status field or the version under measure
    WordForNumber,    // key: a number quantity given a word; detail: the word
    UnknownWord,      // key: a status field or the version; detail: the word; allowed: its words
    NothingExpected,  // key (check, wait_for, limits): an empty mapping
    NoBound,          // key: limits without min and max
    ListNotTwo,       // key: [min, max] of another length
    MinAboveMax,      // key: the quantity; low, high: min and max
    BadMarginal,      // key: the quantity; low: the marginal (below 0, or leaves nothing to pass)
    OutOfRange,       // key: samples, within, pause; low..high: what it takes; detail: as given
    UnknownCommand,   // detail: the word; allowed: close1, close2, auto, manual
    UnknownItem,      // detail: the item as given in set
    CorrectionItem,   // detail: the item; a plan does not write what the password guards
    ItemTwice,        // detail: an item named twice in set (by number and by key)
    ValueRefused,     // value: an item's number in set that the item cannot take
    FileRefused,      // path: the .Qcf; fileLoad: why it does not load
    FileValueRefused, // path: the .Qcf; value: a field's number a write cannot send
};

// The fault's name as scripts read it ("unknown_key", "min_above_max", ...); never renamed.
QString planFaultName(PlanFault f);

struct PlanRefusal {
    PlanPlace place;
    PlanFault fault = PlanFault::NotYaml;
    QString key;
    QString detail;
    QStringList allowed;
    PlanValueKind expected = PlanValueKind::Text;
    double low = 0, high = 0;
    QString path;
    std::optional<FileProblem> fileProblem; // Unreadable
    std::optional<ConfigFileLoad> fileLoad; // FileRefused
    std::optional<ValueRefusal> value;      // ValueRefused, FileValueRefused
};

struct PlanLoad {
    std::optional<Plan> plan;
    std::optional<PlanRefusal> refusal;
};

// Reads the configuration file at an absolute path; loadConfigFile by default.
using ConfigReader = std::function<ConfigFileLoad(const QString &path)>;

// The plan at `path`, read and checked whole; the files it names are read relative to its folder.
PlanLoad loadPlanFile(const QString &path);
// The same from the file's bytes (the fuzzer and the tests give them): `path` names the file in
// refusals and is the folder's anchor for the files it names, which `readConfig` reads.
PlanLoad parsePlan(const QByteArray &bytes, const QString &path, const ConfigReader &readConfig);

} // namespace qmx
