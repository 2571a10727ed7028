// What the window records of the unit on the bench, with the simulated controller behind an
// in-memory port and the records in a store of the test's own: each write, comparison and report
// leaves one record naming the unit's serial and the port; the serial is the operator's, held
// until the port changes; a store that cannot keep records is said, and the writes go on.

#include "controller_tools.h"
#include "diagnostics_tools.h"
#include "items.h"
#include "main_window.h"
#include "memory_port.h"
#include "record_store.h"
#include "sampling_cycle.h"
#include "scripted_model_peer.h"
#include "store_words.h"
#include "stored_records.h"
#include "test_prompter.h"
#include "texts.h"
#include "unit_recording.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qmx;

Q_DECLARE_METATYPE(qmx::RecordResult)
Q_DECLARE_METATYPE(qmx::StoreProblem)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The window on the simulated controller, its data and settings folders the test's own, so that
// the records go to a fresh store at the default place.
struct RecordsRig {
    QTemporaryDir home;
    QByteArray savedData = qgetenv("XDG_DATA_HOME");
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    MemoryPort port;
    sim::ControllerModel model;
    ScriptedModelPeer peer{model};
    TestPrompter prompter;
    std::unique_ptr<MainWindow> form;

    QList<TestPrompter::Message> startMessages; // said at the start-up

    explicit RecordsRig(std::uint8_t lang = 1, const QSet<int> &ports = {1},
                        const QByteArray &sharedSettings = {}) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        if (!sharedSettings.isEmpty()) {
            QDir().mkpath(home.filePath(QStringLiteral("config/qmx920")));
            QFile f(home.filePath(QStringLiteral("config/qmx920/records.ini")));
            if (!f.open(QIODevice::WriteOnly) || f.write(sharedSettings) != sharedSettings.size())
                qFatal("records.ini not written");
        }
        model.setDrift(false);
        port.setAvailable(ports);
        port.setPeer(&peer);
        form = std::make_unique<MainWindow>(lang, true, port, prompter);
        form->startUp();
        form->sampling().pause();
        form->writeContext().store = BackupStore(home.filePath(QStringLiteral("backups")));
        startMessages = prompter.messages();
        prompter.clear();
    }
    ~RecordsRig() {
        form.reset();
        qputenv("XDG_DATA_HOME", savedData);
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    template <class T = QWidget> T *w(const QString &name) const {
        T *c = form->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    QLabel *note(const char *name) const { return w<QLabel>(QLatin1String(name)); }

    // The page's write, confirmed, until its button is back.
    void writePage() {
        prompter.answer(PromptAnswer::Ok);
        auto *write = w<QPushButton>(QStringLiteral("Write_Command"));
        write->click();
        QVERIFY(QTest::qWaitFor([write] { return write->isEnabled(); }, 20000));
        QVERIFY(QTest::qWaitFor([this] { return !form->link().busy(); }, 5000));
    }

    // Every record the window handed over, read back from the store, newest first.
    std::vector<UnitRecord> records() {
        if (!form->recording().flush(10000))
            qWarning("the records were not all kept in time");
        StoreProblem why;
        auto store = RecordStore::openLocal(RecordStore::defaultLocalPath(), &why);
        if (!store)
            qFatal("the store does not open: %s",
                   qPrintable(storeProblemText(why, Language::English)));
        return storedRecords(*store, &why).value_or(std::vector<UnitRecord>{});
    }
};

std::vector<std::uint8_t> itemsWithFate(const UnitRecord &r, ItemFate fate) {
    std::vector<std::uint8_t> out;
    for (const RecordedItem &i : r.items)
        if (i.fate == fate)
            out.push_back(i.item);
    return out;
}

} // namespace

class RecordsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void aPageWriteLeavesOneRecord_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<RecordResult>("result");
        QTest::addRow("verified") << "verified" << RecordResult::Verified;
        QTest::addRow("read-back differs") << "differs" << RecordResult::Differs;
        QTest::addRow("ended early") << "early" << RecordResult::EndedEarly;
        // The record names the serial of the unit written, though the line (and with it the
        // serial held) went before the record was made.
        QTest::addRow("line lost") << "lost" << RecordResult::EndedEarly;
    }
    void aPageWriteLeavesOneRecord() {
        QFETCH(QString, how);
        QFETCH(RecordResult, result);
        RecordsRig rig;
        rig.form->recording().setSerial(QStringLiteral("SN-4711"));
        // Item 9 kept 5 above what is sent; or every write frame after the second unanswered.
        if (how == QLatin1String("differs"))
            rig.model.setStoreOffset(9, 5);
        int writeFrames = 0;
        if (how == QLatin1String("early"))
            rig.peer.script = [&writeFrames](const QByteArray &f) -> std::optional<QByteArray> {
                if (f.size() > 1 && f[1] == char(Func::Write) && ++writeFrames > 2)
                    return QByteArray();
                return std::nullopt;
            };
        if (how == QLatin1String("lost"))
            rig.peer.onFrame = [&writeFrames, &rig](const QByteArray &f) {
                if (f.size() > 1 && f[1] == char(Func::Write) && ++writeFrames > 2)
                    rig.port.vanish();
            };
        rig.writePage();
        if (how == QLatin1String("lost"))
            QCOMPARE(rig.form->recording().serial(), QString());

        const std::vector<UnitRecord> all = rig.records();
        QCOMPARE(all.size(), std::size_t(1));
        const UnitRecord &r = all.front();
        QCOMPARE(r.kind, RecordKind::Write);
        QCOMPARE(r.result, result);
        QCOMPARE(r.serial, QStringLiteral("SN-4711"));
        QCOMPARE(r.port, QStringLiteral("COM1"));
        QCOMPARE(r.origin.program, QStringLiteral("qmx920"));
        QVERIFY(!r.id.isEmpty());
        QVERIFY(r.before.has_value());
        QVERIFY(!r.backupPath.isEmpty());
        QVERIFY(QFile::exists(r.backupPath));
        QCOMPARE(r.items.size(), parameterItems().size());
        if (how != QLatin1String("verified") && how != QLatin1String("differs")) {
            // Two confirmed, the third sent without an echo, the rest never sent.
            QCOMPARE(itemsWithFate(r, ItemFate::Written).size(), std::size_t(2));
            QCOMPARE(itemsWithFate(r, ItemFate::SentUnconfirmed).size(), std::size_t(1));
            QCOMPARE(itemsWithFate(r, ItemFate::NotSent).size(), parameterItems().size() - 3);
            return;
        }
        QCOMPARE(itemsWithFate(r, ItemFate::Written).size(), parameterItems().size());
        QVERIFY(r.readBack.has_value());
        QCOMPARE(r.readBack->items.at(9), int(rig.model.item(9)));
        if (result == RecordResult::Differs)
            QCOMPARE(r.differing, std::vector<std::uint8_t>{9});
        else
            QVERIFY(r.differing.empty());
    }

    // A file loaded into the page and written as it is names the file and its bytes' hash; one
    // changed on the page after loading is the page's, not the file's.
    void aFileWrittenAsLoadedIsNamed_data() {
        QTest::addColumn<bool>("changedAfterLoading");
        QTest::addRow("as loaded") << false;
        QTest::addRow("changed on the page") << true;
    }
    void aFileWrittenAsLoadedIsNamed() {
        QFETCH(bool, changedAfterLoading);
        RecordsRig rig;
        const QString file = rig.home.filePath(QStringLiteral("unit.Qcf"));
        rig.prompter.answerFile(file);
        rig.w<QPushButton>(QStringLiteral("Save_Protect_Command"))->click();
        QVERIFY(QFile::exists(file));
        rig.prompter.answerFile(file);
        rig.w<QPushButton>(QStringLiteral("Load_Protect_Command"))->click();
        if (changedAfterLoading) {
            auto *bar = rig.w<QScrollBar>(QStringLiteral("HScroll4"));
            bar->setValue(bar->value() == bar->minimum() ? bar->minimum() + 1 : bar->minimum());
        }
        rig.writePage();

        const std::vector<UnitRecord> all = rig.records();
        QCOMPARE(all.size(), std::size_t(1));
        if (changedAfterLoading) {
            QVERIFY(all.front().fileName.isEmpty());
            QVERIFY(all.front().fileSha256.isEmpty());
        } else {
            QCOMPARE(all.front().fileName, file);
            QCOMPARE(all.front().fileSha256, fileSha256(file));
            QCOMPARE(all.front().fileSha256.size(), 64);
        }
    }

    void aComparisonLeavesOneRecord_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<RecordResult>("result");
        QTest::addRow("same") << "same" << RecordResult::Same;
        QTest::addRow("differs") << "differs" << RecordResult::Differs;
        QTest::addRow("no answer") << "silent" << RecordResult::NoAnswer;
    }
    void aComparisonLeavesOneRecord() {
        QFETCH(QString, how);
        QFETCH(RecordResult, result);
        RecordsRig rig;
        rig.form->recording().setSerial(QStringLiteral("SN-1"));
        // The page as the controller holds it, then one item changed in the controller.
        rig.w<QPushButton>(QStringLiteral("Read_Command"))->click();
        QVERIFY(QTest::qWaitFor([&] { return !rig.form->link().busy(); }, 10000));
        if (how == QLatin1String("differs"))
            rig.model.setItem(9, quint16(rig.model.item(9) + 3));
        if (how == QLatin1String("silent"))
            rig.peer.script = [](const QByteArray &) { return std::optional<QByteArray>(""); };
        rig.form->tools().compareWithPage();
        QVERIFY(QTest::qWaitFor([&] { return !rig.form->link().busy(); }, 10000));

        const std::vector<UnitRecord> all = rig.records();
        QCOMPARE(all.size(), std::size_t(1));
        const UnitRecord &r = all.front();
        QCOMPARE(r.kind, RecordKind::Comparison);
        QCOMPARE(r.result, result);
        QCOMPARE(r.serial, QStringLiteral("SN-1"));
        QCOMPARE(r.port, QStringLiteral("COM1"));
        // The side compared is what a write would send: the page.
        QVERIFY(r.sent.has_value());
        QCOMPARE(r.sent->items.at(9), rig.form->parameterPage().take(9).value.value_or(-1));
        if (result == RecordResult::NoAnswer) {
            QVERIFY(!r.readBack.has_value());
            return;
        }
        QCOMPARE(r.readBack->items.at(9), int(rig.model.item(9)));
        QCOMPARE(r.differing, result == RecordResult::Differs ? std::vector<std::uint8_t>{9}
                                                              : std::vector<std::uint8_t>{});
    }

    // The report's dialog offers the unit's serial; the one typed there becomes the unit's, and
    // the record names it with the PDF and its hash.
    void aReportLeavesOneRecordUnderTheSerialTyped() {
        RecordsRig rig;
        rig.form->recording().setSerial(QStringLiteral("SN-OLD"));
        QString offered;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("Report_Form"))
                return;
            poll.stop();
            auto *serial = dialog->findChild<QLineEdit *>(QStringLiteral("Report_Serial"));
            offered = serial->text();
            serial->setText(QStringLiteral("  SN-9  "));
            dialog->findChild<QPushButton *>(QStringLiteral("Report_OK"))->click();
        });
        poll.start();
        QSettings settings(rig.home.filePath(QStringLiteral("report.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("report/serial"), QStringLiteral("SN-OF-ANOTHER-UNIT"));
        auto *diagnostics = rig.form->findChild<DiagnosticsTools *>();
        QVERIFY(diagnostics);
        diagnostics->setSettings(&settings);
        const QString pdf = rig.home.filePath(QStringLiteral("report.pdf"));
        rig.prompter.answerFile(pdf);
        QSignalSpy finished(diagnostics, &DiagnosticsTools::reportFinished);
        diagnostics->makeReport();
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(offered, QStringLiteral("SN-OLD"));
        QCOMPARE(rig.form->recording().serial(), QStringLiteral("SN-9"));

        const std::vector<UnitRecord> all = rig.records();
        QCOMPARE(all.size(), std::size_t(1));
        const UnitRecord &r = all.front();
        QCOMPARE(r.kind, RecordKind::Report);
        QCOMPARE(r.result, RecordResult::Saved);
        QCOMPARE(r.serial, QStringLiteral("SN-9"));
        QCOMPARE(r.port, QStringLiteral("COM1"));
        QCOMPARE(r.fileName, QFileInfo(pdf).absoluteFilePath());
        QCOMPARE(r.fileSha256, fileSha256(pdf));
        QVERIFY(r.readBack.has_value());
        QCOMPARE(r.readBack->items.at(9), int(rig.model.item(9)));
    }

    void theSerialIsTheOperatorsTrimmedOrRefused_data() {
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("refused");
        const std::optional<QString> none;
        QTest::addRow("trimmed") << std::optional<QString>(" SN-4711\u3000") << "SN-4711" << false;
        QTest::addRow("64 characters")
            << std::optional<QString>(QString(64, u'7')) << QString(64, u'7') << false;
        QTest::addRow("65 characters")
            << std::optional<QString>(QString(65, u'7')) << "SN-A" << true;
        QTest::addRow("a tab") << std::optional<QString>("SN\t1") << "SN-A" << true;
        QTest::addRow("a line break") << std::optional<QString>("SN\n1") << "SN-A" << true;
        QTest::addRow("emptied") << std::optional<QString>("  ") << "" << false;
        QTest::addRow("cancelled") << none << "SN-A" << false;
    }
    void theSerialIsTheOperatorsTrimmedOrRefused() {
        QFETCH(std::optional<QString>, typed);
        QFETCH(QString, held);
        QFETCH(bool, refused);
        RecordsRig rig;
        rig.prompter.answerText(QStringLiteral("SN-A"));
        rig.form->findChild<QAction *>(QStringLiteral("Unit_Serial_Menu"))->trigger();
        QCOMPARE(rig.form->recording().serial(), QStringLiteral("SN-A"));
        rig.prompter.answerText(typed);
        rig.form->findChild<QAction *>(QStringLiteral("Unit_Serial_Menu"))->trigger();
        // The dialog starts with the serial held.
        QCOMPARE(rig.prompter.textsStarted(), (QStringList{QString(), QStringLiteral("SN-A")}));
        QCOMPARE(rig.form->recording().serial(), held);
        QCOMPARE(rig.prompter.messages().size(), refused ? 1 : 0);
        if (refused)
            QVERIFY2(rig.prompter.messages().first().text.contains(
                         typed->size() > 64 ? QStringLiteral("64") : QStringLiteral("control")),
                     qPrintable(rig.prompter.messages().first().text));
        QLabel *note = rig.note("Unit_Serial_Note_Label");
        QCOMPARE(note->isVisibleTo(rig.form.get()), !held.isEmpty());
        if (!held.isEmpty())
            QCOMPARE(note->text(), QStringLiteral("Unit serial: ") + held);
    }

    // The serial names the unit of the connection it was given on: the port chosen again (it
    // closes and opens: another unit may be on the line) or another port clears it. One given
    // while no port is open names the unit of the next connection.
    void aNewConnectionClearsTheSerial() {
        RecordsRig rig(0, {1, 2});
        rig.form->recording().setSerial(QStringLiteral("SN-4711"));
        QLabel *note = rig.note("Unit_Serial_Note_Label");
        QVERIFY(note->isVisibleTo(rig.form.get()));
        QCOMPARE(note->text(), QStringLiteral("整机序列号：SN-4711"));
        rig.form->selectPortEntry(0);
        QTRY_VERIFY(!rig.form->link().busy());
        QCOMPARE(rig.form->recording().serial(), QString());
        QVERIFY(!note->isVisibleTo(rig.form.get()));

        rig.form->recording().setSerial(QStringLiteral("SN-4712"));
        rig.form->selectPortEntry(1);
        QTRY_COMPARE(rig.form->recording().port(), QStringLiteral("COM2"));
        QCOMPARE(rig.form->recording().serial(), QString());

        rig.port.vanish();
        QVERIFY(!rig.port.isOpen());
        rig.form->recording().setSerial(QStringLiteral("SN-4713"));
        rig.port.setAvailable({1, 2});
        QTRY_VERIFY_WITH_TIMEOUT(rig.port.isOpen(), 5000);
        QCOMPARE(rig.form->recording().serial(), QStringLiteral("SN-4713"));
        QVERIFY(note->isVisibleTo(rig.form.get()));
    }

    // A records file that is no store: the write goes out and is verified all the same, and the
    // status strip says why nothing was recorded, naming the file.
    void aDamagedStoreLeavesTheWriteAsItWas() {
        RecordsRig rig;
        const QString path = RecordStore::defaultLocalPath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray garbage(8192, 'x');
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        rig.model.setItem(9, 200);
        rig.writePage();
        QCOMPARE(int(rig.model.item(9)), rig.form->parameterPage().take(9).value.value_or(-1));
        // The page says written and verified, as without records.
        auto *outcome = rig.w<QLabel>(QStringLiteral("Write_Result_Label"));
        QVERIFY(!outcome->isHidden());
        QCOMPARE(outcome->text(), text(Text::WriteVerifiedNote, Language::English)
                                      .arg(outcome->text().section(u' ', -1)));
        QLabel *note = rig.note("Records_Note_Label");
        QTRY_VERIFY_WITH_TIMEOUT(note->isVisibleTo(rig.form.get()), 10000);
        QVERIFY2(note->text().contains(QDir::toNativeSeparators(path)), qPrintable(note->text()));
        // Said in the strip, not in a box that stops the operator: the only box is the write's
        // confirmation.
        QCOMPARE(rig.prompter.messages().size(), 1);
        QVERIFY(!rig.prompter.messages().first().text.contains(QFileInfo(path).fileName()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage);
    }

    // A shared database's settings file that cannot be used is said once, at the start, naming
    // the file; the records stay on this machine and the writes are recorded there.
    void unusableSharedSettingsAreSaidOnceAndRecordsStayLocal() {
        RecordsRig rig(1, {1}, "[postgresql]\nhost=db.line\npassword=hunter2\n");
        QCOMPARE(rig.startMessages.size(), 1);
        const QString said = rig.startMessages.first().text;
        QVERIFY2(said.contains(QStringLiteral("records.ini")) &&
                     said.contains(QStringLiteral("line 3")),
                 qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("hunter2")), qPrintable(said));
        QCOMPARE(rig.startMessages.first().title, QStringLiteral("Records"));
        rig.writePage();
        const std::vector<UnitRecord> all = rig.records();
        QCOMPARE(all.size(), std::size_t(1));
        QCOMPARE(all.front().result, RecordResult::Verified);
        QCOMPARE(rig.prompter.messages().size(), 1); // the write's confirmation only
    }

    void storeProblemsNameTheFileOrHost_data() {
        QTest::addColumn<StoreProblem>("problem");
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("said");
        QTest::addRow("damaged")
            << StoreProblem{StoreFault::Damaged, QStringLiteral("/d/records.sqlite"), {}, 0, 0} << 1
            << "Records: /d/records.sqlite is not this tool's record store, or it is damaged; "
               "records cannot be kept in it.";
        QTest::addRow("newer schema, Chinese")
            << StoreProblem{StoreFault::NewerSchema, QStringLiteral("/d/r.sqlite"), {}, 7, 0} << 0
            << QStringLiteral(
                   "记录库：/d/r.sqlite 由较新版本的程序建立（格式 7，本程序为 %1），未作改动。")
                   .arg(RecordStore::SchemaVersion);
        QTest::addRow("unreachable, with the reason")
            << StoreProblem{StoreFault::Unreachable, QStringLiteral("db.line:5432"),
                            QStringLiteral("Connection refused"), 0, 0}
            << 1
            << "Shared records: the server db.line:5432 does not answer; records are kept on this "
               "machine meanwhile. Reason: Connection refused";
        QTest::addRow("settings line")
            << StoreProblem{StoreFault::BadSettings,
                            QStringLiteral("/e/records.ini"),
                            QStringLiteral("password"),
                            0,
                            3,
                            SettingsFault::Password}
            << 1
            << "The shared records' settings file /e/records.ini holds a password on line 3, "
               "which is not taken: keep it in ~/.pgpass. Records are kept on this machine only.";
        QTest::addRow("query failed")
            << StoreProblem{StoreFault::QueryFailed, {}, QStringLiteral("syntax error"), 0, 0} << 1
            << "The record store failed: syntax error";
    }
    void storeProblemsNameTheFileOrHost() {
        QFETCH(StoreProblem, problem);
        QFETCH(int, lang);
        QFETCH(QString, said);
        QCOMPARE(storeProblemText(problem, lang ? Language::English : Language::Chinese), said);
    }

    // Records waiting for the shared database are counted in the strip; a problem is said there
    // until the store works again.
    void theStripFollowsTheStore() {
        RecordsRig rig;
        QLabel *note = rig.note("Records_Note_Label");
        QVERIFY(!note->isVisibleTo(rig.form.get()));
        UnitRecording &recording = rig.form->recording();
        emit recording.waitingChanged(3);
        QCOMPARE(note->text(), QStringLiteral("3 records wait for the shared database"));
        emit recording.waitingChanged(1);
        QCOMPARE(note->text(), QStringLiteral("1 record waits for the shared database"));
        emit recording.problem({StoreFault::Locked, QStringLiteral("/d/r.sqlite"), {}, 0, 0});
        QVERIFY(note->text().startsWith(QStringLiteral("Records: /d/r.sqlite is held")));
        QVERIFY(note->text().endsWith(QStringLiteral("1 record waits for the shared database")));
        emit recording.recovered();
        emit recording.waitingChanged(0);
        QVERIFY(!note->isVisibleTo(rig.form.get()));
    }
};

QTEST_MAIN(RecordsWindowTest)
#include "test_records_window.moc"
