/*
 * Writes a test record as lines: the plan's name and version, then each step numbered from 1 with
 * its name, action and outcome. The reason is added only when stepReasonText gives one.
 * Measurements follow each step, indented four spaces, and then the record the step made, if any.
 */
#include "test_record_text.h"

#include "plan_words.h"
#include "report_texts.h"

namespace qmx {

QStringList testRecordLines(const UnitRecord &r, Language l) {
    QStringList out;
    if (!r.test)
        return out;
    const TestRecord &t = *r.test;
    out << text(ReportText::TestPlan, l).arg(t.planName, t.planVersion);
    for (std::size_t k = 0; k < t.steps.size(); ++k) {
        const RecordedStep &s = t.steps[k];
        const QString number = QString::number(k + 1);
        const QString outcome = stepOutcomeText(s.outcome, l);
        const QString why = stepReasonText(s.reason, l);
        out << (why.isEmpty()
                    ? text(ReportText::TestStep, l).arg(number, s.name, s.action, outcome)
                    : text(ReportText::TestStepWhy, l).arg(number, s.name, s.action, outcome, why));
        for (const Measurement &m : s.measurements)
            out << QStringLiteral("    ") + measurementText(m, l);
        if (!s.recordId.isEmpty())
            out << text(ReportText::TestStepRecord, l).arg(s.recordId);
    }
    // stoppedAt is zero-based, so a stop at index 2 prints as step 3, matching the step numbers
    // above.
    if (t.stoppedAt)
        out << text(ReportText::TestStoppedAt, l).arg(*t.stoppedAt + 1);
    return out;
}

} // namespace qmx
