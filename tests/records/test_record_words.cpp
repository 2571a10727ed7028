// The records in words, once for the window and the command line: the one CSV field writer and
// its formula guard in every CSV the tool writes, the one CSV layout of a record, and why the
// records cannot be kept in sentences that name what is wrong (never a "line 0").

#include "csv_field.h"
#include "reading_row.h"
#include "record_words.h"
#include "store_words.h"
#include "wire_log_text.h"

#include <QTest>

using namespace qmx;

// A Qt Test object: each private slot runs as one test, and a slot ending in _data supplies the
// rows that the slot of the same name without it fetches and checks once per row.
class TestRecordWords : public QObject {
    Q_OBJECT

private slots:
    void aFieldStaysOneFieldAndNeverAFormula_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("field");
        QTest::addRow("plain") << "SN-4711"
                               << "SN-4711";
        // The leading "=" gets an apostrophe first, then the quotes inside force quoting, so each
        // quote is doubled and the whole field is wrapped in quotes.
        QTest::addRow("formula") << "=HYPERLINK(\"x\")"
                                 << "\"'=HYPERLINK(\"\"x\"\")\"";
        QTest::addRow("plus") << "+1"
                              << "'+1";
        QTest::addRow("minus") << "-1"
                               << "'-1";
        QTest::addRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        // A leading tab is guarded with an apostrophe but does not force quoting.
        QTest::addRow("tab") << "\tcmd"
                             << "'\tcmd";
        // A carriage return both counts as a formula start and forces quoting, so this row gets
        // both.
        QTest::addRow("carriage return") << "\r=1"
                                         << "\"'\r=1\"";
        QTest::addRow("comma") << "A,B"
                               << "\"A,B\"";
        QTest::addRow("line end") << "A\nB"
                                  << "\"A\nB\"";
        // An empty text stays empty, with no apostrophe and no quotes.
        QTest::addRow("empty") << ""
                               << "";
    }
    void aFieldStaysOneFieldAndNeverAFormula() {
        QFETCH(QString, given);
        QFETCH(QString, field);
        QCOMPARE(csvField(given), field);
    }

    // The same guard in every CSV the tool writes, wherever an operator's text can stand.
    void everyCsvGuardsTheOperatorsText() {
        UnitRecord r = newRecord(RecordKind::Write, {});
        // None of these three values holds a comma, a quote or a line end, so the expected fields
        // below carry only the apostrophe and no quotes.
        r.serial = QStringLiteral("=cmd|'/c calc'!A1");
        r.port = QStringLiteral("+COM5");
        r.fileName = QStringLiteral("@file.Qcf");
        // A record without items yields exactly one row, so first() is the whole record.
        const QString row = recordCsvRows(r).first();
        // Each value is searched with a comma on both sides, so this also proves that none of the
        // three fields is the first or last column.
        QVERIFY2(row.contains(QStringLiteral(",'+COM5,")) &&
                     row.contains(QStringLiteral(",'=cmd|'/c calc'!A1,")) &&
                     row.contains(QStringLiteral(",'@file.Qcf,")),
                 qPrintable(row));

        // ReadingRow goes through csvRow, a second writer, which must share the same guard for
        // "-2+3".
        ReadingRow reading;
        reading.port = QStringLiteral("-2+3");
        QVERIFY2(csvRow(reading).contains(QStringLiteral(",'-2+3,")), qPrintable(csvRow(reading)));
    }

    // One row per record and item, in the write's order; a record without items one row; every
    // row as many fields as the header names.
    void aRecordIsOneRowPerItemUnderTheOneHeader() {
        // Splitting on commas assumes that no header name contains a comma.
        const QStringList header = recordCsvHeader().split(u',');
        QCOMPARE(header.size(), 22);
        UnitRecord r = newRecord(RecordKind::Write, {});
        r.result = RecordResult::EndedEarly;
        r.before = ControllerValues{{{9, 250}, {6, 5}}};
        r.sent = ControllerValues{{{9, 264}, {6, 7}}};
        // The rows follow this item order, 6 then 9, not the key order of before or sent, so
        // rows[1] is item 9 and takes 250 and 264 from those maps.
        r.items = {{6, ItemFate::Written, 7}, {9, ItemFate::SentUnconfirmed, 264}};
        const QStringList rows = recordCsvRows(r);
        QCOMPARE(rows.size(), 2);
        // Splitting on plain commas only works because no field in these rows is quoted. value()
        // returns an empty string for an unknown name, where indexOf gives -1.
        const auto field = [&header](const QString &row, const char *name) {
            return row.split(u',').value(header.indexOf(QLatin1String(name)));
        };
        QCOMPARE(field(rows[0], "item"), QStringLiteral("6"));
        QCOMPARE(field(rows[1], "item_key"), QStringLiteral("over_voltage"));
        QCOMPARE(field(rows[1], "before"), QStringLiteral("250"));
        QCOMPARE(field(rows[1], "sent"), QStringLiteral("264"));
        // read_back stays empty for a sent_unconfirmed item even though that item carries 264.
        QCOMPARE(field(rows[1], "read_back"), QString());
        QCOMPARE(field(rows[1], "fate"), QStringLiteral("sent_unconfirmed"));
        QCOMPARE(field(rows[1], "result"), QStringLiteral("ended_early"));
        for (const QString &row : rows)
            QCOMPARE(row.split(u',').size(), header.size());

        // A Report record without items still yields one row with every header field, and its item
        // field is empty.
        const QStringList none = recordCsvRows(newRecord(RecordKind::Report, {}));
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first().split(u',').size(), header.size());
        QCOMPARE(field(none.first(), "item"), QString());
    }

    void aSettingsProblemSaysWhatIsWrongAndNeverLineZero_data() {
        QTest::addColumn<StoreProblem>("problem");
        QTest::addColumn<QString>("english");
        const QString file = QStringLiteral("/etc/qmx920/records.ini");
        const auto p = [&file](SettingsFault f, int line, const QString &reason) {
            return StoreProblem{StoreFault::BadSettings, file, reason, 0, line, f};
        };
        QTest::addRow("not a file") << p(SettingsFault::NotAFile, 0, {}) << "is not a regular file";
        QTest::addRow("unreadable") << p(SettingsFault::Unreadable, 0, "Permission denied")
                                    << "cannot be read; records are kept on this machine only. "
                                       "Reason: Permission denied";
        QTest::addRow("not key = value") << p(SettingsFault::BadLine, 4, {}) << "line 4 is not";
        QTest::addRow("unknown key") << p(SettingsFault::BadLine, 3, "schema") << "names schema";
        QTest::addRow("repeated") << p(SettingsFault::Repeated, 2, "host")
                                  << "gives host a second time";
        QTest::addRow("bad port") << p(SettingsFault::BadValue, 2, "port") << "the port on line 2";
        QTest::addRow("no host") << p(SettingsFault::Missing, 0, "host") << "has no host";
        QTest::addRow("password line")
            << p(SettingsFault::Password, 3, "password") << "holds a password on line 3";
        QTest::addRow("password in the options")
            << p(SettingsFault::Password, 0, "password") << "connection options";
        // The reason holds quotes but no "%", so the check below for a leftover "%" is not tripped
        // by the reason itself.
        QTest::addRow("options") << p(SettingsFault::BadOptions, 0, "missing \"=\" after \"x\"")
                                 << "options in the shared records' settings file";
    }
    void aSettingsProblemSaysWhatIsWrongAndNeverLineZero() {
        QFETCH(StoreProblem, problem);
        QFETCH(QString, english);
        const QString en = storeProblemText(problem, Language::English);
        const QString zh = storeProblemText(problem, Language::Chinese);
        QVERIFY2(en.contains(english), qPrintable(en));
        for (const QString &said : {en, zh}) {
            QVERIFY2(said.contains(problem.detail), qPrintable(said));
            QVERIFY2(!said.contains(QStringLiteral("line 0"), Qt::CaseInsensitive) &&
                         !said.contains(QStringLiteral("第 0 行")) && !said.contains(u"%"),
                     qPrintable(said));
        }
    }
};

// Runs the tests under a QCoreApplication, with no window.
QTEST_GUILESS_MAIN(TestRecordWords)
#include "test_record_words.moc"
