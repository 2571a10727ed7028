// The commissioning report: read from the simulated controller, rendered as PDF in both languages
// and read back as text with pdftotext, the way a reader of the file sees it.

#include "commissioning_report.h"
#include "controller_model.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "pdf_text.h"
#include "port_selection.h"
#include "trend_picture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace qmx;
using namespace qmx::test;

namespace {

// Builds one fixed report that every PDF test starts from. The English and Chinese expected lines
// are worked out from these numbers, so changing a value here means changing the expected text
// with it.
ReportData sampleData() {
    ReportData d;
    d.header = {QStringLiteral("Substation 3"), QStringLiteral("QMX-0042"),
                QStringLiteral("Li Wei")};
    d.time = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
    d.port = QStringLiteral("COM3");
    d.toolVersion = QStringLiteral("1.2");
    // Each pair is an item and its value, 17 items in all. Item 9 at 253 differs from its printed
    // default of 264 and is starred. Item 10 at 172 equals its default and is not. Item 18's 25
    // prints as 2.5 s.
    d.values.items = {{1, 3},    {2, 1},    {3, 1},    {6, 5},    {7, 12},  {8, 60},
                      {9, 253},  {10, 172}, {17, 1},   {18, 25},  {19, 1},  {11, 220},
                      {12, 221}, {13, 222}, {14, 223}, {15, 224}, {16, 225}};
    // The first four readings print as the 1# row and the last four as the 2# row. The empty
    // eighth reading prints as a dash.
    d.sample.volts = {226, 227, 228, 229, 231, 232, 233, std::nullopt};
    d.sample.delays = DelaysReply{10, 10, 30};
    // The eighth field, 12, is the version byte the report prints as "Controller software version:
    // 1.2". With the sample cleared, as in noTrendNoPicture, that line shows a dash.
    d.sample.status = transferStatus(StatusReply{3, 0, 1, 2, 0, 1, 0, 12});
    FunctionCounters f10;
    f10.sent = 40;
    f10.answered = 38;
    f10.noReply = 1;
    f10.badCrc = 1;
    f10.roundTrips = {{12, 30}, {14, 8}, {19, 1}};
    // The counters are dated ten minutes before the report's time.
    d.counters.since = d.time.addSecs(-600);
    d.counters.functions[10] = f10;
    // Sample i is stamped (i − 200) × 1.6 s from the report time. So i = 0 lies 320 s before it
    // and i = 199 lies 1.6 s before it. Curve c reads 220 + c plus a ripple of 0..4 from i % 5.
    for (int i = 0; i < 200; ++i) {
        TrendSample s;
        s.time = d.time.addMSecs(qint64(i - 200) * 1600);
        for (std::size_t c = 0; c < TrendCurveCount; ++c)
            s.volts[c] = quint16(220 + c + i % 5);
        d.trend.push_back(s);
    }
    // These are the limit lines drawn on the trend. The English test finds "over voltage 253 V"
    // among them.
    d.limits = {253, 172};
    return d;
}

// A report whose header fields are as long as the dialog takes, without blanks, and whose
// link counters fill a table of every function.
ReportData longFieldsData(const QString &serial) {
    ReportData d = sampleData();
    // The site and engineer fields are 120 characters each ("Engineer-" is 9 plus 111 x). Neither
    // has a blank, so wrapping must break inside a word.
    d.header = {QString(120, u'站'), serial, QStringLiteral("Engineer-") + QString(111, u'x')};
    // Copying function 10's counters to eight more codes gives nine counter rows. Together with
    // the long header fields, this spreads the tables over more than one page.
    for (const int code : {1, 2, 3, 4, 5, 11, 12, 13})
        d.counters.functions[code] = d.counters.functions[10];
    return d;
}

} // namespace

// Most tests render a PDF with reportPdf and read its text back. Expectations are therefore
// written as the text a reader would copy out of the file, with pdftotext's spacing.
class ReportTest : public QObject {
    Q_OBJECT
private slots:
    // The time axis's ticks fall on round times of the local clock, with a step that suits the
    // span, however odd the first reading's time.
    void trendTicksFallOnRoundTimes_data() {
        QTest::addColumn<qint64>("spanS");
        QTest::addColumn<int>("utcOffsetS");
        QTest::addColumn<qint64>("stepS");
        // Each row gives the span, the local clock's offset from UTC in seconds and the step
        // trendTickStep must choose. The +8 h, −5 h and +5.5 h (19800 s) offsets check that ticks
        // are rounded on local time, not UTC.
        QTest::addRow("45 s") << qint64(45) << 0 << qint64(10);
        QTest::addRow("one minute") << qint64(60) << 8 * 3600 << qint64(10);
        QTest::addRow("three minutes") << qint64(180) << 0 << qint64(30);
        QTest::addRow("seven minutes") << qint64(7 * 60) << -5 * 3600 << qint64(60);
        QTest::addRow("ten minutes") << qint64(10 * 60) << 8 * 3600 << qint64(120);
        QTest::addRow("half an hour, India") << qint64(30 * 60) << 19800 << qint64(300);
        QTest::addRow("two hours") << qint64(2 * 3600) << 0 << qint64(1800);
    }
    void trendTicksFallOnRoundTimes() {
        QFETCH(qint64, spanS);
        QFETCH(int, utcOffsetS);
        QFETCH(qint64, stepS);
        // 13:37:48.300 UTC: nothing round about it.
        const qint64 start = QDateTime(QDate(2024, 6, 3), QTime(13, 37, 48, 300), QTimeZone::utc())
                                 .toMSecsSinceEpoch();
        const qint64 end = start + spanS * 1000;
        QCOMPARE(trendTickStep(end - start), stepS * 1000);
        // Worked for "45 s" at offset 0: start is 13:37:48.300, end is 13:38:33.300 and the step
        // is 10 s. Ticks fall at :50, :00, :10, :20 and :30, five in all. The first is 1.7 s after
        // start and the last 3.3 s before end.
        const std::vector<qint64> ticks = trendTickTimes(start, end, utcOffsetS);
        QVERIFY(ticks.size() >= 4 && ticks.size() <= 9);
        QVERIFY(ticks.front() >= start && ticks.front() - start < stepS * 1000);
        QVERIFY(ticks.back() <= end && end - ticks.back() < stepS * 1000);
        // Adding the offset turns epoch milliseconds into local milliseconds, and a tick counts as
        // round when that is a whole number of steps. For India, 13:37:48.3 UTC is 19:07:48.3
        // local, so the first five-minute tick is 19:10 local (13:40 UTC).
        for (qint64 t : ticks)
            QCOMPARE((t + utcOffsetS * qint64(1000)) % (stepS * 1000), qint64(0));
        // An axis that spaces its ticks evenly: ends on whole steps, the span inside.
        const auto [lo, hi] = trendRoundRange(start, end, utcOffsetS);
        // The rounded range may reach past the data by less than one step at each end, hence the
        // bound of span plus two steps.
        QVERIFY(lo <= start && hi >= end && hi - lo < spanS * 1000 + 2 * stepS * 1000);
        QCOMPARE((lo + utcOffsetS * qint64(1000)) % (stepS * 1000), qint64(0));
        QCOMPARE((hi + utcOffsetS * qint64(1000)) % (stepS * 1000), qint64(0));
    }

    // Without pdftotext no test can read its PDF back, so the run stops here once instead of
    // failing in every test.
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
    }

    void englishReport() {
        const QByteArray pdf = reportPdf(sampleData(), Language::English);
        // Every PDF file begins with the "%PDF-" header.
        QVERIFY(pdf.startsWith("%PDF-"));
        const QString t = pdfText(pdf);
        QVERIFY2(t.contains(QStringLiteral("QMX920 commissioning report")), qPrintable(t));
        QCOMPARE(lineWith(t, QStringLiteral("Date and time")),
                 QStringLiteral("Date and time: 2026-03-14 09:26:53"));
        QCOMPARE(lineWith(t, QStringLiteral("Serial port")), QStringLiteral("Serial port: COM3"));
        QCOMPARE(lineWith(t, QStringLiteral("Site")), QStringLiteral("Site: Substation 3"));
        QCOMPARE(lineWith(t, QStringLiteral("Unit serial")),
                 QStringLiteral("Unit serial: QMX-0042"));
        QCOMPARE(lineWith(t, QStringLiteral("Engineer")), QStringLiteral("Engineer: Li Wei"));
        QCOMPARE(lineWith(t, QStringLiteral("Controller software version")),
                 QStringLiteral("Controller software version: 1.2"));
        // Values with the page's names and units; what differs from the factory default marked.
        QCOMPARE(lineWith(t, QStringLiteral("over voltage")),
                 QStringLiteral("9 over voltage 253 V 264 V *"));
        // No star here, unlike item 9 above, because 172 equals the factory default.
        QCOMPARE(lineWith(t, QStringLiteral("under voltage")),
                 QStringLiteral("10 under voltage 172 V 172 V"));
        // The text layer does not keep every blank between a number and its unit.
        QCOMPARE(lineWith(t, QStringLiteral("2# abnormal delay")).remove(u' '),
                 QStringLiteral("72#abnormaldelay12s5s*"));
        // Item 18 holds 25, printed in seconds with one decimal.
        QCOMPARE(lineWith(t, QStringLiteral("Over Close Delay")),
                 QStringLiteral("18 Over Close Delay 2.5 s 0.0 s *"));
        QCOMPARE(lineWith(t, QStringLiteral("Priority Select")),
                 QStringLiteral("1 Priority Select 3 (1# main) 3 (1# main)"));
        // Item 19 holds 1, shown as (on) against a default of (off), so it carries the star.
        QCOMPARE(lineWith(t, QStringLiteral("Miss Phase")),
                 QStringLiteral("19 Miss Phase 1 (on) 0 (off) *"));
        // Items without a factory default print a dash in that column and so can never be starred.
        QCOMPARE(lineWith(t, QStringLiteral("Gens start state")),
                 QStringLiteral("3 Gens start state 1 (close) —"));
        QCOMPARE(lineWith(t, QStringLiteral("2# C Correction")),
                 QStringLiteral("16 2# C Correction 225 V —"));
        QVERIFY(t.contains(QStringLiteral("* differs from the factory default")));
        // The live sample, a missing reading as a dash, and the status in the lamps' words.
        QCOMPARE(lineWith(t, QStringLiteral("1# 226")), QStringLiteral("1# 226 227 228 229"));
        // The eighth reading is empty in sampleData and prints as a dash.
        QCOMPARE(lineWith(t, QStringLiteral("2# 231")), QStringLiteral("2# 231 232 233 —"));
        QVERIFY2(
            t.contains(QStringLiteral("status: 1# main, automatic, 1# normal, 2# over voltage")),
            qPrintable(t));
        // The status must reach the page in words. An internal key in the text would mean a
        // translation was missed.
        QVERIFY(!t.contains(QStringLiteral("source2_state")));
        QVERIFY(
            lineWith(t, QStringLiteral("Delays")).contains(QStringLiteral("1# normal delay 10 s")));
        // The link counters and the trend.
        QCOMPARE(lineWith(t, QStringLiteral("read 1# voltages")),
                 QStringLiteral("10 read 1# voltages 40 38 1 1 0 0 0 0 12.0 19"));
        QVERIFY(t.contains(QStringLiteral("Voltage trend (last 6 minutes)")));
        QVERIFY(t.contains(QStringLiteral("over voltage 253 V")));
        // The English rendering of sampleData fills exactly two pages.
        QVERIFY(t.contains(QStringLiteral("Page 1 of 2")));
        QVERIFY(t.contains(QStringLiteral("Page 2 of 2")));
    }

    // Renders the same data in Chinese and checks translated labels, the status in words, the page
    // footer and the characters the text layer holds.
    void chineseReport() {
        const QString t = pdfText(reportPdf(sampleData(), Language::Chinese));
        QVERIFY2(t.contains(QStringLiteral("QMX920 调试报告")), qPrintable(t));
        QCOMPARE(lineWith(t, QStringLiteral("电压上限值")),
                 QStringLiteral("9 电压上限值 253 V 264 V *"));
        QCOMPARE(lineWith(t, QStringLiteral("串行口")), QStringLiteral("串行口：COM3"));
        QVERIFY(t.contains(QStringLiteral("* 与出厂值不同")));
        QVERIFY2(t.contains(QStringLiteral("状态：Ⅰ路主用，自动，Ⅰ路正常，Ⅱ路电压过高")),
                 qPrintable(t));
        // These untranslated keys must not leak into the Chinese text.
        for (const char *key : {"main_source", "over_voltage", "switch2", "generator_start"})
            QVERIFY2(!t.contains(QLatin1String(key)), key);
        QCOMPARE(lineWith(t, QStringLiteral("过合闸延时")),
                 QStringLiteral("18 过合闸延时 2.5 s 0.0 s *"));
        QVERIFY(t.contains(QStringLiteral("第 1 页，共 2 页")));
        // The counters' section heading stands alone on its line.
        QCOMPARE(lineWith(t, QStringLiteral("通讯统计")), QStringLiteral("通讯统计"));
        // The text layer holds the characters printed, not look-alike radicals.
        QVERIFY(std::none_of(t.begin(), t.end(), [](QChar c) {
            // U+2E80 to U+2FDF spans the CJK Radicals Supplement and Kangxi Radicals blocks. Their
            // glyphs look like ordinary ideographs, but text that holds them no longer matches a
            // search for the real characters.
            return c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF;
        }));
    }

    // Without a trend and with nothing but the values, the report still says what it has.
    void noTrendNoPicture() {
        // An empty trend removes the trend section altogether. A default-constructed sample turns
        // both the version and the status into dashes instead of dropping their lines.
        ReportData d = sampleData();
        d.trend.clear();
        d.sample = {};
        const QString t = pdfText(reportPdf(d, Language::English));
        QVERIFY(!t.contains(QStringLiteral("Voltage trend")));
        QCOMPARE(lineWith(t, QStringLiteral("Controller software version")),
                 QStringLiteral("Controller software version: —"));
        QCOMPARE(lineWith(t, QStringLiteral("status:")), QStringLiteral("status: —"));
    }

    void longValuesPrintedWholeTablesWithTheirHeadings_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("valuesHeading");
        QTest::addColumn<QString>("countersHeading");
        QTest::addColumn<QString>("counterRowStart");
        QTest::addColumn<QStringList>("headings");
        // Per language, the columns hold the first words of each table's heading row, the start of
        // function 10's row, and the section headings in page order, with the sign-off last.
        QTest::newRow("English")
            << Language::English << QStringLiteral("Item Name Value Factory default")
            << QStringLiteral("Function sent") << QStringLiteral("10 read 1# voltages")
            << QStringList{QStringLiteral("Parameters and voltage corrections"),
                           QStringLiteral("Live sample"), QStringLiteral("Link counters"),
                           QStringLiteral("Sign-off")};
        QTest::newRow("Chinese") << Language::Chinese << QStringLiteral("项 名称 数值 出厂值")
                                 << QStringLiteral("功能 发送") << QStringLiteral("10 读Ⅰ路电压")
                                 << QStringList{QStringLiteral("参数和电压修正值"),
                                                QStringLiteral("实时采样"),
                                                QStringLiteral("通讯统计"),
                                                QStringLiteral("签字确认")};
    }

    // The fields as long as the dialog takes are printed whole, wrapped; a page that shows rows
    // of a table shows that table's heading row above them; no page ends with a heading; the
    // sign-off closes the report.
    void longValuesPrintedWholeTablesWithTheirHeadings() {
        QFETCH(Language, language);
        QFETCH(QString, valuesHeading);
        QFETCH(QString, countersHeading);
        QFETCH(QString, counterRowStart);
        QFETCH(QStringList, headings);
        // The serial is "SN" followed by 113 sevens, 115 characters without a blank.
        const QString serial = QStringLiteral("SN") + QString::number(7).repeated(113);
        const QByteArray pdf = reportPdf(longFieldsData(serial), language);
        QString all = pdfText(pdf);
        // Removing every whitespace character joins wrapped lines back together, so a field split
        // over several lines still matches whole.
        all.remove(QRegularExpression(QStringLiteral("\\s")));
        QVERIFY2(all.contains(serial), qPrintable(all));
        QVERIFY(all.contains(QString(120, u'站')));

        // The document must run over at least two pages, or no page break would be checked.
        const QStringList pages = pdfPages(pdf);
        QVERIFY(pages.size() >= 2);
        for (qsizetype p = 0; p < pages.size(); ++p) {
            const QStringList lines = bodyLines(pages[p]);
            QVERIFY(!lines.isEmpty());
            // Returns the index of the first body line the predicate matches, or −1 when none
            // does.
            const auto at = [&lines](const auto &match) {
                for (qsizetype i = 0; i < lines.size(); ++i)
                    if (match(lines[i]))
                        return i;
                return qsizetype(-1);
            };
            // Item 9's row and function 10's row stand for their tables' bodies.
            const qsizetype valueRow = at([](const QString &l) { return l.startsWith("9 "); });
            const qsizetype counterRow =
                at([&](const QString &l) { return l.startsWith(counterRowStart); });
            const qsizetype valueHead =
                at([&](const QString &l) { return l.startsWith(valuesHeading); });
            const qsizetype counterHead =
                at([&](const QString &l) { return l.startsWith(countersHeading); });
            // A page that shows any row of the values table must show that table's heading row
            // higher on the same page. Pages without such a row are not checked.
            if (valueRow >= 0)
                QVERIFY2(valueHead >= 0 && valueHead < valueRow, qPrintable(pages[p]));
            if (counterRow >= 0)
                QVERIFY2(counterHead >= 0 && counterHead < counterRow, qPrintable(pages[p]));
            // A page whose last body line is a section heading would separate that heading from
            // its table.
            QVERIFY2(!headings.contains(lines.last()), qPrintable(pages[p]));
        }
        const QStringList last = bodyLines(pages.last());
        // The sign-off heading must appear on the final page.
        QVERIFY2(last.contains(headings.last()), qPrintable(pages.last()));
    }

    // Chinese lines separate their items with full-width punctuation.
    void chineseListsUseChinesePunctuation() {
        const QString t = pdfText(reportPdf(sampleData(), Language::Chinese));
        // The delays line is found by its label followed by the full-width colon.
        const QString delays = lineWith(t, QStringLiteral("延时："));
        QVERIFY2(delays.contains(QStringLiteral("10 s；Ⅱ路电压正常延时")), qPrintable(delays));
        // No ASCII semicolon may remain between the delays.
        QVERIFY(!delays.contains(u';'));
        const QString status = lineWith(t, QStringLiteral("状态："));
        QVERIFY2(status.contains(u'，') && !status.contains(QStringLiteral(", ")),
                 qPrintable(status));
    }

    // The simulated controller is reached through MemoryPeer on an in-memory port, and
    // readForReport drives the same Link a real port would.
    void readsTheController() {
        MemoryPort port;
        sim::ControllerModel model;
        // Turning drift off keeps the model's readings fixed, so exact values can be compared.
        model.setDrift(false);
        sim::MemoryPeer peer(model);
        peer.attach(port);
        openingSequence(port, 1);
        model.setItem(9, 250);
        model.setItem(13, 219);
        // Source 2's four readings land in volts[4] to volts[7] of the sample.
        model.setVoltages(2, {221, 222, 223, 224});
        Link link(port);
        const ReportRead r = readForReport(link);
        QVERIFY(r.values);
        // Seventeen items, the same set sampleData lists.
        QCOMPARE(r.values->items.size(), std::size_t(17));
        QCOMPARE(r.values->items.at(9), quint16(250));
        QCOMPARE(r.values->items.at(13), quint16(219));
        QCOMPARE(r.sample.volts[4], std::optional<quint16>(221));
        QCOMPARE(r.sample.volts[7], std::optional<quint16>(224));
        QVERIFY(r.sample.delays);
        QCOMPARE(r.sample.versionText(), QStringLiteral("1.2"));
        // The picture's limit lines are what the controller holds.
        const ReportData d =
            makeReportData(r, {}, QStringLiteral("COM1"), QStringLiteral("1.2"), {}, {});
        // The over limit follows item 9 as set (250). Item 10 was left alone and reads 172.
        QCOMPARE(d.limits.over, std::optional<int>(250));
        QCOMPARE(d.limits.below, std::optional<int>(172));
        QCOMPARE(d.sample.port, QStringLiteral("COM1"));

        // Once the peer stops answering, the same link's read yields no values at all.
        sim::FaultSettings silent;
        silent.silent = true;
        peer.faults().setSettings(silent);
        const ReportRead none = readForReport(link);
        QVERIFY(!none.values);
        // The read reports ReadOptions as the request it stopped on.
        QCOMPARE(none.failedAt, Func::ReadOptions);
    }
};

// QTEST_MAIN supplies main and the application object for ReportTest.
QTEST_MAIN(ReportTest)
#include "test_report.moc"
