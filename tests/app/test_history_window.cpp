// The History window over a store of the test's own, filled with a few records: the filters, a
// record's values side by side, its sent values loaded into the page or compared with the
// simulated controller, the CSV export, and a store that cannot be read.

#include "compare_window.h"
#include "controller_tools.h"
#include "history_window.h"
#include "main_window.h"
#include "memory_port.h"
#include "parameter_page.h"
#include "sampling_cycle.h"
#include "scripted_model_peer.h"
#include "test_prompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace qmx;

namespace {

// The origin every record built here gets; its fields show in the record table as "qmx920 1.3",
// "li" and "bench-7", and in the CSV as host, user, program and program_version.
const RecordOrigin bench{QStringLiteral("bench-7"), QStringLiteral("li"), QStringLiteral("qmx920"),
                         QStringLiteral("1.3")};

// A fixed offset of eight hours makes the shown times independent of the machine's zone: at(1, 10)
// reads "2026-03-01 10:00:00 +08:00" in the table and "2026-03-01T10:00:00.000+08:00" in the CSV.
QDateTime at(int day, int hour) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone(8 * 3600));
}

// The pair type matches the map's value_type, so a braced list such as {{6, 5}, {9, 264}} builds
// the map directly.
ControllerValues values(std::initializer_list<std::pair<const std::uint8_t, int>> items) {
    return ControllerValues{std::map<std::uint8_t, int>(items)};
}

// Every record gets the same origin and port; "COM1" appears in the port column, while the
// location appears only in the CSV's port_location field.
UnitRecord record(RecordKind kind, RecordResult result, const QString &serial,
                  const QDateTime &time) {
    UnitRecord r = newRecord(kind, bench);
    r.result = result;
    r.serial = serial;
    r.time = time;
    r.port = QStringLiteral("COM1");
    r.portLocation = QStringLiteral("/dev/ttyUSB0");
    return r;
}

// Four records over ten days: two units, each kind of end a window shows differently.
std::vector<UnitRecord> fixture() {
    // The oldest record, row 3 once the window lists newest first; read-back equals sent, so none
    // of its three items is marked as differing.
    UnitRecord verified = record(RecordKind::Write, RecordResult::Verified, "SN-4711", at(1, 10));
    verified.before = values({{6, 5}, {9, 264}, {18, 0}});
    verified.sent = values({{6, 12}, {9, 280}, {18, 33}});
    verified.readBack = verified.sent;
    verified.items = {
        {6, ItemFate::Written, 12}, {9, ItemFate::Written, 280}, {18, ItemFate::Written, 33}};
    verified.backupPath = QStringLiteral("/home/li/backups/COM1-20260301.json");
    verified.fileName = QStringLiteral("line3, final.Qcf");
    verified.fileSha256 = QStringLiteral("ab12").repeated(16);

    // Item 9 was sent as 250 but read back as 264, which is why differing holds 9 alone and only
    // that row of the value table carries the mark.
    UnitRecord differs = record(RecordKind::Write, RecordResult::Differs, "SN-4711", at(5, 9));
    differs.before = values({{6, 12}, {9, 280}});
    differs.sent = values({{6, 7}, {9, 250}});
    differs.readBack = values({{6, 7}, {9, 264}});
    differs.differing = {9};
    differs.items = {{6, ItemFate::Written, 7}, {9, ItemFate::Written, 250}};

    // A comparison has sent and read-back values but no items, so no fates, and no before values.
    UnitRecord same = record(RecordKind::Comparison, RecordResult::Same, "SN-0815", at(8, 14));
    same.sent = values({{6, 5}});
    same.readBack = values({{6, 5}});

    // A write that went wrong with a value no page takes: loading it must change nothing.
    UnitRecord early = record(RecordKind::Write, RecordResult::EndedEarly, "SN-0815", at(10, 8));
    // Item 6's 0 is what loading refuses as not from 1 to 30, and neither item reached Written.
    early.sent = values({{6, 0}, {9, 270}});
    early.items = {{6, ItemFate::SentUnconfirmed, 0}, {9, ItemFate::NotSent, 270}};
    // Returned oldest first; the window shows the reverse order, so row 0 is early, 1 same, 2
    // differs and 3 verified.
    return {verified, differs, same, early};
}

// A cell with no item reads as an empty string, so whole rows can be compared with QCOMPARE.
QList<QStringList> cells(const QTableWidget *t) {
    QList<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c)
            row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        rows << row;
    }
    return rows;
}

// Reads item(r, c) without a check, so it is used only on columns where every row has an item.
QStringList column(const QTableWidget *t, int c) {
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, c)->text();
    return out;
}

// The line under the table, such as "4 record(s)" or "No records match.".
QString stateText(const QWidget *window) {
    return window->findChild<QLabel *>(QStringLiteral("History_State_Label"))->text();
}

// Members are built in declaration order: dir exists before windows takes a path in it, peer wraps
// model, and form, declared after port and prompter which it is given, is destroyed before them.
struct HistoryRig {
    QTemporaryDir dir;
    MemoryPort port;
    sim::ControllerModel model;
    ScriptedModelPeer peer{model};
    TestPrompter prompter;
    // Window placement goes to an INI file in the temporary directory, never the user's settings;
    // the last test reads it back.
    QSettings windows{dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat};
    std::unique_ptr<MainWindow> form;
    HistoryTool *tool = nullptr;

    // lang 1 gives the English texts the tests expect and 0 the Chinese ones; filled false leaves
    // no store file, for a test that writes its own.
    explicit HistoryRig(std::uint8_t lang = 1, bool filled = true) {
        if (filled) {
            StoreProblem why;
            // The store is filled before the main window exists, so the window's first query
            // already sees the four records; qFatal ends the run, as no test could pass without
            // them.
            auto store = RecordStore::openLocal(storePath(), &why);
            if (!store)
                qFatal("no store: %s", qPrintable(why.detail + why.reason));
            for (const UnitRecord &r : fixture())
                if (!store->add(r, &why))
                    qFatal("not added: %s", qPrintable(why.reason));
        }
        model.setDrift(false);
        port.setAvailable({1});
        port.setPeer(&peer);
        form = std::make_unique<MainWindow>(lang, true, port, prompter);
        form->startUp();
        form->sampling().pause();
        tool = form->findChild<HistoryTool *>();
        if (!tool)
            qFatal("no history tool");
        // The tool is pointed at the rig's settings and store only after start-up; the false
        // second field keeps it on the local file, which the shared-settings test turns to true.
        tool->setWindowSettings(&windows);
        tool->setSource({storePath(), false});
        // Drops whatever start-up reported, so tests can count messages from zero; several expect
        // exactly one.
        prompter.clear();
    }
    // Closes every History and Compare window still open, so none carries its state into the next
    // test function.
    ~HistoryRig() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("Compare_Form") ||
                w->objectName() == QStringLiteral("History_Form"))
                w->close();
    }
    QString storePath() const { return dir.filePath(QStringLiteral("records.sqlite")); }

    // The window opened from the menu, once its first query has come back.
    HistoryWindow *open() {
        // Null comes back when the menu entry or the window is missing or no answer arrives within
        // five seconds; every caller QVERIFYs it.
        auto *entry = form->findChild<QAction *>(QStringLiteral("History_Menu"));
        if (!entry)
            return nullptr;
        entry->trigger();
        // Found below the main window, as findChild searches all descendants.
        auto *window = form->findChild<HistoryWindow *>();
        if (!window)
            return nullptr;
        // The query answers through the event loop, which has not run since the window showed.
        QSignalSpy done(window, &HistoryWindow::searched);
        // Since no event has been processed since trigger, the first searched signal cannot have
        // fired before the spy existed; wait gives false after 5000 ms.
        return done.wait(5000) ? window : nullptr;
    }
    // Looks a control up by object name anywhere below the window; a missing one ends the whole
    // run with qFatal rather than dereferencing null in the test.
    template <class T> static T *w(HistoryWindow *window, const char *name) {
        T *c = window->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    // Runs the query with the filters as set and waits for its answer.
    static bool searchAgain(HistoryWindow *window) {
        // The spy exists before the click, so an answer sent during the click or later in the
        // event loop is counted.
        QSignalSpy done(window, &HistoryWindow::searched);
        w<QPushButton>(window, "History_Search_Command")->click();
        return done.wait(5000);
    }
};

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No settings file of the machine or the user points the tests at a shared database.
        qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent-qmx920-test"));
    }

    // Plain rig in English: all four records, no filter set.
    void listsEveryRecordNewestFirstWithItsOrigin() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("History_Form"));
        // Column 0 is the time, newest first, the reverse of the fixture's order.
        QCOMPARE(column(window->recordTable(), 0),
                 (QStringList{"2026-03-10 08:00:00 +08:00", "2026-03-08 14:00:00 +08:00",
                              "2026-03-05 09:00:00 +08:00", "2026-03-01 10:00:00 +08:00"}));
        // The last row is the oldest record; columns are time, kind, result, port, serial, program
        // with version, user and host.
        QCOMPARE(cells(window->recordTable()).last(),
                 (QStringList{"2026-03-01 10:00:00 +08:00", "write", "verified", "COM1", "SN-4711",
                              "qmx920 1.3", "li", "bench-7"}));
        // Column 2 holds the result text, the column the filter cases compare.
        QCOMPARE(column(window->recordTable(), 2),
                 (QStringList{"ended early", "same", "differs", "verified"}));
        QCOMPARE(stateText(window), QStringLiteral("4 record(s)"));
    }

    void filtersNarrowTheList_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("result"); // the drop-down's row; 0 is "any"
        // Like result, a drop-down row; as the cases show, row 2 leaves only the comparison
        // record.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("results");
        // A null date leaves that bound off, since the test function sets a bound only for a valid
        // date.
        const QDate none;
        QTest::newRow("serial") << "SN-4711" << 0 << 0 << none << none
                                << QStringList{"differs", "verified"};
        // Blanks around the serial are trimmed before matching, else no record would match.
        QTest::newRow("serial with blanks around it")
            << "  SN-0815 " << 0 << 0 << none << none << QStringList{"ended early", "same"};
        QTest::newRow("result") << "" << 2 << 0 << none << none << QStringList{"differs"};
        QTest::newRow("kind") << "" << 0 << 2 << none << none << QStringList{"same"};
        // The record of March 5 at 09:00 is kept, so the lower bound starts at the beginning of
        // the day.
        QTest::newRow("from a day on, that day included")
            << "" << 0 << 0 << QDate(2026, 3, 5) << none
            << QStringList{"ended early", "same", "differs"};
        // The record of March 8 at 14:00 is kept, so the upper bound covers the whole day.
        QTest::newRow("up to a day, that day included")
            << "" << 0 << 0 << none << QDate(2026, 3, 8)
            << QStringList{"same", "differs", "verified"};
        // Drops March 1 and March 10 from both ends.
        QTest::newRow("between two days") << "" << 0 << 0 << QDate(2026, 3, 2) << QDate(2026, 3, 9)
                                          << QStringList{"same", "differs"};
        // Result row 1 is verified; with the serial it leaves only the March 1 write.
        QTest::newRow("serial and result")
            << "SN-4711" << 1 << 0 << none << none << QStringList{"verified"};
        // An empty list must give "No records match." and disabled buttons.
        QTest::newRow("nothing matches") << "SN-9999" << 0 << 0 << none << none << QStringList{};
    }
    void filtersNarrowTheList() {
        QFETCH(QString, serial);
        QFETCH(int, result);
        QFETCH(int, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, results);
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        // Filters are only set here; nothing is queried until searchAgain clicks the search
        // button.
        HistoryRig::w<QLineEdit>(window, "History_Serial_Text")->setText(serial);
        HistoryRig::w<QComboBox>(window, "History_Result_Combo")->setCurrentIndex(result);
        HistoryRig::w<QComboBox>(window, "History_Kind_Combo")->setCurrentIndex(kind);
        // A bound is turned on by its check box before its date is set.
        if (from.isValid()) {
            HistoryRig::w<QCheckBox>(window, "History_From_Check")->setChecked(true);
            HistoryRig::w<QDateEdit>(window, "History_From_Date")->setDate(from);
        }
        if (to.isValid()) {
            HistoryRig::w<QCheckBox>(window, "History_To_Check")->setChecked(true);
            HistoryRig::w<QDateEdit>(window, "History_To_Date")->setDate(to);
        }
        QVERIFY(HistoryRig::searchAgain(window));
        QCOMPARE(column(window->recordTable(), 2), results);
        // The state text follows the row count: two rows give "2 record(s)".
        QCOMPARE(stateText(window), results.isEmpty()
                                        ? QStringLiteral("No records match.")
                                        : QStringLiteral("%1 record(s)").arg(results.size()));
        // Nothing to compare, load or export when nothing is shown.
        QCOMPARE(HistoryRig::w<QPushButton>(window, "History_Load_Command")->isEnabled(),
                 !results.isEmpty());
        QCOMPARE(HistoryRig::w<QPushButton>(window, "History_Export_Command")->isEnabled(),
                 !results.isEmpty());
    }

    // Value table columns are item name, before, sent, read back, fate and the differs mark.
    void selectingShowsBeforeSentAndReadBackWithUnits() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        // Row 2 is the write whose item 9 was read back as 264 after 250 was sent.
        window->recordTable()->selectRow(2); // the write whose read-back differs
        // Values carry units, 12 as "12 s" and 280 as "280 V"; the mark sits only on the row whose
        // read-back differs.
        QCOMPARE(cells(window->valueTable()),
                 (QList<QStringList>{
                     {"1# abnormal delay", "12 s", "7 s", "7 s", "written", ""},
                     {"over voltage", "280 V", "250 V", "264 V", "written", "≠ differs"}}));
        // Row 3 is the verified write; item 18 is shown in tenths, so before 0 reads "0.0 s" and
        // sent 33 reads "3.3 s".
        window->recordTable()->selectRow(3);
        QCOMPARE(cells(window->valueTable()).last(),
                 (QStringList{"Over Close Delay", "0.0 s", "3.3 s", "3.3 s", "written", ""}));
        // Backup and file labels follow the selected record.
        QCOMPARE(HistoryRig::w<QLabel>(window, "History_Backup_Label")->text(),
                 QStringLiteral("Backup file: /home/li/backups/COM1-20260301.json"));
        // The file name is shown as stored, comma included, and the hash in full.
        QCOMPARE(HistoryRig::w<QLabel>(window, "History_File_Label")->text(),
                 QStringLiteral("File: line3, final.Qcf  SHA-256: ") +
                     QStringLiteral("ab12").repeated(16));
        // An early end says what became of each item; a comparison has no fates.
        window->recordTable()->selectRow(0);
        // Item 6's SentUnconfirmed and item 9's NotSent shown as words.
        QCOMPARE(column(window->valueTable(), 4), (QStringList{"sent, not confirmed", "not sent"}));
        // A record with no file name and no hash shows "none" for each.
        QCOMPARE(HistoryRig::w<QLabel>(window, "History_File_Label")->text(),
                 QStringLiteral("File: none  SHA-256: none"));
    }

    // Language 0 gives the Chinese title and result texts in the same newest-first order; the mark
    // keeps its ≠ sign.
    void showsTheRecordsInChinese() {
        HistoryRig rig(0);
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("历史记录"));
        QCOMPARE(column(window->recordTable(), 2),
                 (QStringList{"提前结束", "相同", "不同", "已校验"}));
        window->recordTable()->selectRow(2);
        QCOMPARE(cells(window->valueTable()).last().last(), QStringLiteral("≠ 不同"));
    }

    // Row 3 sent 12, 280 and 33; these become the page's positions as they are, 33 and not 3.3.
    void loadIntoPageSetsThePage() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        window->recordTable()->selectRow(3);
        HistoryRig::w<QPushButton>(window, "History_Load_Command")->click();
        ParameterPage &page = rig.form->parameterPage();
        // QTRY waits for the first position to change; the next checks read at once.
        QTRY_COMPARE(page.position(ScrollParam::Abnormal1), 12);
        QCOMPARE(page.position(ScrollParam::OverVolt), 280);
        QCOMPARE(page.position(ScrollParam::OverClose), 33);
        QCOMPARE(rig.prompter.messages().last().title, QStringLiteral("Load record"));
        QVERIFY(rig.prompter.messages().last().text.startsWith(
            QStringLiteral("The record's sent values were loaded into the parameter page.")));
    }

    // Positions are noted before the load, so the page can be shown unchanged afterwards.
    void aRecordWithAValueOutOfRangeIsRefusedAndThePageUnchanged() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        ParameterPage &page = rig.form->parameterPage();
        const int abnormal = page.position(ScrollParam::Abnormal1);
        const int over = page.position(ScrollParam::OverVolt);
        window->recordTable()->selectRow(0); // sent a delay of 0 along with 270 V
        HistoryRig::w<QPushButton>(window, "History_Load_Command")->click();
        // Exactly one message: the refusal, with no success message after it.
        QTRY_COMPARE(rig.prompter.messages().size(), 1);
        // The whole record is refused, so item 9's 270 is not loaded either; the text names the
        // record's time, the item and its range.
        QCOMPARE(rig.prompter.messages().last().text,
                 QStringLiteral("Cannot load the record of 2026-03-10 08:00:00 +08:00: 1# abnormal "
                                "delay is 0, which is not from 1 to 30. The page is unchanged."));
        QCOMPARE(page.position(ScrollParam::Abnormal1), abnormal);
        QCOMPARE(page.position(ScrollParam::OverVolt), over);
    }

    // This record is never stored; it goes straight to the tool's load, which returns false
    // because items 11 and 12 have no place on the page.
    void aRecordOfCorrectionsOnlyLoadsNothing() {
        HistoryRig rig;
        UnitRecord corrections =
            record(RecordKind::Write, RecordResult::Verified, "SN-4711", at(2, 9));
        corrections.sent = values({{11, 230}, {12, 231}});
        ParameterPage &page = rig.form->parameterPage();
        const int over = page.position(ScrollParam::OverVolt);
        QVERIFY(!rig.tool->load(corrections));
        QCOMPARE(rig.prompter.messages().last().text,
                 QStringLiteral("Cannot load the record of 2026-03-02 09:00:00 +08:00: the record "
                                "holds no values for the parameter page. The page is unchanged."));
        QCOMPARE(page.position(ScrollParam::OverVolt), over);
    }

    void compareShowsTheSentValuesAgainstTheController() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        window->recordTable()->selectRow(3); // sent 12 s, 280 V, 33 tenths
        HistoryRig::w<QPushButton>(window, "History_Compare_Command")->click();
        // The Compare window appears only after the controller has answered, so the test polls for
        // up to five seconds.
        QVERIFY(
            QTest::qWaitFor([&] { return rig.form->tools().lastComparison() != nullptr; }, 5000));
        CompareWindow *shown = rig.form->tools().lastComparison();
        // The title names the record's time, and column 1 holds the record's sent values.
        QCOMPARE(shown->windowTitle(),
                 QStringLiteral("Compare record with controller: 2026-03-01 10:00:00 +08:00"));
        QCOMPARE(shown->table()->horizontalHeaderItem(1)->text(), QStringLiteral("Record (sent)"));
        // The items the record sent against what the controller holds; the others are not the
        // record's ("—") and never marked.
        QStringList sentSide, marked;
        // Column 0 is the item's name, 1 the record's value or "—", and 3 the mark, empty when not
        // marked.
        for (const QStringList &row : cells(shown->table())) {
            if (row[1] != QStringLiteral("—"))
                sentSide << row[0] + u'=' + row[1];
            if (!row[3].isEmpty())
                marked << row[0];
        }
        // Exactly the three items the record sent, in table order, with the same units as the
        // History window.
        QCOMPARE(sentSide, (QStringList{"1# abnormal delay=12 s", "over voltage=280 V",
                                        "Over Close Delay=3.3 s"}));
        // The simulated controller's over voltage is expected to differ from the record's 280.
        QVERIFY(marked.contains(QStringLiteral("over voltage")));
        // Joining with ';' and looking for "name=" ties each marked row to a sent item; a row the
        // record did not send must never be marked.
        for (const QString &item : marked)
            QVERIFY2(sentSide.join(u';').contains(item + u'='), qPrintable(item));
    }

    // Export writes only what the filters show: SN-4711 leaves the differs and verified records.
    void exportWritesOneRowPerRecordAndItem() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        HistoryRig::w<QLineEdit>(window, "History_Serial_Text")->setText("SN-4711");
        QVERIFY(HistoryRig::searchAgain(window));
        const QString path = rig.dir.filePath(QStringLiteral("history.csv"));
        // Makes the prompter's save dialog answer with this path.
        rig.prompter.answerFile(path);
        HistoryRig::w<QPushButton>(window, "History_Export_Command")->click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // The file starts with three marker bytes, which mid(3) skips before the split.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QList<QByteArray> lines = bytes.mid(3).split('\n');
        // The records' one layout, the same as history --csv's.
        QCOMPARE(lines.first(),
                 QByteArray("id,time,kind,result,host,user,program,program_version,port,"
                            "port_location,serial,backup_path,file_name,file_sha256,item,item_key,"
                            "unit,before,sent,read_back,differs,fate"));
        // Two records of two and three items, and the line end after the last.
        QCOMPARE(lines.size(), 1 + 2 + 3 + 1);
        // front() is the newest record shown, the differs one, so lines[1] is its item 6 and
        // lines[2] its item 9.
        const QString id = window->records().front().record.id;
        // Backup path, file name and hash are empty for this record; item 9 gives key
        // over_voltage, unit V, before 280, sent 250, read back 264, differs 1 and fate written.
        QCOMPARE(lines[2], (id + QStringLiteral(",2026-03-05T09:00:00.000+08:00,write,differs,"
                                                "bench-7,li,qmx920,1.3,COM1,/dev/ttyUSB0,SN-4711,"
                                                ",,,9,over_voltage,V,280,250,264,1,written"))
                               .toUtf8());
        // A field holding a comma is quoted.
        QVERIFY2(lines[3].contains(",\"line3, final.Qcf\","), lines[3].constData());
        // Filter text with '|' between the description and the pattern.
        QCOMPARE(rig.prompter.dialogFilters().last(), QStringLiteral("CSV files (*.csv)|*.csv"));
        // The dialog offered a name for the day, and the end says where the file went.
        QVERIFY2(rig.prompter.suggestedNames().last().endsWith(
                     QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("_history.csv")),
                 qPrintable(rig.prompter.suggestedNames().last()));
        // Exactly one message, giving the path in native separators.
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().last().text,
                 QStringLiteral("Exported to \"%1\".").arg(QDir::toNativeSeparators(path)));
        QCOMPARE(rig.prompter.messages().last().title, QStringLiteral("History"));
    }

    // The id a certificate's QR code holds finds its record alone; a test record's certificate
    // goes through the file dialog, drawn off the window's thread; other records have none.
    void aRecordByItsIdAndItsCertificate() {
        // The test record is added after the rig filled the store and before the window opens, so
        // the first query sees five records.
        HistoryRig rig;
        UnitRecord tested = record(RecordKind::Test, RecordResult::Passed, "SN-9000", at(12, 9));
        TestRecord &t = tested.test.emplace();
        t.planName = QStringLiteral("EOL");
        t.planVersion = QStringLiteral("4");
        RecordedStep settle;
        settle.name = QStringLiteral("Settle");
        settle.action = QStringLiteral("pause");
        settle.outcome = StepOutcome::Pass;
        t.steps = {settle};
        {
            StoreProblem why;
            auto store = RecordStore::openLocal(rig.storePath(), &why);
            QVERIFY(store);
            QVERIFY(store->add(tested, &why));
        }
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        auto *id = HistoryRig::w<QLineEdit>(window, "History_Id_Text");
        auto *certificate = HistoryRig::w<QPushButton>(window, "History_Certificate_Command");
        // back() is the oldest, the verified write of March 1; front() would be the test record of
        // March 12.
        const QString write = window->records().back().record.id;
        id->setText(write);
        QVERIFY(HistoryRig::searchAgain(window));
        // An id alone finds one record; a write has no certificate, so the button stays disabled.
        QCOMPARE(window->records().size(), std::size_t(1));
        QCOMPARE(window->records().front().record.id, write);
        QVERIFY(!certificate->isEnabled());
        // Blanks around the id are trimmed, as with the serial.
        id->setText(QStringLiteral("  ") + tested.id + QStringLiteral(" "));
        QVERIFY(HistoryRig::searchAgain(window));
        QCOMPARE(window->records().size(), std::size_t(1));
        QCOMPARE(window->records().front().record.id, tested.id);
        QVERIFY(certificate->isEnabled());

        const QString path = rig.dir.filePath(QStringLiteral("certificate.pdf"));
        rig.prompter.answerFile(path);
        // The spy comes before the click because the certificate is drawn off the window's thread
        // and the signal arrives later; ten seconds are allowed.
        QSignalSpy saved(window, &HistoryWindow::certificateSaved);
        certificate->click();
        QVERIFY(saved.wait(10000));
        // Suggested name from serial, record date and result: SN-9000, 2026-03-12, PASS.
        QCOMPARE(rig.prompter.suggestedNames().last(),
                 QStringLiteral("SN-9000-2026-03-12-PASS.pdf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the PDF header is checked, not the content.
        QVERIFY(f.readAll().startsWith("%PDF-"));
        QCOMPARE(rig.prompter.messages().last().text,
                 QStringLiteral("The certificate was saved to \"%1\".")
                     .arg(QDir::toNativeSeparators(path)));

        // An unknown id gives an empty list and the no-match state text.
        id->setText(QStringLiteral("no-such-id"));
        QVERIFY(HistoryRig::searchAgain(window));
        QVERIFY(window->records().empty());
        QCOMPARE(stateText(window), QStringLiteral("No records match."));
    }

    // The dialog answers with the temporary directory itself; the test checks for one message
    // starting "Cannot export".
    void exportToAFolderSaysSoAndWritesNothing() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        rig.prompter.answerFile(rig.dir.path());
        HistoryRig::w<QPushButton>(window, "History_Export_Command")->click();
        QCOMPARE(rig.prompter.messages().size(), 1);
        QVERIFY2(rig.prompter.messages().last().text.startsWith(QStringLiteral("Cannot export")),
                 qPrintable(rig.prompter.messages().last().text));
    }

    void aDamagedStoreIsShownInWordsAndTheWindowStaysUsable() {
        // No store is created first, so the 4096 bytes written next are the file's whole content.
        HistoryRig rig(1, false);
        {
            QFile junk(rig.storePath());
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
        }
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        // The problem label is shown, the table is empty and load is disabled.
        auto *problem = HistoryRig::w<QLabel>(window, "History_Problem_Label");
        QVERIFY(!problem->isHidden());
        QVERIFY2(problem->text().startsWith(QStringLiteral("The records cannot be read. ")),
                 qPrintable(problem->text()));
        QCOMPARE(window->recordTable()->rowCount(), 0);
        QVERIFY(!HistoryRig::w<QPushButton>(window, "History_Load_Command")->isEnabled());
        // The operator may try again: the window still answers, and the file is left as it was.
        QVERIFY(HistoryRig::searchAgain(window));
        QVERIFY(!problem->isHidden());
        QFile kept(rig.storePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray(4096, 'x'));
    }

    void anUnusableSharedSettingsFileFallsBackToThisComputersRecords() {
        QTemporaryDir config;
        // A settings folder of its own, found through XDG_CONFIG_HOME once set below.
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("qmx920"))));
        {
            QFile ini(config.filePath(QStringLiteral("qmx920/records.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            // Settings naming a shared database, which the tool is expected to fail to use.
            ini.write("host=db.example\ndatabase=records\nuser=bench\npassword=secret\n");
        }
        const QByteArray kept = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        // Restores the earlier value when the function leaves, also when a QVERIFY returns early,
        // so later tests keep the value set in initTestCase.
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", kept); });
        HistoryRig rig;
        // true, unlike the rig's false, makes the tool try the shared settings, with the local
        // path to fall back on.
        rig.tool->setSource({rig.storePath(), true});
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        auto *problem = HistoryRig::w<QLabel>(window, "History_Problem_Label");
        QVERIFY2(problem->text().startsWith(QStringLiteral(
                     "These are this computer's records: the shared database cannot be used. ")),
                 qPrintable(problem->text()));
        // Never the password in what the window shows.
        QVERIFY(!problem->text().contains(QStringLiteral("secret")));
        // All four local records are still listed beside the problem text.
        QCOMPARE(window->recordTable()->rowCount(), 4);
    }

    // Tab navigation is off on both tables, so Tab moves focus out of them.
    void theWindowIsPlacedAndRememberedAndTabLeavesItsTables() {
        HistoryRig rig;
        HistoryWindow *window = rig.open();
        QVERIFY(window);
        QVERIFY(!window->recordTable()->tabKeyNavigation());
        QVERIFY(!window->valueTable()->tabKeyNavigation());
        window->move(40, 50);
        window->close();
        // QTRY because the placement saved on close may be written only after events run; the key
        // is looked for in the rig's INI file.
        QTRY_VERIFY(rig.windows.contains(QStringLiteral("history/geometry")));
    }
};

// Builds main with a QApplication, which widgets need; the moc include follows because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(HistoryWindowTest)
#include "test_history_window.moc"
