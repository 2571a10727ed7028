/*
 * Puts test plans into words. why picks one sentence per plan fault, using only the PlanRefusal
 * fields that fault fills in, and planRefusalText puts the file position in front of it. The
 * outcome, verdict and reason texts all end in stepOutcomeText's or the reason table's keys.
 * Numbers go through planNumber and units come from quantityUnit, so limits, readings and
 * measurement lines all print values the same way.
 */
#include "plan_words.h"

#include "common_texts.h"
#include "quantities.h"
#include "refusal_text.h"

namespace qmx {

namespace {

// Always ", ", in either language.
QString listText(const QStringList &words) {
    return words.join(QStringLiteral(", "));
}

// Expectation, and any value outside the enum, fall through to the expectation text.
QString kindText(PlanValueKind k, Language l) {
    switch (k) {
    case PlanValueKind::Text:
        return text(CommonText::PlanKindText, l);
    case PlanValueKind::Number:
        return text(CommonText::PlanKindNumber, l);
    case PlanValueKind::WholeNumber:
        return text(CommonText::PlanKindWhole, l);
    case PlanValueKind::Boolean:
        return text(CommonText::PlanKindBoolean, l);
    case PlanValueKind::Mapping:
        return text(CommonText::PlanKindMapping, l);
    case PlanValueKind::List:
        return text(CommonText::PlanKindList, l);
    case PlanValueKind::Expectation:
        break;
    }
    return text(CommonText::PlanKindExpectation, l);
}

// A field the fault needs but that is absent gives an empty argument rather than a missing one.
// For example, Unreadable with no fileProblem still yields its sentence.
QString why(const PlanRefusal &r, Language l) {
    const auto t = [l](CommonText key) { return text(key, l); };
    switch (r.fault) {
    case PlanFault::Unreadable:
        return t(CommonText::PlanUnreadable)
            .arg(r.fileProblem ? fileProblemText(*r.fileProblem, l) : QString());
    case PlanFault::TooLarge:
        // The limit is shown in whole KiB, so a limit of 65536 bytes would read as 64.
        return t(CommonText::PlanTooLarge).arg(PlanReadLimit / 1024);
    case PlanFault::NotYaml:
        return t(CommonText::PlanNotYaml).arg(r.detail);
    case PlanFault::SeveralPlans:
        return t(CommonText::PlanSeveral);
    case PlanFault::WrongKind:
        return t(CommonText::PlanWrongKind)
            .arg(r.key.isEmpty() ? t(CommonText::PlanWhole) : r.key, kindText(r.expected, l));
    case PlanFault::UnknownKey:
        return t(CommonText::PlanUnknownKey).arg(r.key, listText(r.allowed));
    case PlanFault::DuplicateKey:
        return t(CommonText::PlanDuplicateKey).arg(r.key);
    case PlanFault::MissingKey:
        return t(CommonText::PlanMissingKey).arg(r.key);
    case PlanFault::EmptyText:
        return t(CommonText::PlanEmptyText).arg(r.key);
    case PlanFault::NoSteps:
        return t(CommonText::PlanNoSteps);
    case PlanFault::TooManySteps:
        return t(CommonText::PlanTooManySteps).arg(MostSteps);
    case PlanFault::NoAction:
        return t(CommonText::PlanNoAction).arg(listText(r.allowed));
    case PlanFault::TwoActions:
        return t(CommonText::PlanTwoActions).arg(r.detail, r.key);
    case PlanFault::WithoutItsAction:
        return t(CommonText::PlanWithoutAction).arg(r.key, listText(r.allowed));
    case PlanFault::UnknownQuantity:
        return t(CommonText::PlanUnknownQuantity).arg(r.key, listText(r.allowed));
    case PlanFault::NotMeasurable:
        return t(CommonText::PlanNotMeasurable).arg(r.key);
    case PlanFault::WordForNumber:
        return t(CommonText::PlanWordForNumber).arg(r.key, r.detail);
    case PlanFault::UnknownWord:
        // With no allowed words, the word is taken for a version and gets its own sentence.
        return r.allowed.isEmpty()
                   ? t(CommonText::PlanNotAVersion).arg(r.detail)
                   : t(CommonText::PlanUnknownWord).arg(r.key, r.detail, listText(r.allowed));
    case PlanFault::NothingExpected:
        return t(CommonText::PlanNothingExpected).arg(r.key);
    case PlanFault::NoBound:
        return t(CommonText::PlanNoBound).arg(r.key);
    case PlanFault::ListNotTwo:
        return t(CommonText::PlanListNotTwo).arg(r.key);
    case PlanFault::MinAboveMax:
        return t(CommonText::PlanMinAboveMax).arg(r.key, planNumber(r.low), planNumber(r.high));
    case PlanFault::BadMarginal:
        return t(CommonText::PlanBadMarginal).arg(r.key, planNumber(r.low));
    case PlanFault::OutOfRange:
        return t(CommonText::PlanOutOfRange)
            .arg(r.key, r.detail, planNumber(r.low), planNumber(r.high));
    case PlanFault::UnknownCommand:
        return t(CommonText::PlanUnknownCommand).arg(r.detail, listText(r.allowed));
    case PlanFault::UnknownItem:
        return t(CommonText::PlanUnknownItem).arg(r.detail);
    case PlanFault::CorrectionItem:
        return t(CommonText::PlanCorrectionItem).arg(r.detail);
    case PlanFault::ItemTwice:
        return t(CommonText::PlanItemTwice).arg(r.detail);
    case PlanFault::ValueRefused:
        return r.value ? valueRefusalText(*r.value, l) : QString();
    case PlanFault::FileRefused:
        // With no load details, only the path is shown.
        return r.fileLoad ? configFileLoadText(r.path, *r.fileLoad, l) : r.path;
    case PlanFault::FileValueRefused:
        return t(CommonText::PlanFileValue)
            .arg(r.path, r.value ? valueRefusalText(*r.value, l) : QString());
    }
    // Reached only for a value outside the enum.
    return {};
}

} // namespace

// A line of 0 or less marks a fault of the whole file, so no line or column is given.
QString planRefusalText(const PlanRefusal &r, Language l) {
    const QString reason = why(r, l);
    if (r.place.line <= 0)
        return text(CommonText::PlanFileAt, l).arg(r.place.file, reason);
    return text(CommonText::PlanAt, l)
        .arg(r.place.file, QString::number(r.place.line), QString::number(r.place.column), reason);
}

// An outcome is first reduced to a step outcome, so both kinds share one set of words.
QString outcomeText(Outcome o, Language l) {
    return stepOutcomeText(stepOutcome(o), l);
}

QString stepOutcomeText(StepOutcome o, Language l) {
    switch (o) {
    case StepOutcome::Pass:
        return text(CommonText::OutcomePass, l);
    case StepOutcome::Marginal:
        return text(CommonText::OutcomeMarginal, l);
    case StepOutcome::Fail:
        return text(CommonText::OutcomeFail, l);
    case StepOutcome::Error:
        return text(CommonText::OutcomeError, l);
    case StepOutcome::EndedEarly:
        return text(CommonText::OutcomeEndedEarly, l);
    case StepOutcome::NotRun:
        break;
    }
    return text(CommonText::OutcomeNotRun, l);
}

// Error, and any value outside the enum, read as the error outcome.
QString verdictText(Verdict v, Language l) {
    switch (v) {
    case Verdict::Pass:
        return stepOutcomeText(StepOutcome::Pass, l);
    case Verdict::Fail:
        return stepOutcomeText(StepOutcome::Fail, l);
    case Verdict::EndedEarly:
        return stepOutcomeText(StepOutcome::EndedEarly, l);
    case Verdict::Error:
        break;
    }
    return stepOutcomeText(StepOutcome::Error, l);
}

// None gives an empty string; EndedEarly and any value outside the enum read as ended early.
QString stepReasonText(StepReason r, Language l) {
    const auto t = [l](CommonText key) { return text(key, l); };
    switch (r) {
    case StepReason::None:
        return {};
    case StepReason::OutsideLimits:
        return t(CommonText::ReasonOutsideLimits);
    case StepReason::NoReading:
        return t(CommonText::ReasonNoReading);
    case StepReason::TimedOut:
        return t(CommonText::ReasonTimedOut);
    case StepReason::NotConfirmed:
        return t(CommonText::ReasonNotConfirmed);
    case StepReason::WriteDiffers:
        return t(CommonText::ReasonWriteDiffers);
    case StepReason::WriteNotVerified:
        return t(CommonText::ReasonWriteNotVerified);
    case StepReason::WriteStopped:
        return t(CommonText::ReasonWriteStopped);
    case StepReason::WriteValuesNeeded:
        return t(CommonText::ReasonValuesNeeded);
    case StepReason::NoBackup:
        return t(CommonText::ReasonNoBackup);
    case StepReason::BackupNotKept:
        return t(CommonText::ReasonBackupNotKept);
    case StepReason::Differs:
        return t(CommonText::ReasonDiffers);
    case StepReason::AnsweredNo:
        return t(CommonText::ReasonAnsweredNo);
    case StepReason::NoAnswerer:
        return t(CommonText::ReasonNoAnswerer);
    case StepReason::NotAnswered:
        return t(CommonText::ReasonNotAnswered);
    case StepReason::PortFailed:
        return t(CommonText::ReasonPortFailed);
    case StepReason::EndedEarly:
        break;
    }
    return t(CommonText::ReasonEndedEarly);
}

// Rounds to three decimals, then strips trailing zeros and a lone point. 230.500 becomes "230.5",
// and 10.000 becomes "10" because stripping stops at the point. -0.0001 rounds to "-0.000", which
// strips to "-0" and is returned as "0".
QString planNumber(double v) {
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    return s == u"-0" ? QStringLiteral("0") : s;
}

QString quantityValueText(const QString &quantity, double v) {
    const QString unit = unitSymbol(quantityUnit(quantity));
    // A quantity whose unit has no symbol prints the number alone.
    return unit.isEmpty() ? planNumber(v) : planNumber(v) + u' ' + unit;
}

QString limitsText(const Expectation &e, Language l) {
    // A word expectation shows the word itself, with no bounds.
    if (e.word)
        return *e.word;
    const auto bound = [&e](double v) { return quantityValueText(e.quantity, v); };
    const Limits &lim = e.limits;
    // Both bounds give a range, and only a minimum gives "at least". Otherwise the "at most" form
    // is used with the maximum, or with 0 when there is none.
    QString limits = lim.min && lim.max
                         ? text(CommonText::LimitsBoth, l).arg(bound(*lim.min), bound(*lim.max))
                     : lim.min ? text(CommonText::LimitsAtLeast, l).arg(bound(*lim.min))
                               : text(CommonText::LimitsAtMost, l).arg(bound(lim.max.value_or(0)));
    // A positive margin wraps the limits text with the margin, in the quantity's unit.
    if (lim.marginal > 0)
        limits = text(CommonText::LimitsMarginal, l).arg(limits, bound(lim.marginal));
    return limits;
}

QString measuredValueText(const Measurement &m, Language l) {
    // A word expectation shows the word read; a number expectation shows the number with its unit.
    // Either shows the no-value text when nothing was read.
    if (m.expected.word)
        return m.word ? *m.word : text(CommonText::NoValue, l);
    return m.value ? quantityValueText(m.expected.quantity, *m.value)
                   : text(CommonText::NoValue, l);
}

QString measurementText(const Measurement &m, Language l) {
    const Expectation &e = m.expected;
    // The template has the quantity, then the reading, the limits and the outcome.
    return text(e.word ? CommonText::MeasuredWord : CommonText::MeasuredNumber, l)
        .arg(e.quantity, measuredValueText(m, l), limitsText(e, l), outcomeText(m.outcome, l));
}

} // namespace qmx
