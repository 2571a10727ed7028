/*
 * Turns a test plan and its runs into lines for people and JSON objects for scripts: the checked
 * or refused plan, dry-run steps, each finished step, prompts and each unit's summary. testVerdict
 * alone maps a unit's run, port failure and certificate to an exit status and a reason word.
 * unitJson takes both from it and adds unitLine as the message when the status is not Ok. Steps
 * are counted from zero in results and shown from one. Lines follow the chosen language, while
 * JSON names items in English.
 */
#include "test_output.h"

#include "cli_texts.h"
#include "item_words.h"
#include "plan_words.h"
#include "refusal_text.h"
#include "result_text.h"

#include <QJsonArray>

namespace qmx::cli {

namespace {

// Results number steps from zero, so step 0 is shown as "1".
QString stepNumber(int step) {
    return QString::number(step + 1);
}

// An empty text becomes JSON null, not "".
QJsonValue orNull(const QString &s) {
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

// Where the step's differences are: a compare's against the file, a write's read-back.
const std::vector<Difference> *differencesOf(const StepResult &r) {
    // The comparison is checked first, so a result holding both reports only the comparison's
    // differences.
    if (r.comparison)
        return &r.comparison->differences;
    if (r.write)
        return &r.write->differences;
    return nullptr;
}

// Marginal counts as passed, so marginal steps add to steps_passed.
bool passed(StepOutcome o) {
    return o == StepOutcome::Pass || o == StepOutcome::Marginal;
}

} // namespace

namespace {

TestVerdict runVerdict(const UnitSummary &s) {
    // A unit whose port did not open has no run to judge. Its failure goes through verdictOf as a
    // test report, so status and reason match the other commands' port failures. The result word
    // is used when verdictOf gives no reason.
    if (s.notReached) {
        PortReport r;
        r.operation = Operation::Test;
        r.outcome = *s.notReached;
        const Verdict v = verdictOf(r);
        return {v.status, QLatin1String(v.reason ? v.reason : v.result)};
    }
    const StepResult *first = s.run.firstNotPassed();
    // The first step that did not pass gives the reason for a Fail, and the last fallback for an
    // Error.
    const QString why = first ? stepReasonName(first->reason) : QString();
    switch (s.run.verdict) {
    case qmx::Verdict::Pass:
        return {};
    case qmx::Verdict::Fail:
        return {Status::Differs, why};
    case qmx::Verdict::EndedEarly:
        // An interrupted run counts as not reached, whatever its steps say.
        return {Status::NoReply, QStringLiteral("interrupted")};
    case qmx::Verdict::Error:
        break;
    }
    // The first step that could not be judged says why.
    for (const StepResult &r : s.run.steps) {
        if (r.outcome != StepOutcome::Error)
            continue;
        // A prompt with nobody to ask or no answer counts as a failure, a backup not kept as
        // unsaved, and any other error as no reply. For example, an Error step with NotAnswered
        // gives {Differs, its reason name}.
        switch (r.reason) {
        case StepReason::NoAnswerer:
        case StepReason::NotAnswered:
            return {Status::Differs, stepReasonName(r.reason)};
        case StepReason::BackupNotKept:
            return {Status::Unsaved, stepReasonName(r.reason)};
        default:
            return {Status::NoReply, stepReasonName(r.reason)};
        }
    }
    // Reached only for an Error verdict with no step in Error. The reason may then be empty.
    return {Status::NoReply, why};
}

} // namespace

TestVerdict testVerdict(const UnitSummary &s) {
    TestVerdict v = runVerdict(s);
    // A certificate was asked for but not written. The status becomes the worse of the two. The
    // reason is replaced only when the run itself was Ok, so a failed unit keeps its step's
    // reason.
    if (s.certificate && !s.certificate->written()) {
        if (v.status == Status::Ok)
            v.reason = QStringLiteral("certificate_not_written");
        v.status = worst(v.status, Status::Unsaved);
    }
    return v;
}

QString unitLabel(const PlanUnit &u, Language l) {
    return u.serial.isEmpty() ? u.port : text(CliText::TestUnit, l).arg(u.port, u.serial);
}

QStringList planCheckLines(const Plan &p, Language l) {
    QStringList out{text(CliText::PlanChecked, l)
                        .arg(p.name, p.version, QString::number(p.steps.size()), p.sha256)};
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        const PlanStep &s = p.steps[k];
        out << text(CliText::PlanCheckedStep, l)
                   .arg(stepNumber(int(k)), s.name, actionName(s.action),
                        QString::number(s.place.line));
    }
    return out;
}

QJsonObject planCheckJson(const Plan &p) {
    QJsonArray steps;
    for (std::size_t k = 0; k < p.steps.size(); ++k) {
        const PlanStep &s = p.steps[k];
        steps.append(QJsonObject{{QStringLiteral("step"), int(k) + 1},
                                 {QStringLiteral("name"), s.name},
                                 {QStringLiteral("action"), actionName(s.action)},
                                 {QStringLiteral("line"), s.place.line},
                                 {QStringLiteral("continue_on_fail"), s.continueOnFail}});
    }
    return {{QStringLiteral("event"), QStringLiteral("plan")},
            {QStringLiteral("file"), p.file},
            {QStringLiteral("name"), p.name},
            {QStringLiteral("version"), p.version},
            {QStringLiteral("sha256"), p.sha256},
            {QStringLiteral("steps"), steps},
            {QStringLiteral("status"), int(Status::Ok)}};
}

QJsonObject planRefusalJson(const PlanRefusal &r, Language l) {
    return {
        {QStringLiteral("event"), QStringLiteral("refused")},
        {QStringLiteral("reason"), QStringLiteral("plan_refused")},
        {QStringLiteral("fault"), planFaultName(r.fault)},
        {QStringLiteral("file"), r.place.file},
        {QStringLiteral("line"), r.place.line > 0 ? QJsonValue(r.place.line) : QJsonValue()},
        {QStringLiteral("column"), r.place.line > 0 ? QJsonValue(r.place.column) : QJsonValue()},
        {QStringLiteral("message"), planRefusalText(r, l)},
        {QStringLiteral("status"), int(Status::Usage)}};
}

QStringList dryRunLines(const Plan &p, const PlanUnit &u, Language l) {
    QStringList out;
    // Each line says "step k of n", so the total is worked out once.
    const QString steps = QString::number(p.steps.size());
    for (std::size_t k = 0; k < p.steps.size(); ++k)
        out << text(CliText::TestDryRunStep, l)
                   .arg(unitLabel(u, l), stepNumber(int(k)), steps, p.steps[k].name,
                        actionName(p.steps[k].action));
    return out;
}

QList<QJsonObject> dryRunJson(const Plan &p, const PlanUnit &u) {
    QList<QJsonObject> out;
    for (std::size_t k = 0; k < p.steps.size(); ++k)
        out << QJsonObject{{QStringLiteral("event"), QStringLiteral("dry_run")},
                           {QStringLiteral("port"), u.port},
                           {QStringLiteral("serial"), u.serial},
                           {QStringLiteral("step"), int(k) + 1},
                           {QStringLiteral("steps"), int(p.steps.size())},
                           {QStringLiteral("name"), p.steps[k].name},
                           {QStringLiteral("action"), actionName(p.steps[k].action)},
                           {QStringLiteral("line"), p.steps[k].place.line}};
    return out;
}

QStringList stepLines(const Plan &p, const PlanUnit &u, const StepResult &r, Language l) {
    const QString unit = unitLabel(u, l);
    // r.step must index p.steps.
    const PlanStep &step = p.steps[std::size_t(r.step)];
    const QString outcome = stepOutcomeText(r.outcome, l);
    const QString why = stepReasonText(r.reason, l);
    QStringList out{
        text(CliText::TestStepLine, l)
            .arg(unit, stepNumber(r.step), QString::number(p.steps.size()), step.name,
                 actionName(step.action),
                 why.isEmpty() ? outcome : text(CliText::TestOutcomeWhy, l).arg(outcome, why))};
    for (const Measurement &m : r.measurements)
        out << text(CliText::TestDetail, l).arg(unit, measurementText(m, l));
    if (const auto *diffs = differencesOf(r))
        for (const Difference &d : *diffs)
            out << text(CliText::TestDetail, l)
                       .arg(unit, text(CliText::TestDiffers, l)
                                      .arg(QString::number(d.item), itemName(d.item, l),
                                           itemValueText(d.item, d.sent, l),
                                           d.held ? itemValueText(d.item, *d.held, l)
                                                  : QStringLiteral("-")));
    return out;
}

QJsonObject stepJson(const Plan &p, const PlanUnit &u, const StepResult &r) {
    const PlanStep &step = p.steps[std::size_t(r.step)];
    QJsonArray measurements;
    for (const Measurement &m : r.measurements)
        measurements.append(measurementToJson(m));
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("step")},
                  {QStringLiteral("port"), u.port},
                  {QStringLiteral("serial"), u.serial},
                  {QStringLiteral("step"), r.step + 1},
                  {QStringLiteral("steps"), int(p.steps.size())},
                  {QStringLiteral("name"), step.name},
                  {QStringLiteral("action"), actionName(step.action)},
                  {QStringLiteral("line"), step.place.line},
                  {QStringLiteral("outcome"), stepOutcomeName(r.outcome)},
                  {QStringLiteral("reason"),
                   r.reason == StepReason::None ? QJsonValue() : stepReasonName(r.reason)},
                  {QStringLiteral("measurements"), measurements},
                  {QStringLiteral("elapsed_ms"), r.started.msecsTo(r.ended)}};
    if (const auto *diffs = differencesOf(r)) {
        QJsonArray differences;
        for (const Difference &d : *diffs)
            differences.append(
                QJsonObject{{QStringLiteral("item"), d.item},
                            {QStringLiteral("name"), itemName(d.item, Language::English)},
                            {QStringLiteral("expected"), d.sent},
                            {QStringLiteral("held"), d.held ? QJsonValue(*d.held) : QJsonValue()}});
        o.insert(QStringLiteral("differences"), differences);
    }
    // Only write steps carry a backup key, null when no backup path was kept.
    if (r.write)
        o.insert(QStringLiteral("backup"), orNull(r.write->backupPath));
    if (std::holds_alternative<PromptAction>(step.action))
        o.insert(QStringLiteral("answer"), r.answer ? QJsonValue(*r.answer) : QJsonValue());
    return o;
}

QString promptLine(const PlanUnit &u, int step, const QString &question, Language l) {
    return text(CliText::TestAsks, l).arg(unitLabel(u, l), stepNumber(step), question);
}

QJsonObject promptJson(const Plan &p, const PlanUnit &u, int step, const QString &question) {
    return {{QStringLiteral("event"), QStringLiteral("prompt")},
            {QStringLiteral("port"), u.port},
            {QStringLiteral("serial"), u.serial},
            {QStringLiteral("step"), step + 1},
            {QStringLiteral("name"), p.steps[std::size_t(step)].name},
            {QStringLiteral("question"), question}};
}

QString unitLine(const Plan &p, const UnitSummary &s, Language l) {
    const UnitRun &run = s.run;
    const QString unit = unitLabel({run.port, run.serial}, l);
    const QString verdict = verdictText(run.verdict, l);
    QString line;
    // The first matching case wins: port failure, then the first step not passed, then marginal
    // measurements, then a plain pass.
    if (s.notReached) {
        line = failureLine(unit, *s.notReached, l);
    } else if (const StepResult *first = run.firstNotPassed()) {
        const QString why = stepReasonText(first->reason, l);
        line =
            text(CliText::TestUnitAt, l)
                .arg(unit, verdict, stepNumber(first->step), p.steps[std::size_t(first->step)].name,
                     why.isEmpty() ? stepOutcomeText(first->outcome, l) : why);
    } else if (const std::vector<Measurement> marginal = run.marginal(); !marginal.empty()) {
        QStringList quantities;
        for (const Measurement &m : marginal)
            quantities << m.expected.quantity;
        // For example, 5 steps with two marginal measurements of voltage and current name
        // "voltage, current".
        line = text(CliText::TestUnitMarginal, l)
                   .arg(unit, verdict, QString::number(run.steps.size()),
                        QString::number(marginal.size()), quantities.join(QStringLiteral(", ")));
    } else {
        line = text(CliText::TestUnitPass, l).arg(unit, verdict, QString::number(run.steps.size()));
    }
    // The record is wrapped in first and the certificate around it, so the certificate comes last.
    if (!s.recordId.isEmpty())
        line = text(CliText::TestUnitRecord, l).arg(line, s.recordId);
    if (s.certificate && s.certificate->written())
        line = text(CliText::TestUnitCertificate, l).arg(line, s.certificate->path);
    return line;
}

QString certificateProblemLine(const UnitSummary &s, Language l) {
    // Empty both when no certificate was asked for and when it was written.
    if (!s.certificate || s.certificate->written())
        return {};
    const QString unit = unitLabel({s.run.port, s.run.serial}, l);
    if (s.certificate->noRecord)
        return text(CliText::TestCertificateNoRecord, l).arg(unit);
    // written() is false and noRecord is not set here, so problem holds a value.
    return text(CliText::TestCertificateNotWritten, l)
        .arg(unit, s.certificate->path, fileProblemText(*s.certificate->problem, l));
}

QJsonObject unitJson(const Plan &p, const UnitSummary &s, Language l) {
    const UnitRun &run = s.run;
    const TestVerdict v = testVerdict(s);
    QJsonArray marginal;
    for (const Measurement &m : run.marginal())
        marginal.append(measurementToJson(m));
    QJsonValue failed;
    // failed_step stays null when the port failed or every step passed.
    if (const StepResult *first = s.notReached ? nullptr : run.firstNotPassed())
        failed = QJsonObject{
            {QStringLiteral("step"), first->step + 1},
            {QStringLiteral("name"), p.steps[std::size_t(first->step)].name},
            {QStringLiteral("action"), actionName(p.steps[std::size_t(first->step)].action)},
            {QStringLiteral("outcome"), stepOutcomeName(first->outcome)},
            {QStringLiteral("reason"), stepReasonName(first->reason)}};
    int passedSteps = 0;
    for (const StepResult &r : run.steps)
        passedSteps += passed(r.outcome) ? 1 : 0;
    QJsonObject o{{QStringLiteral("event"), QStringLiteral("unit")},
                  {QStringLiteral("port"), run.port},
                  {QStringLiteral("serial"), run.serial},
                  {QStringLiteral("unit_version"), orNull(run.version)},
                  {QStringLiteral("verdict"), verdictName(run.verdict)},
                  {QStringLiteral("status"), int(v.status)},
                  {QStringLiteral("reason"), orNull(v.reason)},
                  {QStringLiteral("steps"), int(run.steps.size())},
                  {QStringLiteral("steps_passed"), passedSteps},
                  {QStringLiteral("stopped_at"),
                   run.stoppedAt && !s.notReached ? QJsonValue(*run.stoppedAt + 1) : QJsonValue()},
                  {QStringLiteral("failed_step"), failed},
                  {QStringLiteral("marginal"), marginal},
                  {QStringLiteral("record"), orNull(s.recordId)},
                  {QStringLiteral("plan"), p.name},
                  {QStringLiteral("plan_version"), p.version},
                  {QStringLiteral("plan_sha256"), p.sha256}};
    // Certificate keys appear only when certificates were asked for. certificate is null and
    // certificate_reason says why whenever nothing was written.
    if (s.certificate) {
        const UnitCertificate &c = *s.certificate;
        o.insert(QStringLiteral("certificate"), c.written() ? QJsonValue(c.path) : QJsonValue());
        o.insert(QStringLiteral("certificate_reason"),
                 c.written()  ? QJsonValue()
                 : c.noRecord ? QJsonValue(QStringLiteral("record_not_kept"))
                              : QJsonValue(QStringLiteral("not_written")));
        if (!c.written())
            o.insert(QStringLiteral("certificate_message"), certificateProblemLine(s, l));
    }
    // Only units that did not count as Ok carry the human line as message.
    if (v.status != Status::Ok)
        o.insert(QStringLiteral("message"), unitLine(p, s, l));
    return o;
}

} // namespace qmx::cli
