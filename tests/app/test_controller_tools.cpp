// The tools around the checked writes on the real main window, with the simulated controller
// behind an in-memory port: the menu, the comparison of the page, a file and a backup with the
// controller, the list of backups, the read-back setting, and what a port change forgets.

#include "controller_tools.h"
#include "main_window.h"
#include "memory_port.h"
#include "sampling_cycle.h"
#include "scripted_model_peer.h"
#include "settings_file.h"
#include "test_prompter.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qmx;

namespace {

// Fixture that builds the real main window over an in-memory port, with the scripted peer
// answering from the controller model. Members are destroyed in reverse order of declaration, so
// the window in `form` goes first, before the prompter, peer, model and port it was given. `peer`
// is declared after `model` because it is built from it.
struct ToolsRig {
    MemoryPort port;
    sim::ControllerModel model;
    // Leaves a frame to the model unless `script` or `delayMs` is set. `answerSlowly` and several
    // tests replace these per case.
    ScriptedModelPeer peer{model};
    TestPrompter prompter;
    // Backups are stored in this temporary folder, which is removed with the fixture, so no test
    // sees another test's backups.
    QTemporaryDir backups;
    std::unique_ptr<MainWindow> form;

    // By default the language is English (1) and only port 1 exists. Each step after the window
    // starts clears what start-up did, so each test counts only its own frames and messages.
    explicit ToolsRig(std::uint8_t lang = 1, const QSet<int> &ports = {1}) {
        // With drift off, the model's values stay as set, so the controller column of a comparison
        // can be predicted exactly.
        model.setDrift(false);
        port.setAvailable(ports);
        port.setPeer(&peer);
        form = std::make_unique<MainWindow>(lang, true, port, prompter);
        form->startUp();
        // Paused sampling sends no periodic frames, so `sentFramesSizes` holds only the frames the
        // tool under test sent.
        form->sampling().pause();
        // Points the window's backup store at the fixture's folder before any write or backup list
        // can use it.
        form->writeContext().store = BackupStore(backups.path());
        // Start-up traffic and start-up messages would otherwise be counted in the tests'
        // frame-size and message checks.
        port.clearSent();
        prompter.clear();
    }
    // The comparison and backup windows are found among the application's top-level widgets, so
    // they are closed here by object name. Without this, one test's windows would still be open
    // when the next test runs.
    ~ToolsRig() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("Compare_Form") ||
                w->objectName() == QStringLiteral("Backups_Form"))
                w->close();
    }

    // Looks up a control on the main window by object name. A missing control stops the whole run
    // with its name, instead of handing a null pointer to the test.
    template <class T = QWidget> T *w(const QString &name) const {
        T *c = form->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    // The window's own tools object. The tests drive it directly as well as through menu actions.
    ControllerTools &tools() { return form->tools(); }
    // Unlike `w`, this returns null for an unknown name, so a misspelt action name crashes at its
    // first use.
    QAction *action(const char *name) const {
        return form->findChild<QAction *>(QString::fromLatin1(name));
    }
    // The comparison shown last, once the read has come back.
    CompareWindow *comparison() {
        if (!QTest::qWaitFor([this] { return tools().lastComparison() != nullptr; }, 5000))
            return nullptr;
        return tools().lastComparison();
    }
};

// Column texts of a table, row by row.
QList<QStringList> cells(const QTableWidget *t) {
    // Every cell must hold an item, because a missing one is dereferenced. An empty table gives an
    // empty list.
    QList<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c)
            row << t->item(r, c)->text();
        rows << row;
    }
    return rows;
}

// Header texts in column order, used to check the columns' labels and the language.
QStringList headings(const QTableWidget *t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c)
        out << t->horizontalHeaderItem(c)->text();
    return out;
}

// Finds a row by the text in its first column and returns the first match. If nothing matches it
// returns an empty list, so a QCOMPARE against the expected row fails and shows the empty result.
QStringList rowOf(const QTableWidget *t, const QString &name) {
    for (const QStringList &row : cells(t))
        if (row.first() == name)
            return row;
    return {};
}

// A backup with fixed item values, so the backup list and the loaded page can be checked exactly.
// The tests show item 9 as over voltage (280 V), 10 as under voltage (160 V), 17 as switch delay
// (4 s), 18 as the over-close delay in tenths (33 → 3.3 s), and 6 and 7 as the two abnormal delays
// (12, 13).
Backup backupWith(const QDateTime &time, std::optional<quint8> version) {
    Backup b;
    // Pairs of item number and value. Callers change entries through `values.items[...]`, as `bad`
    // and `another` do.
    b.values.items = {{1, 2},   {2, 0},    {3, 0},  {6, 12},  {7, 13}, {8, 14},
                      {9, 280}, {10, 160}, {17, 4}, {18, 33}, {19, 1}};
    b.port = QStringLiteral("COM1");
    b.time = time;
    b.version = version;
    return b;
}

// The progress notes of a window seen while it works, polled from the event loop: the long
// operations run in waits that yield to it.
class NoteWatch {
public:
    // Polls every 10 ms from a timer, so it only sees anything while the event loop runs. The
    // tests' QTRY waits keep the loop turning during the long operations.
    explicit NoteWatch(const QWidget &window) : m_window(window) {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            // Each distinct label text is kept once, in the order first seen. So a note that is
            // shown, hidden and shown again with the same text still counts once.
            if (const QProgressDialog *p = shown())
                if (!m_seen.contains(p->labelText()))
                    m_seen << p->labelText();
        });
        m_poll.start();
    }
    // The notes' texts seen so far, each once.
    QStringList seen() const { return m_seen; }
    // The busy dialog only counts while it is visible. A hidden or absent one gives null, which
    // the tests use to check that the note has gone at the end.
    const QProgressDialog *shown() const {
        const auto *p = m_window.findChild<QProgressDialog *>(QStringLiteral("Busy_Progress"));
        return p && p->isVisible() ? p : nullptr;
    }

private:
    const QWidget &m_window;
    QTimer m_poll;
    QStringList m_seen;
};

// Slow answers from the controller model for the frames `slowed` picks; the rest at once.
void answerSlowly(ToolsRig &rig, std::function<bool(const QByteArray &)> slowed, int ms) {
    // The delay is set on the peer for every answer the script gives. Returning nullopt leaves a
    // frame to the peer's ordinary answering, which the comment above calls answering at once.
    rig.peer.delayMs = ms;
    // Captures the fixture by reference, so the script must not outlive `rig`. Each test sets it
    // up on its own local fixture.
    rig.peer.script = [&rig, slowed](const QByteArray &frame) -> std::optional<QByteArray> {
        if (!slowed(frame))
            return std::nullopt;
        // A frame the model does not answer becomes an empty reply, which the window takes as
        // silence, rather than falling back to the peer's default answer.
        return rig.model.respond(frame).value_or(QByteArray());
    };
}

} // namespace

// Each slot builds its own `ToolsRig`, so no window, port state or backup carries over from one
// test to the next. Settings on disk and environment variables are the exception, and those tests
// restore what they change.
class TestControllerTools : public QObject {
    Q_OBJECT
private slots:
    // One row per language, with the texts in menu order and with separators excluded.
    void menuEntries_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("entries");
        // An entry that asks for more before it acts ends with "…"; English ones have access
        // letters.
        QTest::addRow("Chinese") << 0
                                 << QStringList{"整机序列号…", "与控制器比较", "文件与控制器比较…",
                                                "备份",        "历史记录",     "写入后校验",
                                                "总线监视",    "趋势",         "调试报告…",
                                                "测试工位…"};
        QTest::addRow("English") << 1
                                 << QStringList{"Unit &serial…",
                                                "&Compare with controller",
                                                "Compare &file with controller…",
                                                "&Backups",
                                                "&History",
                                                "&Verify after writing",
                                                "Bus &monitor",
                                                "&Trends",
                                                "Commissioning &report…",
                                                "Test st&ation…"};
    }
    // Checks the shown texts and the object names separately, so a translation change and a
    // reordering are reported apart.
    void menuEntries() {
        QFETCH(int, lang);
        QFETCH(QStringList, entries);
        ToolsRig rig{std::uint8_t(lang)};
        QStringList shown;
        QStringList names;
        // Separators carry no text, so they are skipped. This keeps the lists at the ten entries.
        for (QAction *a : rig.form->toolsMenu()->actions())
            if (!a->isSeparator()) {
                shown << a->text();
                names << a->objectName();
            }
        QCOMPARE(shown, entries);
        QCOMPARE(names,
                 (QStringList{"Unit_Serial_Menu", "Menu_Compare", "Menu_Compare_File",
                              "Menu_Backups", "History_Menu", "Menu_Verify", "Menu_Bus_Monitor",
                              "Menu_Trends", "Menu_Report", "Station_Menu"}));
        // Verifying after writing is a checkable entry that starts checked. The window's write
        // context agrees, because writes read the flag from there.
        QVERIFY(rig.action("Menu_Verify")->isCheckable());
        QVERIFY(rig.action("Menu_Verify")->isChecked());
        QVERIFY(rig.form->writeContext().verify);
        // The tools menu comes after the design's three entries.
        QCOMPARE(rig.form->menuBar()->actions().last()->menu(), rig.form->toolsMenu());
    }

    // The setting lives in the operator's own file and nowhere else: a system-wide file of the
    // same name is not read.
    void verifySettingIsTheOperators() {
        // A system-wide settings folder that holds the same file name, with the setting turned
        // off. If that file were read, the first window would start unchecked.
        QTemporaryDir system;
        QDir().mkpath(system.filePath(QStringLiteral("qmx920")));
        QFile admin(system.filePath(QStringLiteral("qmx920/qmx920-user.ini")));
        QVERIFY(admin.open(QIODevice::WriteOnly));
        admin.write("[write]\nverify_after_writing=false\n");
        admin.close();
        // Saved here so that it can be restored at the end of the test.
        const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system.path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system.path());
        // Removes any value left by an earlier run in the operator's own file, so the first window
        // must show the default (checked).
        ControllerTools::userSettings()->remove(QLatin1String(ControllerTools::VerifyKey));
        {
            // The two windows live in separate scopes. The first is destroyed before the second is
            // built, so the second can only see the first's change through the saved file.
            ToolsRig rig;
            QVERIFY(rig.action("Menu_Verify")->isChecked());
            rig.action("Menu_Verify")->trigger();
            QVERIFY(!rig.form->writeContext().verify);
        }
        {
            ToolsRig again;
            QVERIFY(!again.action("Menu_Verify")->isChecked());
            QVERIFY(!again.form->writeContext().verify);
            // Turns the setting back on, so the operator's file ends with verification on, as the
            // checks below expect.
            again.action("Menu_Verify")->trigger();
        }
        const QString file = ControllerTools::userSettingsFile();
        QVERIFY2(file.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), qPrintable(file));
        // Reads the file directly by its path, and again through the class's own settings object,
        // so both ways of reaching the value agree.
        QVERIFY(QSettings(file, QSettings::IniFormat).value(ControllerTools::VerifyKey).toBool());
        QVERIFY(ControllerTools::userSettings()->value(ControllerTools::VerifyKey).toBool());
        qputenv("XDG_CONFIG_DIRS", savedDirs);
    }

    // A pipe or a folder where the operator's settings files should be: the window opens all
    // the same (a pipe is never opened, so never waited on), the setting keeps its default, and
    // a change that cannot be saved is said once, with the reason.
    void settingsFileThatIsNoFile_data() {
        // `reason` is the text the window must give for each kind of non-file.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::addRow("pipe") << "pipe"
                              << "it is a named pipe (FIFO), not a regular file";
        QTest::addRow("folder") << "folder"
                                << "it is a folder, not a regular file";
    }
    // Both settings paths, the operator's ini and `report.ini`, are made unusable. This way the
    // window meets the problem whichever of the two it opens first.
    void settingsFileThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir config;
        const QByteArray savedHome = qgetenv("XDG_CONFIG_HOME");
        // Redirects the operator's settings folder to a temporary one for this test only. The old
        // value is put back at the end.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("qmx920"))));
        QStringList paths;
        // A FIFO made with mode 0600, or a plain folder, takes the place of each file.
        for (const char *name : {"qmx920/qmx920-user.ini", "qmx920/report.ini"}) {
            const QString path = config.filePath(QLatin1String(name));
            paths << path;
            if (kind == QLatin1String("pipe"))
                QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else
                QVERIFY(QDir().mkdir(path));
        }
        // Should the window wait on a pipe, a writer set free by this watchdog ends the wait, and
        // the test fails rather than hangs.
        std::atomic<bool> freed = false, done = false;
        // Waits at most 100 × 100 ms = 10 s for the window to be built. It then opens each FIFO
        // for writing without blocking, which would let a blocked reader go on, and records that
        // in `freed`. For folders it does nothing.
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // When `done` is already set, the window was built without waiting, so there is
            // nothing to free.
            if (done || kind != QLatin1String("pipe"))
                return;
            freed = true;
            for (const QString &path : paths)
                if (const int fd =
                        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                    fd >= 0)
                    ::close(fd);
        });
        {
            ToolsRig rig;
            // Set right after construction, so a window that did not block ends the watchdog
            // within 100 ms at most.
            done = true;
            watchdog.join();
            // If the watchdog had to free a reader, the window was built only because of it, so
            // the test fails here.
            QVERIFY2(!freed, "the window waited on a pipe");
            QVERIFY(rig.action("Menu_Verify")->isChecked());
            rig.action("Menu_Verify")->trigger();
            QVERIFY(!rig.form->writeContext().verify);
            // The first change that cannot be saved brings exactly one message. It names the first
            // path (the operator's ini) and the reason.
            QCOMPARE(rig.prompter.messages().size(), 1);
            QCOMPARE(rig.prompter.messages().first().text,
                     QStringLiteral("The setting cannot be saved in \"%1\": %2. The change is not "
                                    "kept after the program ends.")
                         .arg(QDir::toNativeSeparators(paths.first()), reason));
            // Turning the setting back on changes it in memory without a second message, so the
            // operator is told only once per window.
            rig.action("Menu_Verify")->trigger();
            QCOMPARE(rig.prompter.messages().size(), 1); // said once
            QVERIFY(rig.form->writeContext().verify);
        }
        // The detector classifies `report.ini` by its kind, and opening it gives nothing instead
        // of blocking or reading a folder.
        QCOMPARE(
            settingsFileProblem(paths.last()),
            std::optional(kind == QLatin1String("pipe") ? NotRegular::Pipe : NotRegular::Folder));
        QVERIFY(!openSettingsFile(paths.last()));
        qputenv("XDG_CONFIG_HOME", savedHome);
    }

    // The page against the controller: every item, the differences marked, the hidden items
    // the write would keep shown as such. Only reads go out.
    void pageComparedWithTheController_data() {
        // Expected rows per language: the header, three sample rows and the summary text.
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("heads");
        QTest::addColumn<QStringList>("overVolt");
        QTest::addColumn<QStringList>("priority");
        QTest::addColumn<QStringList>("abnormal2");
        QTest::addColumn<QString>("summary");
        QTest::addRow("English") << 1 << QStringList{"Item", "Page", "Controller", "Compare"}
                                 << QStringList{"over voltage", "264 V", "250 V", "≠ differs"}
                                 << QStringList{"Priority Select", "kept from the controller",
                                                "3 (1# main)", ""}
                                 << QStringList{"2# abnormal delay", "abc", "5 s", "≠ differs"}
                                 << "3 item(s) differ";
        QTest::addRow("Chinese") << 0 << QStringList{"参数", "页面", "控制器", "比较"}
                                 << QStringList{"电压上限值", "264 V", "250 V", "≠ 不同"}
                                 << QStringList{"优先级", "写入时保留控制器的值", "3（Ⅰ路主用）",
                                                ""}
                                 << QStringList{"Ⅱ路电压异常延时", "abc", "5 s", "≠ 不同"}
                                 << "3 项不同";
    }
    void pageComparedWithTheController() {
        QFETCH(int, lang);
        QFETCH(QStringList, heads);
        QFETCH(QStringList, overVolt);
        QFETCH(QStringList, priority);
        QFETCH(QStringList, abnormal2);
        QFETCH(QString, summary);
        ToolsRig rig{std::uint8_t(lang)};
        // The controller differs from the page at item 9 (over voltage, 250 against the page's
        // 264) and item 15 (230 against the page's 220). Typing `abc` into the second abnormal
        // delay makes a third difference, so three rows are marked.
        rig.model.setItem(9, 250);
        rig.model.setItem(15, 230);
        // Text that is not a number is shown as typed on the page side and still counts as a
        // difference.
        rig.w<QLineEdit>(QStringLiteral("ABNormalⅡ_Delay"))->setText(QStringLiteral("abc"));
        rig.action("Menu_Compare")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), QStringLiteral("Compare_Form"));
        QCOMPARE(shown->windowTitle(),
                 lang ? QStringLiteral("Compare with controller") : QStringLiteral("与控制器比较"));
        const auto *table = shown->findChild<QTableWidget *>(QStringLiteral("Compare_Table"));
        QVERIFY(table);
        QCOMPARE(headings(table), heads);
        // One row per compared item, including the ones the write keeps from the controller.
        QCOMPARE(table->rowCount(), 17);
        QCOMPARE(rowOf(table, overVolt.first()), overVolt);
        // Priority Select is not written from the page. Its page cell says the controller's value
        // is kept, and its compare cell stays empty.
        QCOMPARE(rowOf(table, priority.first()), priority);
        QCOMPARE(rowOf(table, abnormal2.first()), abnormal2);
        // The row at index 15 must show 220 V on the page against the 230 V set on item 15, marked
        // as differing in the case's language.
        const QStringList b2 = cells(table).at(11 + 4);
        QCOMPARE(b2.mid(1), (QStringList{"220 V", "230 V", overVolt.last()}));
        // Counts rows with a non-empty compare cell. Only the three differences may be marked, and
        // the kept row may not.
        int marked = 0;
        for (const QStringList &row : cells(table))
            marked += row.last().isEmpty() ? 0 : 1;
        QCOMPARE(marked, 3);
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("Compare_Summary"))->text(), summary);
        QVERIFY(shown->findChild<QPushButton *>(QStringLiteral("Compare_Close_Command")));
        // Three frames of 6 bytes each. The comparison must send nothing but these reads, so it
        // writes nothing to the controller.
        QCOMPARE(sentFramesSizes(rig), (QList<int>{6, 6, 6}));
        // A successful comparison brings no message.
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    // The over-close delay counts tenths of a second: both sides show seconds, as "0.3 s", not
    // the count beside the page's "0.1s" caption.
    void overCloseDelayComparedInSeconds_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QStringList>("row");
        // The page scrollbar at 3 means 3 tenths, shown as 0.3 s. The controller's item 18 at 20
        // means 20 tenths, shown as 2.0 s.
        QTest::addRow("English") << 1
                                 << QStringList{"Over Close Delay", "0.3 s", "2.0 s", "≠ differs"};
        QTest::addRow("Chinese") << 0 << QStringList{"过合闸延时", "0.3 s", "2.0 s", "≠ 不同"};
    }
    void overCloseDelayComparedInSeconds() {
        QFETCH(int, lang);
        QFETCH(QStringList, row);
        ToolsRig rig{std::uint8_t(lang)};
        // Item 18 is the over-close delay in tenths of a second, so 20 is two seconds.
        rig.model.setItem(18, 20);
        rig.w<QScrollBar>(QStringLiteral("HScroll3"))->setValue(3);
        rig.action("Menu_Compare")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        const auto *table = shown->findChild<QTableWidget *>(QStringLiteral("Compare_Table"));
        QVERIFY(table);
        QCOMPARE(rowOf(table, row.first()), row);
    }

    // A .Qcf against the controller: the file holds no items 1 and 3.
    void fileComparedWithTheController() {
        // English fixture with the model's defaults as the controller side. The file's values then
        // differ only at over voltage and 2# B correction.
        ToolsRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unit7.Qcf"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Corrections 220 but 2B 231; delays 5, 5, 60; limits 300, 172; AC 1; 1; 0; off.
        f.write("QMX9200000" + QByteArray("00220").repeated(4) +
                "0023100220000050000500060003000017200001000010000000000\r\n");
        f.close();
        // The prompter answers the file dialog with this path, so the menu entry opens the file
        // without a real dialog.
        rig.prompter.answerFile(path);
        rig.action("Menu_Compare_File")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        // The title carries only the file name, not the temporary folder.
        QCOMPARE(shown->windowTitle(), QStringLiteral("Compare file with controller: unit7.Qcf"));
        const auto *table = shown->findChild<QTableWidget *>(QStringLiteral("Compare_Table"));
        QCOMPARE(headings(table).at(1), QStringLiteral("File"));
        // Items the file does not hold are shown as absent and are not counted as differences. So
        // only two rows differ: 300 V against 264 V, and 231 V against 220 V.
        QCOMPARE(rowOf(table, QStringLiteral("Priority Select")),
                 (QStringList{"Priority Select", "not in the file", "3 (1# main)", ""}));
        QCOMPARE(rowOf(table, QStringLiteral("Gens start state")),
                 (QStringList{"Gens start state", "not in the file", "1 (close)", ""}));
        QCOMPARE(rowOf(table, QStringLiteral("over voltage")),
                 (QStringList{"over voltage", "300 V", "264 V", "≠ differs"}));
        QCOMPARE(rowOf(table, QStringLiteral("2# B Correction")),
                 (QStringList{"2# B Correction", "231 V", "220 V", "≠ differs"}));
        QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("Compare_Summary"))->text(),
                 QStringLiteral("2 item(s) differ"));
        // The open dialog is asked to show only .Qcf files, in the prompter's "label|pattern"
        // form.
        QCOMPARE(rig.prompter.dialogFilters(), QStringList{"Config Files (*.Qcf)|*.Qcf"});
    }

    void silentControllerShowsNoTable() {
        ToolsRig rig;
        // An empty reply for every frame, which the window treats as no answer from the
        // controller.
        rig.peer.script = [](const QByteArray &) {
            return std::optional<QByteArray>(QByteArray());
        };
        // Called on the tools object directly, not through the menu action, and the outcome is
        // then waited for.
        rig.tools().compareWithPage();
        QTRY_COMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().first().text,
                 QStringLiteral("Warning!       \rNo respond or data tranfer error!"));
        // A failed read shows no comparison window at all.
        QVERIFY(!rig.tools().lastComparison());
        // The read stops after the first unanswered frame, so only one 6-byte frame goes out.
        QCOMPARE(sentFramesSizes(rig), QList<int>{6});
    }

    // The backups newest first, told apart by the unit's serial, what made each and a few
    // values; one loads into the page (all of it or nothing), or is compared.
    void backupsListLoadAndCompare() {
        ToolsRig rig;
        BackupStore &store = rig.form->writeContext().store;
        // All three backups are saved within one hour of this time, so the list's order and times
        // can be fixed in the expected table.
        const QDateTime t0(QDate(2024, 6, 3), QTime(9, 15, 0));
        BackupProblem why;
        // Saving returns a non-empty result on success. `why` would hold the reason on failure.
        QVERIFY(!store.save(backupWith(t0, 12), &why).isEmpty());
        // An hour newer and with no version, so it lists first and shows "unknown" as its version.
        Backup another = backupWith(t0.addSecs(3600), std::nullopt);
        another.serial = QStringLiteral("ATS-0815");
        another.madeBy = BackupMadeBy::CorrectionWrite;
        another.values.items[OverVoltageItem] = 255;
        QVERIFY(!store.save(another, &why).isEmpty());
        // A minute after `t0`, so it sits between the other two in the newest-first list, at row
        // 1.
        Backup bad = backupWith(t0.addSecs(60), 12);
        bad.values.items[6] = 0; // a delay the page cannot take
        bad.madeBy = BackupMadeBy::CommandLine;
        QVERIFY(!store.save(bad, &why).isEmpty());

        // Unlike the comparison, the backup list is checked straight after the trigger, without
        // waiting.
        rig.action("Menu_Backups")->trigger();
        BackupsWindow *list = rig.tools().lastBackups();
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("Backups_Form"));
        const auto *table = list->findChild<QTableWidget *>(QStringLiteral("Backups_Table"));
        QCOMPARE(headings(table), (QStringList{"Time", "Port", "Serial", "Made by", "Version",
                                               "over voltage", "under voltage", "Switch delay"}));
        // Newest first: 10:15, 09:16, 09:15. A stored version of 12 is shown as "1.2". Backups
        // without a serial or a recorded maker show an empty cell and "unknown".
        QCOMPARE(cells(table),
                 (QList<QStringList>{{"2024-06-03 10:15:00", "COM1", "ATS-0815", "correction write",
                                      "unknown", "255 V", "160 V", "4 s"},
                                     {"2024-06-03 09:16:00", "COM1", "", "command-line write",
                                      "1.2", "280 V", "160 V", "4 s"},
                                     {"2024-06-03 09:15:00", "COM1", "", "unknown", "1.2", "280 V",
                                      "160 V", "4 s"}}));
        // Every value of a backup is at hand in its row's tooltip.
        QVERIFY2(table->item(0, 0)->toolTip().contains(QStringLiteral("Over Close Delay: 3.3 s")),
                 qPrintable(table->item(0, 0)->toolTip()));

        // The one with a value the page cannot take changes nothing.
        list->table()->selectRow(1);
        // Loading the backup with the abnormal delay of 0 must stop before anything changes. The
        // first abnormal delay stays at 5, and the message names the item and its range from 1 to
        // 30.
        list->findChild<QPushButton *>(QStringLiteral("Backups_Load_Command"))->click();
        QCOMPARE(rig.form->parameterPage().position(ScrollParam::Abnormal1), 5);
        QVERIFY2(rig.prompter.messages().last().text.contains(
                     QStringLiteral("1# abnormal delay is 0, which is not from 1 to 30")),
                 qPrintable(rig.prompter.messages().last().text));
        // A refused load leaves the backup list open for another choice.
        QVERIFY(rig.tools().lastBackups());

        // Row 2 is the oldest backup, from `backupWith(t0, 12)`, whose values all fit the page.
        list->table()->selectRow(2);
        list->findChild<QPushButton *>(QStringLiteral("Backups_Load_Command"))->click();
        ParameterPage &page = rig.form->parameterPage();
        // Each value lands on its control: the abnormal delays 12 and 13, over voltage 280 and the
        // over-close delay 33 in tenths.
        QCOMPARE(page.position(ScrollParam::Abnormal1), 12);
        QCOMPARE(page.display(ScrollParam::Abnormal2), QStringLiteral("13"));
        QCOMPARE(page.position(ScrollParam::OverVolt), 280);
        QCOMPARE(page.position(ScrollParam::OverClose), 33);
        QCOMPARE(page.acIndex(), 0);
        QCOMPARE(page.check1(), CheckChecked);
        // Loading stays on the parameter page, not the test page, and reports its outcome under
        // the "Load backup" title.
        QVERIFY(!rig.form->onTestPage());
        QCOMPARE(rig.prompter.messages().last().title, QStringLiteral("Load backup"));
        QVERIFY(rig.prompter.messages().last().text.startsWith(
            QStringLiteral("The backup was loaded into the parameter page.")));
        // A successful load closes the list, so `lastBackups` becomes null once the window has
        // gone.
        QTRY_VERIFY(!rig.tools().lastBackups());

        // Opens a new list, because the earlier one closed after the load.
        rig.tools().showBackups();
        rig.tools().lastBackups()->table()->selectRow(2);
        rig.tools()
            .lastBackups()
            ->findChild<QPushButton *>(QStringLiteral("Backups_Compare_Command"))
            ->click();
        // Comparing a backup also reads the controller first, so the window is waited for.
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        QCOMPARE(shown->windowTitle(),
                 QStringLiteral("Compare backup with controller: 2024-06-03 09:15:00"));
        const auto *compared = shown->findChild<QTableWidget *>(QStringLiteral("Compare_Table"));
        QCOMPARE(headings(compared).at(1), QStringLiteral("Backup"));
        // The backup's priority 2 against the controller's 3 is a difference. The corrections,
        // which `backupWith` does not store, are shown as absent and are not marked.
        QCOMPARE(rowOf(compared, QStringLiteral("Priority Select")),
                 (QStringList{"Priority Select", "2 (2# main)", "3 (1# main)", "≠ differs"}));
        QCOMPARE(rowOf(compared, QStringLiteral("1# A Correction")),
                 (QStringList{"1# A Correction", "not in the backup", "220 V", ""}));
    }

    // The comparison says when the controller was read; Refresh reads it again and compares
    // what it holds now, in the same window.
    void comparisonRefreshesFromTheController() {
        // English fixture with the controller's over voltage at 250, against the page's 264.
        ToolsRig rig;
        rig.model.setItem(9, 250);
        // One second earlier, because the shown read time has only whole seconds and could
        // otherwise look earlier than `before`.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        rig.action("Menu_Compare")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        const auto *table = shown->table();
        QCOMPARE(rowOf(table, QStringLiteral("over voltage")),
                 (QStringList{"over voltage", "264 V", "250 V", "≠ differs"}));
        const QString readAt = shown->readTime()->text();
        QVERIFY2(readAt.startsWith(QStringLiteral("Controller read at ")), qPrintable(readAt));
        // The prefix "Controller read at " is 19 characters, so the rest is the timestamp in the
        // given format.
        const QDateTime when = QDateTime::fromString(readAt.mid(19), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(when >= before && when <= QDateTime::currentDateTime(), qPrintable(readAt));

        // Brings the controller into line with the page, so after refresh the row shows 264 V on
        // both sides with an empty compare cell.
        rig.model.setItem(9, 264);
        // Clears the frames of the first read, so only those of the refresh are counted below.
        rig.port.clearSent();
        shown->refreshButton()->click();
        QTRY_COMPARE(rowOf(table, QStringLiteral("over voltage")),
                     (QStringList{"over voltage", "264 V", "264 V", ""}));
        // Refresh redraws the same window instead of opening a new one.
        QCOMPARE(rig.tools().lastComparison(), shown);
        QCOMPARE(shown->summary()->text(), QStringLiteral("All the same"));
        QVERIFY(shown->refreshButton()->isEnabled());
        // A refresh sends the same three 6-byte reads as the first comparison.
        QCOMPARE(sentFramesSizes(rig), (QList<int>{6, 6, 6}));
        // What the read found is what the controller is known to hold.
        const WriteContext &writes = rig.form->writeContext();
        // The value read back is kept in the write context as what the controller holds.
        QCOMPARE(writes.heldValue(OverVoltageItem), std::optional<int>(264));
    }

    // A controller that stops answering: Refresh says so and leaves the last comparison.
    void refreshWithASilentControllerKeepsTheTable() {
        ToolsRig rig;
        rig.action("Menu_Compare")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        // Takes the table and the read time of the good read, to show that a failed refresh leaves
        // both as they were.
        const QList<QStringList> before = cells(shown->table());
        const QString readAt = shown->readTime()->text();
        // From now on every frame gets an empty reply, so the refresh finds the controller silent.
        rig.peer.script = [](const QByteArray &) {
            return std::optional<QByteArray>(QByteArray());
        };
        shown->refreshButton()->click();
        // The failure is told once, and the old table, its time and an enabled Refresh button
        // stay.
        QTRY_COMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(cells(shown->table()), before);
        QCOMPARE(shown->readTime()->text(), readAt);
        QVERIFY(shown->refreshButton()->isEnabled());
    }

    // A comparison whose read lasts over half a second shows a note while it reads, and the note
    // goes however the read ends.
    void comparisonShowsProgressWhileReading_data() {
        // How the controller behaves, whether a comparison window should appear, and how many
        // messages are expected.
        QTest::addColumn<QString>("controller");
        QTest::addColumn<bool>("compared");
        QTest::addColumn<int>("messages");
        QTest::addRow("answers slowly") << "slow" << true << 0;
        QTest::addRow("stops answering") << "silent" << false << 1;
        QTest::addRow("port lost during the read") << "lost" << false << 1;
    }
    void comparisonShowsProgressWhileReading() {
        QFETCH(QString, controller);
        QFETCH(bool, compared);
        QFETCH(int, messages);
        ToolsRig rig;
        // Every frame waits 400 ms for its answer. Three reads then take about 1.2 s, long enough
        // for the progress note to show.
        answerSlowly(
            rig, [](const QByteArray &) { return true; }, 400);
        // Long enough for the note; then silence or no port for the third frame.
        int frames = 0;
        // Counts the frames sent. In the "lost" case the port disappears when the third frame goes
        // out.
        rig.peer.onFrame = [&rig, &frames, controller](const QByteArray &) {
            if (++frames == 3 && controller == QLatin1String("lost"))
                rig.port.vanish();
        };
        // In the silent case the third and later frames get an empty reply.
        if (controller == QLatin1String("silent"))
            rig.peer.script = [&rig, &frames](const QByteArray &frame) {
                return frames < 3 ? rig.model.respond(frame).value_or(QByteArray()) : QByteArray();
            };
        NoteWatch notes(*rig.form);
        rig.action("Menu_Compare")->trigger();
        // Waits for either outcome first, then for the link to go idle, so the checks below see
        // the final state.
        QTRY_VERIFY(rig.tools().lastComparison() || !rig.prompter.messages().isEmpty());
        QTRY_VERIFY(!rig.form->link().busy());
        QCOMPARE(rig.tools().lastComparison() != nullptr, compared);
        QTRY_COMPARE(int(rig.prompter.messages().size()), messages);
        // Exactly one note text is seen whatever the ending, and none is visible once the link is
        // idle.
        QCOMPARE(notes.seen(), QStringList{QStringLiteral("Reading the controller…")});
        QVERIFY(!notes.shown());
    }

    // Refresh reads again under the same note, and it goes when the table is shown anew.
    void refreshShowsProgressWhileReading() {
        // The first comparison is answered at once, and only the refresh is slowed down.
        ToolsRig rig;
        rig.action("Menu_Compare")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        // 400 ms for every frame makes the refresh's three reads long enough for the note.
        answerSlowly(
            rig, [](const QByteArray &) { return true; }, 400);
        rig.model.setItem(9, 250);
        NoteWatch notes(*rig.form);
        shown->refreshButton()->click();
        // The note must be gone once the new controller value of 250 V is in the table.
        QTRY_COMPARE(rowOf(shown->table(), QStringLiteral("over voltage")).at(2),
                     QStringLiteral("250 V"));
        QCOMPARE(notes.seen(), QStringList{QStringLiteral("Reading the controller…")});
        QVERIFY(!notes.shown());
    }

    // A write with read-back says "Verifying…" while the controller is read back (not while the
    // backup is read or the items go out); the note is gone when the outcome is told, also when
    // the read-back gets no answer. The parameter page's write and the corrections' alike.
    void verifiedWriteShowsVerifyingDuringTheReadBack_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("readBackAnswered");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("button");
        // The object names of the two write buttons, the parameter page's and the corrections'.
        const QString page = QStringLiteral("Write_Command");
        const QString corrections = QStringLiteral("write_correct");
        QTest::addRow("English") << 1 << true << QStringLiteral("Verifying…") << page;
        QTest::addRow("Chinese") << 0 << true << QStringLiteral("正在核对…") << page;
        QTest::addRow("read-back unanswered") << 1 << false << QStringLiteral("Verifying…") << page;
        QTest::addRow("corrections, English")
            << 1 << true << QStringLiteral("Verifying…") << corrections;
        QTest::addRow("corrections, Chinese")
            << 0 << true << QStringLiteral("正在核对…") << corrections;
    }
    void verifiedWriteShowsVerifyingDuringTheReadBack() {
        QFETCH(int, lang);
        QFETCH(bool, readBackAnswered);
        QFETCH(QString, note);
        QFETCH(QString, button);
        ToolsRig rig{std::uint8_t(lang)};
        // Typed: a start value no controller gave would not go out.
        for (const char *box : {"volt1a_corr", "volt1b_corr", "volt1c_corr", "volt2a_corr",
                                "volt2b_corr", "volt2c_corr"})
            rig.w<QLineEdit>(QString::fromLatin1(box))->setText(QStringLiteral("221"));
        // Turns on read-back for this write whatever the saved setting is.
        rig.form->writeContext().verify = true;
        bool written = false;
        // A frame whose second byte is 2 is taken as a write frame. The flag stays set after the
        // first one, so later reads count as the read-back.
        rig.peer.onFrame = [&written](const QByteArray &frame) {
            written = written || (frame.size() > 1 && frame[1] == 2);
        };
        // Reads after the first write frame (the read-back) answer slowly, or not at all.
        answerSlowly(
            rig,
            [&written](const QByteArray &frame) {
                // Only the reads after a write are slowed down by 400 ms. The reads before it, for
                // the backup, and the write frames themselves are answered at once, so they should
                // bring no note.
                return written && frame.size() > 1 && frame[1] != 2;
            },
            400);
        // Or its first frame answers slowly and the rest not at all.
        int readBackFrames = 0;
        // For the unanswered case: the first read-back frame gets the model's answer and every
        // later one gets an empty reply. Frames before the write, and write frames, are left to
        // the peer.
        if (!readBackAnswered)
            rig.peer.script = [&](const QByteArray &frame) -> std::optional<QByteArray> {
                if (!written || frame.size() < 2 || frame[1] == 2)
                    return std::nullopt;
                return ++readBackFrames == 1 ? rig.model.respond(frame).value_or(QByteArray())
                                             : QByteArray();
            };
        // Confirms any question the write asks before it sends.
        rig.prompter.answer(PromptAnswer::Ok);
        NoteWatch notes(*rig.form);
        auto *write = rig.w<QPushButton>(button);
        write->click();
        // The write button is enabled again only when the whole write, with its read-back, is
        // over. Twenty seconds leaves room for the slowed answers.
        QTRY_VERIFY_WITH_TIMEOUT(write->isEnabled(), 20000);
        QVERIFY(written);
        // The only note seen is the verifying one in the case's language, and none is visible at
        // the end. The outcome has been told, because a message is present.
        QCOMPARE(notes.seen(), QStringList{note});
        QVERIFY(!notes.shown());
        QVERIFY(!rig.prompter.messages().isEmpty());
    }

    // A parameter read says "Reading the controller…" while it runs (past half a second), and
    // leaves a note with its time, also when no value changed; a failed one says so.
    void parameterReadShowsProgressAndLeavesANote_data() {
        // Per case: the note expected while reading (empty when none should show), the prefix of
        // the label's text and its colour.
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QColor>("colour");
        // Success is shown in green (0, 128, 0) and failure in red (192, 0, 0).
        QTest::addRow("English") << 1 << true << "Reading the controller…"
                                 << "Read " << QColor(0, 128, 0);
        QTest::addRow("Chinese") << 0 << true << "正在读取控制器…"
                                 << "已读入 " << QColor(0, 128, 0);
        // Over after the first request's 400 ms: too short for the progress note.
        QTest::addRow("no answer") << 1 << false << ""
                                   << "Read failed " << QColor(192, 0, 0);
    }
    void parameterReadShowsProgressAndLeavesANote() {
        QFETCH(int, lang);
        QFETCH(bool, answered);
        QFETCH(QString, progress);
        QFETCH(QString, note);
        QFETCH(QColor, colour);
        ToolsRig rig{std::uint8_t(lang)};
        rig.form->showParamPage();
        // An empty reply to every frame, so the read fails at its first request.
        if (!answered)
            rig.peer.script = [](const QByteArray &) { return std::optional<QByteArray>(""); };
        NoteWatch notes(*rig.form);
        // Read_Command is disabled while the read runs, and the end of the read is waited for by
        // its being enabled again.
        auto *read = rig.w<QPushButton>("Read_Command");
        read->click();
        QTRY_VERIFY_WITH_TIMEOUT(read->isEnabled(), 10000);
        QCOMPARE(notes.seen(), progress.isEmpty() ? QStringList() : QStringList{progress});
        QVERIFY(!notes.shown());
        auto *shown = rig.w<QLabel>("Write_Result_Label");
        QVERIFY(!shown->isHidden());
        // The label must start with the note and be followed by a time as hh:mm:ss, for example
        // "Read 14:03:27".
        QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(note) +
                                    QStringLiteral("\\d\\d:\\d\\d:\\d\\d"))
                     .match(shown->text())
                     .hasMatch(),
                 qPrintable(shown->text()));
        QCOMPARE(shown->palette().color(QPalette::WindowText), colour);
    }

    void noBackupsYet() {
        // Language 0, so the empty list's text is the Chinese one.
        ToolsRig rig{0};
        rig.tools().showBackups();
        BackupsWindow *list = rig.tools().lastBackups();
        // With no backups the table is empty, the empty-list label is visible and Load cannot be
        // pressed.
        QCOMPARE(list->table()->rowCount(), 0);
        QVERIFY(!list->findChild<QLabel *>(QStringLiteral("Backups_Empty_Label"))->isHidden());
        QCOMPARE(list->findChild<QLabel *>(QStringLiteral("Backups_Empty_Label"))->text(),
                 QStringLiteral("还没有备份。"));
        QVERIFY(
            !list->findChild<QPushButton *>(QStringLiteral("Backups_Load_Command"))->isEnabled());
    }

    // Another connection may lead to another unit: the version of the last status reply, what
    // reads found (the trends' limits), the unit's serial and the controller's side of an open
    // comparison go with the old one, whether the operator chose a port or the line went away.
    void aNewConnectionForgetsTheUnit_data() {
        // How the connection changes, and which port the write context should name afterwards.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("port");
        QTest::addRow("another port chosen") << "choose"
                                             << "COM2";
        QTest::addRow("the same port chosen again") << "choose"
                                                    << "COM1";
        QTest::addRow("line lost") << "lost"
                                   << "COM1";
        QTest::addRow("line lost and back") << "lost and back"
                                            << "COM1";
    }
    void aNewConnectionForgetsTheUnit() {
        QFETCH(QString, how);
        QFETCH(QString, port);
        // Ports 1 and 2 exist, so the "choose" cases can move to COM2 or choose COM1 again.
        ToolsRig rig{1, {1, 2}};
        QCOMPARE(rig.form->writeContext().port, QStringLiteral("COM1"));
        // One sampling step sends a status read. Its reply gives the version, which is 12 here.
        rig.form->sampling().onTimer();
        const WriteContext &writes = rig.form->writeContext();
        QTRY_COMPARE(writes.versionNow(), std::optional<quint8>(12));
        // Sets a unit serial and opens a comparison, so that the state to be forgotten is all in
        // place before the change.
        rig.form->recording().setSerial(QStringLiteral("SN-7"));
        rig.action("Menu_Compare")->trigger();
        CompareWindow *shown = rig.comparison();
        QVERIFY(shown);
        QTRY_VERIFY(!rig.form->link().busy());
        // After the comparison, the write context holds 264 as the controller's over voltage.
        QCOMPARE(writes.heldValue(OverVoltageItem), std::optional<int>(264));
        QCOMPARE(rowOf(shown->table(), QStringLiteral("over voltage")).at(2),
                 QStringLiteral("264 V"));

        if (how == QLatin1String("choose")) {
            // Entry 1 is COM2 and entry 0 is COM1. Choosing the same port again must still forget
            // the unit.
            rig.form->selectPortEntry(port == QLatin1String("COM2") ? 1 : 0);
        } else {
            // The line goes away. In "lost and back" the ports come back and the test waits up to
            // five seconds for the port to reopen.
            rig.port.vanish();
            if (how == QLatin1String("lost and back")) {
                rig.port.setAvailable({1, 2});
                QTRY_VERIFY_WITH_TIMEOUT(rig.port.isOpen(), 5000);
            }
        }
        QTRY_VERIFY(!rig.form->link().busy());
        // When the line is lost, the port name stays COM1. Only choosing another entry changes it.
        QCOMPARE(writes.port, port);
        QCOMPARE(writes.versionNow(), std::nullopt);
        QCOMPARE(writes.heldValue(OverVoltageItem), std::nullopt);
        QCOMPARE(rig.form->recording().serial(), QString());
        QVERIFY(rig.w<QLabel>(QStringLiteral("Unit_Serial_Note_Label"))->isHidden());
        // The open comparison keeps its window, but its controller column shows "—", and its read
        // time says another unit may be connected.
        QCOMPARE(rowOf(shown->table(), QStringLiteral("over voltage")).at(2), QStringLiteral("—"));
        QVERIFY2(
            shown->readTime()->text().contains(QStringLiteral("another unit may be on the line")),
            qPrintable(shown->readTime()->text()));
    }

private:
    // The byte count of each frame sent since the port's sent list was last cleared. Only the
    // sizes are compared, not the contents.
    static QList<int> sentFramesSizes(const ToolsRig &rig) {
        QList<int> out;
        for (const auto &s : rig.port.sent())
            out << int(s.bytes.size());
        return out;
    }
};

// Creates the application that the windows need and runs each private slot as a test, with the
// `_data` slots feeding their namesakes.
QTEST_MAIN(TestControllerTools)
#include "test_controller_tools.moc"
