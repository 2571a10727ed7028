/*
 * Builds a unit's test certificate as a PDF from its record, then names it and writes it to disk.
 * render lays out the sections in order through one PdfSheet: title, verdict, facts with a QR code
 * of the record id, the step table, the measurement table and the sign-off. pdfDocument calls
 * render with a page count and takes the page it ended on. certificatePdf is empty for anything
 * but a test record, and writeCertificate reads that as NotATest. writeCertificateInFolder picks a
 * name not yet used in the folder.
 */
#include "certificate.h"

#include "pdf_sheet.h"
#include "plan_words.h"
#include "record_words.h"
#include "report_texts.h"

#include <QPdfWriter>

#include <qrencode.h>

#include <memory>

namespace qmx {

namespace {

// Every result other than the three named, like any future one, falls to the error wording;
// verdictFileWord uses the same default.
ReportText verdictWord(RecordResult r) {
    switch (r) {
    case RecordResult::Passed:
        return ReportText::CertPass;
    case RecordResult::Failed:
        return ReportText::CertFail;
    case RecordResult::EndedEarly:
        return ReportText::CertEndedEarly;
    default:
        return ReportText::CertError;
    }
}

QString verdictFileWord(RecordResult r) {
    switch (r) {
    case RecordResult::Passed:
        return QStringLiteral("PASS");
    case RecordResult::Failed:
        return QStringLiteral("FAIL");
    case RecordResult::EndedEarly:
        return QStringLiteral("ENDED-EARLY");
    default:
        return QStringLiteral("ERROR");
    }
}

// The mark beside an outcome's colour: the outcome must not rest on colour alone.
QString mark(StepOutcome o) {
    // Fail, Error, EndedEarly and any other outcome all get the cross.
    switch (o) {
    case StepOutcome::Pass:
        return QStringLiteral("✓");
    case StepOutcome::Marginal:
        return QStringLiteral("!");
    case StepOutcome::NotRun:
        return QStringLiteral("–");
    default:
        return QStringLiteral("✗");
    }
}

// Pass, NotRun and any unlisted outcome get a default-constructed, invalid QColor rather than a
// fill colour.
QColor shade(StepOutcome o) {
    switch (o) {
    case StepOutcome::Marginal:
        return {255, 240, 170};
    case StepOutcome::Fail:
    case StepOutcome::Error:
    case StepOutcome::EndedEarly:
        return {250, 205, 205};
    default:
        return {};
    }
}

QString withMark(StepOutcome o, Language l) {
    return mark(o) + u' ' + stepOutcomeText(o, l);
}

// A unit without a serial is named by its port, in the running head as in the file name.
QString unitName(const UnitRecord &r) {
    return r.serial.isEmpty() ? r.port : r.serial;
}

using QrCode = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

// The record's id as a QR code, drawn with its quiet zone of four modules in `square`; false
// when it cannot be encoded.
bool drawQrCode(QPainter &p, const QRectF &square, const QString &id) {
    // Version 0 lets libqrencode choose the smallest symbol that fits, at error-correction level
    // M, 8-bit mode, case-sensitive. The unique_ptr frees the symbol on every return.
    const QrCode code(QRcode_encodeString(id.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                      &QRcode_free);
    // A null symbol, e.g. for text too long to encode, leaves the square blank; facts ignores the
    // result and still draws the caption.
    if (!code)
        return false;
    const int n = code->width;
    // The width is shared among n modules plus four quiet modules on each side. Example: a 34 mm
    // square and a 25-module code give 34 / 33 ≈ 1.03 mm per module.
    const double module = square.width() / (n + 8);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.setRenderHint(QPainter::Antialiasing, false);
    // In libqrencode's data, the lowest bit of each byte marks a dark module.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (code->data[y * n + x] & 1)
                // A hair wider than a module, so that neighbours leave no seam between them.
                p.drawRect(QRectF(square.left() + (x + 4) * module, square.top() + (y + 4) * module,
                                  module * 1.02, module * 1.02));
    p.restore();
    return true;
}

// The run's facts as labelled lines on the left, the QR code with its caption on the right.
void facts(PdfSheet &s, const UnitRecord &r, Language l) {
    // Dereferences r.test without a check; certificatePdf refuses records without one before
    // render is reached.
    const TestRecord &t = *r.test;
    const QString none = text(ReportText::ReportNoValue, l);
    const auto orDash = [&](const QString &v) { return v.isEmpty() ? none : v; };
    // The location is shown in parentheses only when it is known and differs from the port's name.
    const QString port = r.portLocation.isEmpty() || r.portLocation == r.port
                             ? orDash(r.port)
                             : QStringLiteral("%1 (%2)").arg(r.port, r.portLocation);
    const std::vector<std::pair<ReportText, QString>> lines{
        {ReportText::CertPlan, text(ReportText::CertPlanValue, l).arg(t.planName, t.planVersion)},
        {ReportText::CertPlanFile, orDash(r.fileName)},
        {ReportText::CertPlanSha, orDash(r.fileSha256)},
        {ReportText::ReportSerial, orDash(r.serial)},
        {ReportText::ReportPort, port},
        {ReportText::CertUnitVersion,
         t.unitVersion.isEmpty() ? text(ReportText::CertNotRead, l) : t.unitVersion},
        {ReportText::ReportDateTime, recordTimeText(r.time)},
        {ReportText::CertStation, orDash(r.origin.host)},
        {ReportText::CertOperator, orDash(r.origin.user)},
        {ReportText::ReportTool,
         orDash(QStringLiteral("%1 %2").arg(r.origin.program, r.origin.programVersion).trimmed())},
        {ReportText::CertRecord, r.id},
    };
    QPainter &p = s.painter();
    const QFontMetricsF metrics(p.font(), p.device());
    const double qrSide = s.mm(34);
    const double gap = s.mm(5);
    double labelWidth = 0;
    for (const auto &line : lines)
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(text(line.first, l)) + s.mm(3));
    const double valueWidth = s.pageWidth() - qrSide - gap - labelWidth;
    std::vector<std::pair<QString, QStringList>> laid;
    double height = 0;
    for (const auto &[label, value] : lines) {
        // Each value is wrapped 1 mm short of its column, and every wrapped line adds one line
        // height to the block.
        laid.emplace_back(text(label, l), wrapped(value, metrics, valueWidth - s.mm(1)));
        height += s.line() * double(laid.back().second.size());
    }
    // The block is at least as tall as the QR code plus 2.2 lines, so the caption below the code
    // always stays inside it.
    const QRectF area = s.area(std::max(height, qrSide + s.line() * 2.2));
    double y = area.top();
    for (const auto &[label, value] : laid) {
        p.drawText(QRectF(area.left(), y, labelWidth, s.line()), Qt::AlignLeft | Qt::AlignVCenter,
                   label);
        for (const QString &part : value) {
            p.drawText(QRectF(area.left() + labelWidth, y, valueWidth, s.line()),
                       Qt::AlignLeft | Qt::AlignVCenter, part);
            y += s.line();
        }
    }
    const QRectF square(area.right() - qrSide, area.top(), qrSide, qrSide);
    drawQrCode(p, square, r.id);
    // The caption is centred under the square and widened by the gap to its left.
    p.drawText(QRectF(square.left() - gap, square.bottom(), qrSide + gap, s.line()),
               Qt::AlignHCenter | Qt::AlignVCenter, text(ReportText::CertScan, l));
}

// The verdict in large letters with its mark and colour, then the step it failed at.
void verdict(PdfSheet &s, const UnitRecord &r, Language l) {
    const TestRecord &t = *r.test;
    // Only Passed is drawn green with a tick; every other result is red with a cross.
    const bool passed = r.result == RecordResult::Passed;
    QPainter &p = s.painter();
    QFont big = p.font();
    big.setPointSizeF(20);
    big.setBold(true);
    // The band is 1.5 times the bold 20-point font's height.
    const QRectF area = s.area(QFontMetricsF(big, p.device()).height() * 1.5);
    p.save();
    p.setFont(big);
    p.setPen(passed ? QColor(0, 120, 40) : QColor(190, 0, 0));
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
               text(CommonText::LabelValue, l)
                   .arg(text(ReportText::CertVerdict, l),
                        (passed ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) +
                            text(verdictWord(r.result), l)));
    p.restore();
    // Marginal measurements across all steps are counted and reported even when the unit passed.
    int marginal = 0;
    for (const RecordedStep &step : t.steps)
        for (const Measurement &m : step.measurements)
            marginal += m.outcome == Outcome::Marginal ? 1 : 0;
    // For a unit that did not pass, only the first step whose outcome is not Pass, Marginal or
    // NotRun is named, with its reason when there is one. k + 1 matches the numbering of the step
    // table.
    for (std::size_t k = 0; !passed && k < t.steps.size(); ++k) {
        const RecordedStep &step = t.steps[k];
        if (step.outcome == StepOutcome::Pass || step.outcome == StepOutcome::Marginal ||
            step.outcome == StepOutcome::NotRun)
            continue;
        QStringList what{withMark(step.outcome, l)};
        if (const QString why = stepReasonText(step.reason, l); !why.isEmpty())
            what << why;
        s.paragraph(text(ReportText::CertFailedStep, l)
                        .arg(QString::number(k + 1), step.name,
                             what.join(text(ReportText::ReportFieldSeparator, l))));
        break;
    }
    if (marginal > 0)
        s.paragraph(text(ReportText::CertMarginalCount, l).arg(marginal));
}

// One row and one fill per step, in record order, with relative column widths.
void steps(PdfSheet &s, const TestRecord &t, Language l) {
    std::vector<QStringList> rows;
    std::vector<QColor> fills;
    for (std::size_t k = 0; k < t.steps.size(); ++k) {
        const RecordedStep &step = t.steps[k];
        rows.push_back({QString::number(k + 1), step.name, step.action, withMark(step.outcome, l),
                        stepReasonText(step.reason, l)});
        fills.push_back(shade(step.outcome));
    }
    s.heading(text(ReportText::CertStepsHeading, l), text(ReportText::CertMarkNote, l));
    s.table({text(ReportText::CertStep, l), text(ReportText::ReportName, l),
             text(ReportText::CertAction, l), text(ReportText::CertOutcome, l),
             text(ReportText::CertWhy, l)},
            rows, {0.5, 3.4, 1.0, 1.4, 2.6}, fills);
}

// Each measurement row carries its own step's number, and its outcome is turned into a step
// outcome for the mark and the fill. With no measurements at all, a sentence replaces the table.
void measurements(PdfSheet &s, const TestRecord &t, Language l) {
    std::vector<QStringList> rows;
    std::vector<QColor> fills;
    for (std::size_t k = 0; k < t.steps.size(); ++k)
        for (const Measurement &m : t.steps[k].measurements) {
            const StepOutcome o = stepOutcome(m.outcome);
            rows.push_back({QString::number(k + 1), m.expected.quantity, measuredValueText(m, l),
                            limitsText(m.expected, l), withMark(o, l)});
            fills.push_back(shade(o));
        }
    s.heading(text(ReportText::CertMeasurementsHeading, l));
    if (rows.empty()) {
        s.paragraph(text(ReportText::CertNoMeasurements, l));
        return;
    }
    s.table({text(ReportText::CertStep, l), text(ReportText::CertQuantity, l),
             text(ReportText::CertMeasured, l), text(ReportText::CertLimits, l),
             text(ReportText::CertOutcome, l)},
            rows, {0.5, 1.2, 1.4, 3.6, 1.4}, fills);
}

// Returns the page the sheet ended on after finish().
int render(QPdfWriter &writer, const UnitRecord &r, Language l, int pages) {
    PdfSheet s(writer, l, pages, text(ReportText::CertTitle, l));
    s.setRunningHead(text(ReportText::CertRunningHead, l).arg(unitName(r), r.id));
    s.title(text(ReportText::CertTitle, l));
    verdict(s, r, l);
    facts(s, r, l);
    steps(s, *r.test, l);
    measurements(s, *r.test, l);
    s.heading(text(ReportText::CertSignOffHeading, l));
    // The tester's name is filled in from the run's user; the inspector's line is left blank.
    signOff(s, l, {{{ReportText::CertTester, r.origin.user}, {ReportText::CertInspector, {}}}});
    s.finish();
    return s.page();
}

} // namespace

QByteArray certificatePdf(const UnitRecord &record, Language l) {
    // The empty result for a record that is not a test is what writeCertificate takes as NotATest.
    if (record.kind != RecordKind::Test || !record.test)
        return {};
    return pdfDocument(text(ReportText::CertTitle, l), [&](QPdfWriter &writer, int pages) {
        return render(writer, record, l, pages);
    });
}

// Examples: "SN 42/A" becomes "SN_42_A", and "..x" becomes "__x". Letters and digits are kept by
// Unicode class, so non-ASCII letters survive. The loop replaces leading dots one at a time and
// stops at the first other character.
QString fileNameSafe(const QString &text) {
    QString out;
    for (const QChar c : text) {
        const bool keep = c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u'+';
        out += keep ? c : QChar(u'_');
    }
    while (out.startsWith(u'.'))
        out[0] = u'_';
    return out.left(64);
}

QString certificateFileName(const UnitRecord &record) {
    // The serial is trimmed first; a blank serial falls back to the port's file-name form, and
    // both then pass through fileNameSafe.
    const QString unit = fileNameSafe(
        record.serial.trimmed().isEmpty() ? portAsFileName(record.port) : record.serial.trimmed());
    return QStringLiteral("%1-%2-%3.pdf")
        .arg(unit, record.time.toString(QStringLiteral("yyyy-MM-dd")),
             verdictFileWord(record.result));
}

CertificateWrite writeCertificate(const UnitRecord &record, Language l, const QString &path,
                                  Overwrite overwrite) {
    CertificateWrite out;
    out.path = path;
    const QByteArray pdf = certificatePdf(record, l);
    // An empty PDF is taken as a record that is not a test, and no file is written.
    if (pdf.isEmpty()) {
        out.fault = CertificateFault::NotATest;
        return out;
    }
    // The path is reported whether or not the write succeeds; on failure the file layer's problem
    // is kept.
    if (const FileWrite w = writeOutput(path, pdf, pdfKind(), overwrite); !w.ok()) {
        out.fault = CertificateFault::FileFailed;
        out.problem = w.problem;
    }
    return out;
}

std::optional<FileProblem> prepareCertificateFolder(const QString &folder) {
    // The folder is made first, then must turn out to be a folder. A system error is reported as
    // such; otherwise the kind of thing found there is reported, Other when it is unknown.
    if (const QString why = makeFolder(folder); !why.isEmpty())
        return FileProblem::system(why);
    if (const PathState at = examinePath(folder); at.notRegular != NotRegular::Folder)
        return at.error.isEmpty() ? FileProblem::at(at.notRegular.value_or(NotRegular::Other))
                                  : FileProblem::system(at.error);
    // A scratch file made and removed again, as the certificates will be written.
    return prepareOutput(folder + QStringLiteral("/.qmx920-certificate.pdf"), pdfKind()).problem;
}

CertificateWrite writeCertificateInFolder(const UnitRecord &record, Language l,
                                          const QString &folder) {
    const QString name = certificateFileName(record);
    const QString stem = name.chopped(4);
    QString path = folder + u'/' + name;
    // chopped(4) removes ".pdf" from the stem. Names ending "-2", "-3" and so on are tried in turn
    // while a file of the current name exists.
    for (int n = 2; n < 1000 && examinePath(path).exists; ++n)
        path = folder + u'/' + stem + u'-' + QString::number(n) + QStringLiteral(".pdf");
    return writeCertificate(record, l, path);
}

} // namespace qmx
