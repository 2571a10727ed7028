#pragma once
// qmx920-cli test's results: the plan as checked, each step of each unit as it ends, the questions
// asked, and each unit's summary, as lines for people (text) and objects for scripts (JSON).
// testVerdict decides once how a unit counts; the printers only put results into words and keys.

#include "cli_request.h"
#include "file_access.h"
#include "plan_file.h"
#include "plan_run.h"
#include "port_results.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <optional>

namespace qmx::cli {

// One unit's end as the call reports it.
// test --certificates: what became of a unit's certificate.
struct UnitCertificate {
    QString path;                       // the file written, or the one that could not be
    std::optional<FileProblem> problem; // not written: why
    bool noRecord = false; // not made: the record could not be kept, its id would find nothing
    bool written() const { return !noRecord && !problem; }
};

struct UnitSummary {
    UnitRun run;
    std::optional<PortFailure> notReached;      // its port did not open: why
    QString recordId;                           // the test's record, once the store holds it
    std::optional<UnitCertificate> certificate; // asked for and the unit was tested
};

// How a unit counts for the exit status: 0 passed, 1 failed (a step failed, a prompt answered no
// or not answered), 3 not reached, its port failed, it stopped answering or the call was
// interrupted, 4 its backup or its certificate could not be kept; and the word scripts read for
// why (certificate_not_written for a unit that passed but has no certificate).
struct TestVerdict {
    Status status = Status::Ok;
    QString reason; // empty when it passed
};
TestVerdict testVerdict(const UnitSummary &s);

// "COM3", or "COM3 (SN-1)" with a serial.
QString unitLabel(const PlanUnit &u, Language l);

QStringList planCheckLines(const Plan &p, Language l);
QJsonObject planCheckJson(const Plan &p);
// {event: refused, reason: plan_refused, fault, file, line, column, message, status: 2}
QJsonObject planRefusalJson(const PlanRefusal &r, Language l);

// --dry-run: the steps each unit would run.
QStringList dryRunLines(const Plan &p, const PlanUnit &u, Language l);
QList<QJsonObject> dryRunJson(const Plan &p, const PlanUnit &u);

QStringList stepLines(const Plan &p, const PlanUnit &u, const StepResult &r, Language l);
QJsonObject stepJson(const Plan &p, const PlanUnit &u, const StepResult &r);

QString promptLine(const PlanUnit &u, int step, const QString &question, Language l);
QJsonObject promptJson(const Plan &p, const PlanUnit &u, int step, const QString &question);

QString unitLine(const Plan &p, const UnitSummary &s, Language l);
// Why a unit's certificate was not written; empty when it was or none was asked for.
QString certificateProblemLine(const UnitSummary &s, Language l);
QJsonObject unitJson(const Plan &p, const UnitSummary &s, Language l);

} // namespace qmx::cli
