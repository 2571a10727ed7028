// A unit's test certificate made from its test record: its text layer read back with pdftotext in
// both languages, its QR code drawn with pdftoppm and read back with zbarimg, long names and many
// steps printed whole over several pages, and the file's name and writing.

#include "certificate.h"
#include "pdf_text.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace qmx;
using namespace qmx::test;

namespace {

// Builds one failed test record and passes it through the certificate functions: certificatePdf
// for the PDF bytes, certificateFileName for the name, and the two write functions for files on
// disk. Each test then checks the output. It looks for lines in the extracted text, the page
// footer, the hash printed whole, the id decoded from a rendered image, headings on each page of a
// long certificate, and sanitised file names. Every test starts again from failedUnit() and
// changes only the fields it is about, so all other expectations stay those of the base record.
// QTest runs initTestCase before any other slot, so a missing external tool stops the run there.
constexpr char PlanSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Builds a numeric measurement with limits {min, max, marginal} and the value and outcome the
// caller gives. Nothing here judges the value against the limits, so the outcome is whatever the
// caller passes. The sample count is always 3.
Measurement number(const QString &quantity, double min, double max, double marginal,
                   std::optional<double> value, Outcome o) {
    Measurement m;
    m.expected.quantity = quantity;
    m.expected.limits = {min, max, marginal};
    m.value = value;
    m.samples = 3;
    m.outcome = o;
    return m;
}

// With the defaults, the step has no reason and no measurements, as the not-run lamp check uses.
// The measurement vector is moved into the step.
RecordedStep step(const QString &name, const QString &action, StepOutcome o,
                  StepReason why = StepReason::None, std::vector<Measurement> ms = {}) {
    RecordedStep s;
    s.name = name;
    s.action = action;
    s.outcome = o;
    s.reason = why;
    s.measurements = std::move(ms);
    return s;
}

// A unit that failed on source II's voltage, with a marginal one before it, run in UTC+08:00.
UnitRecord failedUnit() {
    UnitRecord r;
    r.id = QStringLiteral("3f1c2a4e-8b7d-4c55-9e21-0a6b7c8d9e10");
    // The fixed offset of 8 × 3600 seconds east of UTC is what the certificate prints as "+08:00"
    // in its date line, so the expected line does not depend on the machine's time zone.
    r.time = QDateTime(QDate(2026, 12, 14), QTime(12, 30, 5), QTimeZone(8 * 3600));
    r.origin = {QStringLiteral("line-3-station-2"), QStringLiteral("wang.fang"),
                QStringLiteral("qmx920-cli"), QStringLiteral("1.3")};
    r.port = QStringLiteral("COM3");
    // The certificate prints this in parentheses after the port name on its serial-port line.
    r.portLocation = QStringLiteral("/dev/ttyUSB0");
    r.serial = QStringLiteral("SN-0042");
    r.kind = RecordKind::Test;
    r.result = RecordResult::Failed;
    r.fileName = QStringLiteral("/line/plans/eol.yaml");
    // everyFieldInBothLanguages searches the extracted text for this same constant, with
    // whitespace removed, right after the "SHA-256" label.
    r.fileSha256 = QLatin1String(PlanSha);
    // emplace makes r.test hold a TestRecord; refusals() later resets it to get a record with no
    // test.
    TestRecord &t = r.test.emplace();
    t.planName = QStringLiteral("ATS end-of-line");
    t.planVersion = QStringLiteral("4");
    t.unitVersion = QStringLiteral("1.2");
    // A word quantity: expected and measured are both words and there are no limits, so its row
    // prints as "version 1.2 1.2" followed by the outcome.
    Measurement version;
    version.expected.quantity = QStringLiteral("version");
    version.expected.word = QStringLiteral("1.2");
    version.word = QStringLiteral("1.2");
    version.outcome = Outcome::Pass;
    // The certificate numbers these steps from 1 in this order, so the Fail step prints as step 3
    // and the marginal step before it is the one counted in "Measurements only at the margin: 1".
    t.steps = {
        step(QStringLiteral("Software version"), QStringLiteral("check"), StepOutcome::Pass, {},
             {version}),
        step(QStringLiteral("Source I voltages"), QStringLiteral("measure"), StepOutcome::Marginal,
             {}, {number(QStringLiteral("ua1"), 207, 253, 5, 250, Outcome::Marginal)}),
        step(QStringLiteral("Source II voltages"), QStringLiteral("measure"), StepOutcome::Fail,
             StepReason::OutsideLimits,
             {number(QStringLiteral("ua2"), 207, 253, 0, 262, Outcome::Fail)}),
        step(QStringLiteral("Lamp check"), QStringLiteral("prompt"), StepOutcome::NotRun),
    };
    // stoppedAt counts from 0. Index 2 is the Source II step, which the certificate reports as
    // "Failed step: 3".
    t.stoppedAt = 2;
    return r;
}

} // namespace

class CertificateTest : public QObject {
    Q_OBJECT
private slots:
    // QStandardPaths::findExecutable searches the PATH. Failing here gives one plain message
    // naming the missing tool, instead of many failures further on that say nothing about it.
    void initTestCase() {
        for (const char *tool : {"pdftotext", "pdftoppm", "zbarimg"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing: scripts/setup.sh installs it")
                                     .arg(QLatin1String(tool))));
    }

    // Each row gives a language, lines that must appear in the text, and the page footer. The
    // Chinese row checks a subset of the fields; its footer "第 1 页，共 1 页" means "page 1 of 1".
    void everyFieldInBothLanguages_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("pageCount");
        QTest::newRow("English")
            << Language::English
            << QStringList{"QMX920 end-of-line test certificate",
                           "Verdict: ✗ FAIL",
                           "Failed step: 3 \"Source II voltages\", ✗ fail, outside its limits",
                           "Measurements only at the margin: 1",
                           "Test plan ATS end-of-line, version 4",
                           "Plan file /line/plans/eol.yaml",
                           "Unit serial SN-0042",
                           "Serial port COM3 (/dev/ttyUSB0)",
                           "Unit software version 1.2",
                           "Date and time 2026-12-14 12:30:05 +08:00",
                           "Station (host) line-3-station-2",
                           "Operator (system user) wang.fang",
                           "Tool qmx920-cli 1.3",
                           "Record id 3f1c2a4e-8b7d-4c55-9e21-0a6b7c8d9e10",
                           "1 Software version check ✓ pass",
                           "2 Source I voltages measure ! marginal",
                           "3 Source II voltages measure ✗ fail outside its limits",
                           "4 Lamp check prompt – not run",
                           "1 version 1.2 1.2 ✓ pass",
                           "2 ua1 250 V 207 V to 253 V, marginal within 5 V of a limit ! marginal",
                           "3 ua2 262 V 207 V to 253 V ✗ fail",
                           "Tested by Inspected by"}
            << "Page 1 of 1";
        QTest::newRow("Chinese")
            << Language::Chinese
            << QStringList{"QMX920 出厂测试证书",
                           "结论：✗ 不合格",
                           "未通过的步骤：第 3 步“Source II voltages”，✗ 不合格，超出限值",
                           "其中 1 项测量值为临界",
                           "测试计划 ATS end-of-line，版本 4",
                           "设备序列号 SN-0042",
                           "串行口 COM3 (/dev/ttyUSB0)",
                           "设备软件版本 1.2",
                           "日期和时间 2026-12-14 12:30:05 +08:00",
                           "测试工位（主机） line-3-station-2",
                           "操作员（系统用户） wang.fang",
                           "记录编号 3f1c2a4e-8b7d-4c55-9e21-0a6b7c8d9e10",
                           "2 Source I voltages measure ! 临界",
                           "3 ua2 262 V 207 V 至 253 V ✗ 不合格",
                           "测试员 检验员"}
            << "第 1 页，共 1 页";
    }
    // Every field a customer reads is in the text layer, as printed.
    void everyFieldInBothLanguages() {
        QFETCH(Language, language);
        QFETCH(QStringList, lines);
        QFETCH(QString, pageCount);
        // The "%PDF-" prefix is the PDF file header, so the bytes are checked as a document before
        // any text is read from them.
        const QByteArray pdf = certificatePdf(failedUnit(), language);
        QVERIFY(pdf.startsWith("%PDF-"));
        const QString t = pdfText(pdf);
        QStringList simplified;
        // simplified() trims each line and collapses runs of whitespace to one space, so the
        // expected strings do not depend on the layout's column spacing.
        for (const QString &line : t.split(u'\n'))
            simplified << line.simplified();
        // Each at the start of a line of its own (the QR code's caption may stand to its right).
        for (const QString &line : lines)
            QVERIFY2(std::any_of(simplified.begin(), simplified.end(),
                                 [&line](const QString &s) {
                                     // A line matches if it is exactly the expected line, or the
                                     // expected line followed by a space. The space boundary stops
                                     // the test from matching a prefix that ends partway through a
                                     // word.
                                     return s == line || s.startsWith(line + u' ');
                                 }),
                     qPrintable(line + u'\n' + t));
        // The footer must be at the end of its line, not just somewhere in it.
        QVERIFY2(lineWith(t, pageCount).endsWith(pageCount), qPrintable(t));
        // The hash may wrap; it is printed whole.
        QVERIFY(QString(t)
                    .remove(QRegularExpression(QStringLiteral("\\s")))
                    .contains(QStringLiteral("SHA-256") + QLatin1String(PlanSha)));
    }

    // The verdict word also ends the file name, with its space turned into a hyphen: "ENDED EARLY"
    // becomes "ENDED-EARLY".
    void verdicts_data() {
        QTest::addColumn<RecordResult>("result");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("pass") << RecordResult::Passed << "Verdict: ✓ PASS"
                              << "结论：✓ 合格"
                              << "SN-0042-2026-12-14-PASS.pdf";
        QTest::newRow("fail") << RecordResult::Failed << "Verdict: ✗ FAIL"
                              << "结论：✗ 不合格"
                              << "SN-0042-2026-12-14-FAIL.pdf";
        QTest::newRow("error") << RecordResult::Error << "Verdict: ✗ ERROR"
                               << "结论：✗ 错误"
                               << "SN-0042-2026-12-14-ERROR.pdf";
        QTest::newRow("ended early") << RecordResult::EndedEarly << "Verdict: ✗ ENDED EARLY"
                                     << "结论：✗ 提前结束"
                                     << "SN-0042-2026-12-14-ENDED-EARLY.pdf";
    }
    void verdicts() {
        QFETCH(RecordResult, result);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        QFETCH(QString, fileName);
        // Only the result changes and the steps still record a failure, so the verdict line and
        // the file name must follow r.result, not the steps.
        UnitRecord r = failedUnit();
        r.result = result;
        QCOMPARE(lineWith(pdfText(certificatePdf(r, Language::English)), QStringLiteral("Verdict")),
                 english);
        QCOMPARE(lineWith(pdfText(certificatePdf(r, Language::Chinese)), QStringLiteral("结论")),
                 chinese);
        QCOMPARE(certificateFileName(r), fileName);
    }

    // The QR code, drawn as a printer or a screen would, reads back as the record's id.
    void qrCodeHoldsTheRecordId() {
        // QTemporaryDir deletes itself and its contents when it goes out of scope.
        QTemporaryDir dir;
        for (const Language l : {Language::English, Language::Chinese}) {
            // Both languages reuse one path. Removing the image after each pass keeps the second
            // pass from reading the first pass's image if rendering fails to write a new one.
            const QString png = dir.filePath(QStringLiteral("page.png"));
            QVERIFY(firstPageAsPng(certificatePdf(failedUnit(), l), png, 150));
            // Exactly one code must be found on the page, and it must hold the record id.
            QCOMPARE(codesIn(png), QStringList{failedUnit().id});
            QFile::remove(png);
        }
    }

    // Sixty steps with names too long for their cells: every name printed whole, each page after
    // the first headed by the unit and the record, every page that shows steps shows the table's
    // heading row above them, and the page count agrees.
    void longNamesAndManyStepsCutNothing() {
        UnitRecord r = failedUnit();
        // "SN" plus 90 sevens makes a 92-character serial, which every continuation page's head
        // must still print in full.
        r.serial = QStringLiteral("SN") + QString(90, u'7');
        std::vector<RecordedStep> steps;
        // Each name is "StepNN" padded to two digits, then 140 x's, then " end", giving 150
        // characters. The two-digit padding is what lets the step-row pattern further down match
        // every step.
        for (int i = 0; i < 60; ++i)
            steps.push_back(step(QStringLiteral("Step%1").arg(i, 2, 10, QChar(u'0')) +
                                     QString(140, u'x') + QStringLiteral(" end"),
                                 QStringLiteral("measure"), StepOutcome::Pass, {},
                                 {number(QStringLiteral("ua1"), 207, 253, 0, 230, Outcome::Pass)}));
        r.test->steps = steps;
        r.result = RecordResult::Passed;
        const QByteArray pdf = certificatePdf(r, Language::English);
        // All whitespace is removed, so a name wrapped across lines still matches as one run. For
        // the same reason, the name's own space before "end" is removed from the name being
        // searched for.
        QString all = pdfText(pdf, false);
        all.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY(all.contains(r.serial));
        for (const RecordedStep &s : steps)
            QVERIFY2(all.contains(QString(s.name).remove(u' ')), qPrintable(s.name));
        const QStringList pages = pdfPages(pdf);
        // Sixty steps with names this long must spread over at least three pages; this also makes
        // sure the per-page checks below cover more than one continuation page.
        QVERIFY(pages.size() >= 3);
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const QStringList lines = bodyLines(pages[p]);
            QVERIFY2(
                lineWith(pages[p], QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size()))
                    .endsWith(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages.size())),
                qPrintable(pages[p]));
            // Every continuation page's first body line starts with "Test certificate"; the first
            // page has its own title instead.
            if (p > 0)
                QVERIFY2(lines.first().startsWith(QStringLiteral("Test certificate")),
                         qPrintable(pages[p]));
            if (p > 0) // the head is printed whole, however long the serial
                QVERIFY2(
                    QString(pages[p])
                        .remove(QRegularExpression(QStringLiteral("\\s")))
                        .contains(QStringLiteral("Testcertificate%1,record%2").arg(r.serial, r.id)),
                    qPrintable(pages[p]));
            // Both indexes stay at -1 until found.
            qsizetype firstStep = -1, head = -1;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (firstStep < 0 &&
                    lines[i].contains(QRegularExpression(QStringLiteral("^\\d+ Step\\d\\d"))))
                    firstStep = i;
                if (head < 0 && lines[i].startsWith(QStringLiteral("Step Name Action Outcome")))
                    head = i;
            }
            // A page that shows no step rows, such as one holding only the measurements or the
            // signatures, is not required to show the heading row.
            if (firstStep >= 0)
                QVERIFY2(head >= 0 && head < firstStep, qPrintable(pages[p]));
        }
        // The signature line is checked on the last page only.
        QVERIFY(bodyLines(pages.last()).contains(QStringLiteral("Tested by Inspected by")));
    }

    // Worked cases for the name's first part. In "A/B\\C D:E*", each of '/', '\\', space, ':' and
    // '*' becomes '_'. In "../etc", the leading dot and the slash become '_' but the second dot
    // stays. Each control character becomes '_'. CJK text is kept. An empty or blank serial falls
    // back to the last path segment of the port, so "/dev/ttyUSB0" gives "ttyUSB0". A serial of
    // 100 nines is cut to its first 64 characters.
    void fileNames_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("name");
        QTest::newRow("serial") << "SN-0042"
                                << "COM3"
                                << "SN-0042-2026-12-14-FAIL.pdf";
        QTest::newRow("separators and blanks") << "A/B\\C D:E*"
                                               << "COM3"
                                               << "A_B_C_D_E_-2026-12-14-FAIL.pdf";
        QTest::newRow("dots first") << "../etc"
                                    << "COM3"
                                    << "_._etc-2026-12-14-FAIL.pdf";
        QTest::newRow("control characters") << "S\nN\t1"
                                            << "COM3"
                                            << "S_N_1-2026-12-14-FAIL.pdf";
        QTest::newRow("Chinese kept") << "控制器7号"
                                      << "COM3"
                                      << "控制器7号-2026-12-14-FAIL.pdf";
        QTest::newRow("no serial: the port") << ""
                                             << "COM12"
                                             << "COM12-2026-12-14-FAIL.pdf";
        QTest::newRow("blank serial: the port") << "  "
                                                << "/dev/ttyUSB0"
                                                << "ttyUSB0-2026-12-14-FAIL.pdf";
        QTest::newRow("long serial cut")
            << QString(100, u'9') << "COM3" << QString(64, u'9') + "-2026-12-14-FAIL.pdf";
    }
    void fileNames() {
        QFETCH(QString, serial);
        QFETCH(QString, port);
        QFETCH(QString, name);
        // Only the serial and port vary; the date and verdict parts come from the base record,
        // which failed.
        UnitRecord r = failedUnit();
        r.serial = serial;
        r.port = port;
        QCOMPARE(certificateFileName(r), name);
    }

    // Into a folder: a second run of the unit that day never replaces the first's certificate.
    void aFolderKeepsEveryCertificate() {
        QTemporaryDir dir;
        const UnitRecord r = failedUnit();
        const CertificateWrite first = writeCertificateInFolder(r, Language::English, dir.path());
        QVERIFY(first.ok());
        QCOMPARE(first.path, dir.filePath(QStringLiteral("SN-0042-2026-12-14-FAIL.pdf")));
        // Writing the same record again into the same folder adds "-2" before ".pdf" instead of
        // replacing the first file, and both files remain.
        const CertificateWrite second = writeCertificateInFolder(r, Language::English, dir.path());
        QVERIFY(second.ok());
        QCOMPARE(second.path, dir.filePath(QStringLiteral("SN-0042-2026-12-14-FAIL-2.pdf")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    // Through the one door: a file of another kind stays unless forced; no certificate for a
    // record that is not a test's.
    void refusals() {
        // A plain-text file under a .pdf name is refused as another kind of file and its bytes are
        // left as they were. Only Overwrite::AnyFile lets the certificate replace it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.pdf"));
        QFile notes(path);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("my notes\n");
        notes.close();
        // The refusal carries a CertificateFault of FileFailed, plus a problem holding the
        // file-level fault (OtherKind).
        const CertificateWrite refused = writeCertificate(failedUnit(), Language::English, path);
        QCOMPARE(refused.fault, CertificateFault::FileFailed);
        QVERIFY(refused.problem);
        QCOMPARE(refused.problem->fault, FileFault::OtherKind);
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), QByteArray("my notes\n"));
        notes.close();
        QVERIFY(writeCertificate(failedUnit(), Language::English, path, Overwrite::AnyFile).ok());

        UnitRecord write = failedUnit();
        write.kind = RecordKind::Write;
        // The record is marked as a write and its TestRecord is removed, so it is not a test
        // record in either sense.
        write.test.reset();
        const QString other = dir.filePath(QStringLiteral("write.pdf"));
        QCOMPARE(writeCertificate(write, Language::English, other).fault,
                 CertificateFault::NotATest);
        // The NotATest refusal comes before any file is made at the target path.
        QVERIFY(!QFile::exists(other));
    }
};

// QTest runs the private slots in the order they are declared, after initTestCase.
QTEST_MAIN(CertificateTest)
#include "test_certificate.moc"
