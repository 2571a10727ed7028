// The tools menu's diagnostics on the real main window, sampling the simulated controller: the
// bus monitor follows the wire only while open and pauses, filters, clears and exports; the
// trends draw the readings with the page's limits and run the CSV log; the report asks, reads
// and writes its PDF.

#include "bus_monitor_window.h"
#include "byte_view.h"
#include "controller_model.h"
#include "diagnostics_tools.h"
#include "frame.h"
#include "frame_description.h"
#include "history_window.h"
#include "main_window.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "sampling_cycle.h"
#include "test_prompter.h"
#include "tool_window_place.h"
#include "trends_window.h"
#include "unit_recording.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace qmx;

namespace {

// A test prompter whose file dialogs, when asked to, are real modal dialogs ("Held_Dialog") that
// stay open until the test closes them, as an operator's would while he types.
class HoldingPrompter : public TestPrompter {
public:
    bool holdFileDialogs = false;
    QString saveFileName(const QString &filter, const QString &suggested) override {
        hold();
        return TestPrompter::saveFileName(filter, suggested);
    }
    QString openFileName(const QString &filter) override {
        hold();
        return TestPrompter::openFileName(filter);
    }

private:
    void hold() {
        if (!holdFileDialogs)
            return;
        QDialog held;
        held.setObjectName(QStringLiteral("Held_Dialog"));
        held.exec();
    }
};

struct ToolsRig {
    MemoryPort port;
    sim::ControllerModel model;
    sim::MemoryPeer peer{model};
    HoldingPrompter prompter;
    std::unique_ptr<MainWindow> form;
    DiagnosticsTools *tools = nullptr;

    explicit ToolsRig(std::uint8_t lang = 1) {
        port.setAvailable({1});
        peer.attach(port);
        form = std::make_unique<MainWindow>(lang, false, port, prompter);
        form->startUp();
        tools = form->findChild<DiagnosticsTools *>();
    }

    // Waits for the end of the next sampling tick.
    bool tick() {
        QSignalSpy done(&form->sampling(), &SamplingCycle::tickFinished);
        return done.wait(5000);
    }

    QAction *action(const char *name) const {
        return form->findChild<QAction *>(QLatin1String(name));
    }
    template <class T = QWidget> T *w(QWidget *root, const char *name) const {
        T *c = root->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
};

// Answers the report's questions when they appear, which is after the controller's read: the
// three fields (unless site is null) and OK or Cancel. The site shown first goes to shownSite.
// It answers while the returned timer lives.
[[nodiscard]] std::unique_ptr<QTimer> answerReportForm(const QString &site, bool ok,
                                                       QString *shownSite = nullptr) {
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(20);
    QObject::connect(poll.get(), &QTimer::timeout, [poll = poll.get(), site, ok, shownSite] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QLatin1String("Report_Form"))
            return;
        poll->stop();
        auto *siteBox = dialog->findChild<QLineEdit *>(QStringLiteral("Report_Site"));
        if (shownSite)
            *shownSite = siteBox->text();
        if (!site.isNull()) {
            siteBox->setText(site);
            dialog->findChild<QLineEdit *>(QStringLiteral("Report_Serial"))
                ->setText(QStringLiteral("QMX-7"));
            dialog->findChild<QLineEdit *>(QStringLiteral("Report_Engineer"))
                ->setText(QStringLiteral("Wang Fang"));
        }
        dialog
            ->findChild<QPushButton *>(ok ? QStringLiteral("Report_OK")
                                          : QStringLiteral("Report_Cancel"))
            ->click();
    });
    poll->start();
    return poll;
}

QProgressDialog *shownProgress(const QWidget *window) {
    auto *p = window->findChild<QProgressDialog *>(QStringLiteral("Busy_Progress"));
    return p && p->isVisible() ? p : nullptr;
}

int framesOf(const WireLog &log, int function) {
    int n = 0;
    for (qsizetype i = log.frames().firstIndex(); i <= log.frames().lastIndex(); ++i) {
        const WireEvent &e = log.frames().at(i);
        const QByteArray &request = e.sent ? e.bytes : e.request;
        n += request.size() > 1 && int(std::uint8_t(request[1])) == function;
    }
    return n;
}

// The bus monitor on a wire log of its own, fed by hand: a request of function 10 and its
// reply, a status request answered with a wrong CRC, a request of function 11 that got no
// reply, and a write confirmed by its echo; 8 frames, two of them errors.
struct MonitorRig {
    MemoryPort port;
    Link link{port};
    WireLog log{link};
    TestPrompter prompter;
    BusMonitorWindow monitor;
    qint64 at = 0;

    explicit MonitorRig(Language l = Language::English) : monitor(log, prompter, l) {
        const QByteArray write = toByteArray(commandFrame(Func::Write, 9, 264));
        record(true, toByteArray(requestFrame(Func::ReadSource1)));
        record(false, QByteArray::fromHex("010A000800DC00DB00DD012C7036"), RxFate::Taken);
        record(true, toByteArray(requestFrame(Func::ReadStatus)));
        record(false, QByteArray::fromHex("010C0008030001010001000C90ED"), RxFate::BadCrc);
        record(true, toByteArray(requestFrame(Func::ReadSource2)));
        record(false, {}, RxFate::NoReply);
        record(true, write);
        record(false, write, RxFate::Taken);
        monitor.show();
    }

    // A frame sent, or received in answer to the last frame sent.
    void record(bool sent, const QByteArray &bytes, RxFate fate = RxFate::Taken) {
        at += 10;
        WireEvent e{at, sent, bytes, fate, {}, -1, -1};
        if (!sent) {
            for (qsizetype i = log.frames().lastIndex(); i >= log.frames().firstIndex(); --i)
                if (log.frames().at(i).sent) {
                    e.request = log.frames().at(i).bytes;
                    e.requestAtMs = log.frames().at(i).atMs;
                    break;
                }
            e.arrivedAtMs = at;
        }
        log.record(e);
    }

    QTableView *view() const {
        return monitor.findChild<QTableView *>(QStringLiteral("BusMonitor_Frames"));
    }
    // Runs a search to its end: whether it found a frame.
    bool searched(const std::function<void()> &start) {
        QSignalSpy done(&monitor, &BusMonitorWindow::searched);
        start();
        if (done.isEmpty() && !done.wait(5000))
            qFatal("the search did not end");
        return done.first().first().toBool();
    }
    bool find(const QString &needle) {
        return searched([&] { monitor.findNext(needle); });
    }
    bool nextError() {
        return searched([&] { monitor.findNextError(); });
    }
    int selectedRow() const { return view()->currentIndex().row(); }
    QString note() const {
        return monitor.findChild<QLabel *>(QStringLiteral("BusMonitor_Find_Note"))->text();
    }
};

} // namespace

class DiagnosticsWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // The names the save dialogs offer: site, serial, day and what the file holds, each part fit
    // for a file name on any system, the parts not known left out.
    void suggestedNamesAreFitForFiles_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("name");
        QTest::addRow("report") << int(SavedKind::Report) << "Bay 12"
                                << "QMX-7" << 1 << "Bay 12_QMX-7_2026-03-01_report.pdf";
        QTest::addRow("separators and reserved characters")
            << int(SavedKind::HistoryExport) << "a/b\\c:d"
            << "x*y?\"<>|" << 1 << "a_b_c_d_x_y______2026-03-01_history.csv";
        QTest::addRow("hidden-file dots and blanks") << int(SavedKind::CsvLog) << " ..site.. "
                                                     << "" << 1 << "site_2026-03-01_trends.csv";
        QTest::addRow("control characters, Chinese")
            << int(SavedKind::BusMonitorExport) << "二号\t站"
            << "SN\n1" << 0 << "二号 站_SN 1_2026-03-01_总线监视.txt";
        QTest::addRow("nothing known") << int(SavedKind::Report) << ""
                                       << "" << 0 << "2026-03-01_调试报告.pdf";
    }
    void suggestedNamesAreFitForFiles() {
        QFETCH(int, kind);
        QFETCH(QString, site);
        QFETCH(QString, serial);
        QFETCH(int, lang);
        QFETCH(QString, name);
        QCOMPARE(suggestedFileName(SavedKind(kind), {site, serial, QDate(2026, 3, 1)},
                                   languageOfFlag(std::uint8_t(lang))),
                 name);
    }

    void entriesFollowTheOthersAfterASeparator() {
        ToolsRig rig;
        const QList<QAction *> actions = rig.form->toolsMenu()->actions();
        // The three together after a separator (the test station follows them after another).
        const qsizetype n = actions.indexOf(rig.action("Menu_Bus_Monitor"));
        QVERIFY(n >= 1 && n + 2 < actions.size());
        QVERIFY(actions[n - 1]->isSeparator());
        QCOMPARE(actions[n]->text(), QStringLiteral("Bus &monitor"));
        QCOMPARE(actions[n + 1]->objectName(), QStringLiteral("Menu_Trends"));
        QCOMPARE(actions[n + 1]->text(), QStringLiteral("&Trends"));
        QCOMPARE(actions[n + 2]->objectName(), QStringLiteral("Menu_Report"));
        QCOMPARE(actions[n + 2]->text(), QStringLiteral("Commissioning &report…"));
        ToolsRig chinese(0);
        QCOMPARE(chinese.action("Menu_Bus_Monitor")->text(), QStringLiteral("总线监视"));
        QCOMPARE(chinese.action("Menu_Trends")->text(), QStringLiteral("趋势"));
        QCOMPARE(chinese.action("Menu_Report")->text(), QStringLiteral("调试报告…"));
    }

    void busMonitorFollowsTheWireWhileOpen() {
        ToolsRig rig;
        WireLog &log = rig.tools->wireLog();
        QVERIFY(rig.tick());
        // Recorded from the start, shown when opened.
        QVERIFY(log.frames().count() >= 8);
        rig.action("Menu_Bus_Monitor")->trigger();
        auto *window = rig.form->findChild<BusMonitorWindow *>();
        QVERIFY(window && window->isVisible());
        auto *view = rig.w<QTableView>(window, "BusMonitor_Frames");
        QCOMPARE(view->model()->rowCount(), int(log.frames().count()));
        QVERIFY(rig.tick());
        // The tick's frames come in one batch, within the monitor's interval.
        rig.form->sampling().pause();
        QTRY_COMPARE(view->model()->rowCount(), int(log.frames().count()));
        rig.form->sampling().resume();
        auto *counters = rig.w<QTableWidget>(window, "BusMonitor_Counters");
        QTRY_VERIFY(counters->rowCount() >= 4);
        QCOMPARE(counters->item(counters->rowCount() - 1, 0)->text(),
                 QStringLiteral("12 read status"));

        // The selected frame in full.
        view->selectRow(view->model()->rowCount() - 2);
        view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 2, 0));
        const QString detail = rig.w<QPlainTextEdit>(window, "BusMonitor_Detail")->toPlainText();
        QVERIFY2(detail.contains(QStringLiteral("CRC recv / calc: ")), qPrintable(detail));

        // The filter keeps one function's requests and replies.
        auto *filter = rig.w<QComboBox>(window, "BusMonitor_Filter");
        filter->setCurrentIndex(filter->findData(12));
        QCOMPARE(view->model()->rowCount(), framesOf(log, 12));
        for (int r = 0; r < view->model()->rowCount(); ++r)
            QCOMPARE(view->model()->index(r, 2).data().toString(), QStringLiteral("read status"));

        // Paused, the list stands while the log goes on; resumed, it catches up.
        auto *pause = rig.w<QPushButton>(window, "BusMonitor_Pause");
        pause->click();
        QCOMPARE(pause->text(), QStringLiteral("Resume"));
        const int shown = view->model()->rowCount();
        QVERIFY(rig.tick());
        QCOMPARE(view->model()->rowCount(), shown);
        QVERIFY(framesOf(log, 12) > shown);
        pause->click();
        QCOMPARE(view->model()->rowCount(), framesOf(log, 12));

        // Closed, it no longer follows; opened again, it shows everything.
        filter->setCurrentIndex(0);
        window->close();
        const int whileClosed = window->findChild<WireTableModel *>()->rowCount();
        QVERIFY(rig.tick());
        QCOMPARE(window->findChild<WireTableModel *>()->rowCount(), whileClosed);
        QVERIFY(log.frames().count() > whileClosed);
        rig.action("Menu_Bus_Monitor")->trigger();
        QCOMPARE(view->model()->rowCount(), int(log.frames().count()));

        rig.w<QPushButton>(window, "BusMonitor_Clear")->click();
        QCOMPARE(view->model()->rowCount(), 0);
        QCOMPARE(counters->rowCount(), 0);
        QVERIFY(log.frames().isEmpty());
    }

    // The search goes from the selected frame on, wrapping round, through every column as
    // shown and the bytes also without blanks; found, the list holds there; not found, it says
    // so beside the search and moves nothing.
    void busMonitorFindsText_data() {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QList<int>>("rows"); // selected by one search after another; -1 none
        QTest::addRow("function") << "read status" << QList<int>{2, 3, 2};
        QTest::addRow("bytes, any case") << "01 0a" << QList<int>{0, 1, 0};
        QTest::addRow("bytes without blanks") << "DA21" << QList<int>{0, 0};
        QTest::addRow("meaning") << "over voltage" << QList<int>{6, 6};
        QTest::addRow("outcome") << "NO REPLY" << QList<int>{5, 5};
        QTest::addRow("time") << "60" << QList<int>{5, 5};
        QTest::addRow("nothing") << "7F 7F" << QList<int>{-1};
    }
    void busMonitorFindsText() {
        QFETCH(QString, needle);
        QFETCH(QList<int>, rows);
        MonitorRig rig;
        QCOMPARE(rig.view()->model()->rowCount(), 8);
        QVERIFY(rig.monitor.following());
        for (const int expected : rows) {
            QCOMPARE(rig.find(needle), expected >= 0);
            QCOMPARE(rig.selectedRow(), expected);
        }
        QCOMPARE(rig.monitor.following(), rows.first() < 0);
        QCOMPARE(rig.note(), rows.first() < 0
                                 ? QStringLiteral("No frame shown holds \"%1\"").arg(needle)
                                 : QString());
        // Enter in the box searches as the button does.
        auto *box = rig.monitor.findChild<QLineEdit *>(QStringLiteral("BusMonitor_Find"));
        QCOMPARE(box->text(), needle);
        rig.searched([box] { QTest::keyClick(box, Qt::Key_Return); });
        QCOMPARE(rig.selectedRow(), rows.size() > 1 ? rows.at(1) : rows.first());
    }

    // The next error: received bytes discarded or a reply that never came, among the frames the
    // filter shows, wrapping round.
    void busMonitorGoesToTheNextError() {
        MonitorRig rig(Language::Chinese);
        QCOMPARE(rig.view()->model()->rowCount(), 8);
        auto *next = rig.monitor.findChild<QPushButton *>(QStringLiteral("BusMonitor_Next_Error"));
        for (const int expected : {3, 5, 3}) {
            QVERIFY(rig.searched([next] { next->click(); }));
            QCOMPARE(rig.selectedRow(), expected);
        }
        QVERIFY(!rig.monitor.following());
        rig.monitor.setFunctionFilter(11);
        QVERIFY(rig.nextError());
        QCOMPARE(rig.view()->currentIndex().data().toString(), QStringLiteral("60"));
        rig.monitor.setFunctionFilter(10);
        QVERIFY(!rig.nextError());
        QCOMPARE(rig.note(), QStringLiteral("显示的帧中没有出错的帧"));
    }

    // New frames come in one batch per interval, one insertion and, with the ring full, one
    // removal however many came. Following, the newest is in view; scrolled up by the operator,
    // the list holds: the frame at its top stays there while the oldest go; following again
    // shows the newest at once.
    void busMonitorBatchesFollowsAndHolds() {
        MonitorRig rig;
        const QByteArray request = toByteArray(requestFrame(Func::ReadSource1));
        while (rig.log.frames().count() < WireLog::Capacity)
            rig.record(true, request);
        auto *model = rig.monitor.findChild<WireTableModel *>();
        QTRY_COMPARE(model->rowCount(), WireLog::Capacity);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        for (int i = 0; i < 8; ++i)
            rig.record(true, request);
        QTRY_COMPARE(inserted.size(), 1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model->rowCount(), WireLog::Capacity);
        QCOMPARE(model->logIndex(model->rowCount() - 1), rig.log.frames().lastIndex());
        QScrollBar *bar = rig.view()->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());

        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QVERIFY(!rig.monitor.following());
        const qint64 top = model->logIndex(rig.view()->indexAt(QPoint(0, 0)).row());
        for (int i = 0; i < 40; ++i)
            rig.record(true, request);
        QTRY_COMPARE(inserted.size(), 2);
        QCOMPARE(model->logIndex(rig.view()->indexAt(QPoint(0, 0)).row()), top);
        QVERIFY(bar->value() < bar->maximum());
        rig.monitor.findChild<QCheckBox *>(QStringLiteral("BusMonitor_Follow"))->click();
        QVERIFY(rig.monitor.following());
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The rows drawn keep their descriptions, a bounded few: a row drawn long ago frees its own,
    // so that hours of following do not pile descriptions up.
    void busMonitorKeepsFewDescriptions() {
        MemoryPort port;
        Link link(port);
        WireLog log(link);
        for (int i = 0; i <= WireTableModel::DescribedRows; ++i)
            log.record(
                {i, true, toByteArray(requestFrame(Func::ReadStatus)), RxFate::Taken, {}, -1, -1});
        WireTableModel model(Language::English);
        model.reload(log);
        const std::weak_ptr<const FrameDescription> first = model.description(0);
        QVERIFY(!first.expired());
        QCOMPARE(model.description(0), first.lock()); // kept while it is among the last drawn
        for (int r = 1; r <= WireTableModel::DescribedRows; ++r)
            QCOMPARE(model.index(r, WireTableModel::Function).data().toString(),
                     QStringLiteral("read status"));
        QVERIFY(first.expired());
    }

    // The export offers a name for the unit and the day, writes the frames shown, and says where.
    void busMonitorExports() {
        ToolsRig rig;
        rig.form->recording().setSerial(QStringLiteral("ATS/0815"));
        QVERIFY(rig.tick());
        BusMonitorWindow *window = rig.tools->openBusMonitor();
        auto *view = rig.w<QTableView>(window, "BusMonitor_Frames");
        window->setPaused(true);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("wire.csv"));
        rig.prompter.answerFile(csv);
        rig.w<QPushButton>(window, "BusMonitor_Export")->click();
        QCOMPARE(rig.prompter.dialogFilters().last(),
                 QStringLiteral("Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv"));
        const QString offered = rig.prompter.suggestedNames().last();
        QVERIFY2(offered.endsWith(QStringLiteral("ATS_0815_%1_bus-monitor.txt")
                                      .arg(QDate::currentDate().toString(Qt::ISODate))),
                 qPrintable(offered));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A spreadsheet reads the Chinese of the export as UTF-8 only after a byte-order mark.
        QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        bytes.remove(0, 3);
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        QCOMPARE(lines.size(), view->model()->rowCount() + 1);
        QVERIFY(lines[0].startsWith("time_ms,direction,function,bytes,meaning"));

        const QString txt = dir.filePath(QStringLiteral("wire.txt"));
        QVERIFY(window->exportTo(txt));
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(t.readAll());
        QVERIFY(text.contains(QStringLiteral("10 read 1# voltages\t")));
        QVERIFY(text.contains(QStringLiteral("Time (ms)\tDir.\tFunction")));

        // Each export said where it went.
        QCOMPARE(rig.prompter.messages().size(), 2);
        QCOMPARE(rig.prompter.messages()[0].text,
                 QStringLiteral("Exported to \"%1\".").arg(QDir::toNativeSeparators(csv)));
        QCOMPARE(rig.prompter.messages()[1].text,
                 QStringLiteral("Exported to \"%1\".").arg(QDir::toNativeSeparators(txt)));
        QCOMPARE(rig.prompter.messages()[1].title, QStringLiteral("Bus monitor"));

        // A folder is not overwritten, and the operator is told why.
        rig.prompter.clear();
        QVERIFY(!window->exportTo(dir.path()));
        QCOMPARE(rig.prompter.messages().size(), 1);
        QVERIFY(rig.prompter.messages()[0].text.contains(
            QStringLiteral("it is a folder, not a regular file")));
    }

    // A file of another kind where an export or a log is to go: the operator is asked, and only
    // a yes (the window's --force) replaces it; a no leaves it as it was and says nothing more.
    void aFileOfAnotherKindIsReplacedOnlyOnYes_data() {
        QTest::addColumn<QString>("surface");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("start");
        for (const bool yes : {false, true}) {
            QTest::addRow("bus monitor export, %s", yes ? "yes" : "no")
                << "monitor" << yes << "bus monitor export" << QByteArray("\xEF\xBB\xBFtime_ms,");
            QTest::addRow("trends' log, %s", yes ? "yes" : "no")
                << "trends" << yes << "CSV log of readings"
                << QByteArray("\xEF\xBB\xBF" + csvHeader().toUtf8());
        }
    }
    void aFileOfAnotherKindIsReplacedOnlyOnYes() {
        QFETCH(QString, surface);
        QFETCH(bool, yes);
        QFETCH(QString, kind);
        QFETCH(QByteArray, start);
        ToolsRig rig;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.csv"));
        const QByteArray notes = "the bench's own notes\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(notes);
        f.close();
        rig.prompter.answerFile(path);
        rig.prompter.answer(yes ? PromptAnswer::Ok : PromptAnswer::Cancel);
        if (surface == u"monitor") {
            rig.tools->openBusMonitor();
            rig.w<QPushButton>(rig.tools->openBusMonitor(), "BusMonitor_Export")->click();
        } else {
            rig.action("Menu_Trends")->trigger();
            auto *trends = rig.form->findChild<TrendsWindow *>();
            QVERIFY(trends);
            rig.w<QPushButton>(trends, "Trends_Log")->click();
            QCOMPARE(rig.tools->csvLog().running(), yes);
            rig.w<QPushButton>(trends, "Trends_Stop_Log")->click();
        }
        // An export replaced then says where it was saved.
        QCOMPARE(rig.prompter.messages().size(), surface == u"monitor" && yes ? 2 : 1);
        const TestPrompter::Message asked = rig.prompter.messages()[0];
        QCOMPARE(asked.buttons, PromptButtons::OkCancel);
        QCOMPARE(asked.text, QStringLiteral("\"%1\" is not a %2 written by this tool. Replace it? "
                                            "What it holds will be lost.")
                                 .arg(QDir::toNativeSeparators(path), kind));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        if (yes)
            QVERIFY2(now.startsWith(start), now.left(40).constData());
        else
            QCOMPARE(now, notes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.csv"});
    }

    // "Log to CSV…" on a log that is there asks whether to append (Cancel leaves it alone); a new
    // log starts with a byte-order mark for spreadsheets, and a log goes on without a second one,
    // whether it started with one (the window's) or not (the command line's).
    void trendsLogAsksBeforeAppendingAndMarksNewFiles() {
        ToolsRig rig;
        rig.action("Menu_Trends")->trigger();
        auto *trends = rig.form->findChild<TrendsWindow *>();
        QVERIFY(trends);
        auto *start = rig.w<QPushButton>(trends, "Trends_Log");
        auto *stop = rig.w<QPushButton>(trends, "Trends_Stop_Log");
        const QByteArray mark("\xEF\xBB\xBF");
        const QByteArray header = csvHeader().toUtf8() + '\n';
        const auto bytesOf = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));

        rig.prompter.answerFile(path);
        start->click();
        QVERIFY(rig.prompter.messages().isEmpty()); // a new file: nothing to ask
        QVERIFY2(rig.prompter.suggestedNames().last().endsWith(
                     QDate::currentDate().toString(Qt::ISODate) + QStringLiteral("_trends.csv")),
                 qPrintable(rig.prompter.suggestedNames().last()));
        QVERIFY(rig.tools->csvLog().running());
        QVERIFY(rig.tick());
        stop->click();
        const QByteArray first = bytesOf(path);
        QVERIFY2(first.startsWith(mark + header), first.left(40).constData());

        rig.prompter.answerFile(path);
        rig.prompter.answer(PromptAnswer::Cancel);
        start->click();
        QCOMPARE(rig.prompter.messages().size(), 1);
        const TestPrompter::Message asked = rig.prompter.messages()[0];
        QCOMPARE(asked.buttons, PromptButtons::OkCancel);
        QCOMPARE(asked.text, QStringLiteral("\"%1\" is already a CSV log of this tool. Append the "
                                            "new rows to it?")
                                 .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(asked.title, QStringLiteral("CSV log"));
        QVERIFY(!rig.tools->csvLog().running());
        QCOMPARE(bytesOf(path), first);

        // Appending is agreed to: one question, the log runs for one tick.
        const auto appendOneTick = [&](const QString &file) {
            rig.prompter.clear();
            rig.prompter.answerFile(file);
            rig.prompter.answer(PromptAnswer::Ok);
            start->click();
            const bool asked = rig.prompter.messages().size() == 1;
            const bool ran = rig.tools->csvLog().running() && rig.tick();
            stop->click();
            return asked && ran;
        };
        QVERIFY(appendOneTick(path));
        const QByteArray appended = bytesOf(path);
        QVERIFY(appended.startsWith(first));
        QCOMPARE(appended.count(mark), 1);
        QCOMPARE(appended.count('\n'), first.count('\n') + 1);

        // The command line's log has no mark and gets none.
        const QString plain = dir.filePath(QStringLiteral("cli.csv"));
        QFile p(plain);
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(header);
        p.close();
        QVERIFY(appendOneTick(plain));
        const QByteArray plainBytes = bytesOf(plain);
        QVERIFY(plainBytes.startsWith(header));
        QCOMPARE(plainBytes.count('\n'), 2);
    }

    void trendsDrawAndLog() {
        ToolsRig rig;
        rig.action("Menu_Trends")->trigger();
        auto *trends = rig.form->findChild<TrendsWindow *>();
        QVERIFY(trends && trends->isVisible());
        QVERIFY(rig.tick());
        QVERIFY(rig.tick());
        // Both ticks on every curve, in one run each.
        for (std::size_t c = 0; c < TrendCurveCount; ++c) {
            QCOMPARE(trends->curveSeries(c).front()->count(), 2);
            const double v = trends->curveSeries(c).front()->at(1).y();
            QVERIFY(v >= sim::ControllerModel::VoltageLow - 5 &&
                    v <= sim::ControllerModel::VoltageHigh + 5);
        }
        QCOMPARE(trends->limitSeries(true)->at(0).y(), 264.0);
        QCOMPARE(trends->limitSeries(false)->at(0).y(), 172.0);
        rig.form->parameterPage().setPosition(ScrollParam::OverVolt, 250);
        trends->refresh();
        QCOMPARE(trends->limitSeries(true)->at(1).y(), 250.0);
        QCOMPARE(trends->limitSeries(true)->name(), QStringLiteral("over voltage 250 V"));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));
        auto *state = rig.w<QLabel>(trends, "Trends_Log_Status");
        QCOMPARE(state->text(), QStringLiteral("Not logging"));
        rig.prompter.answerFile(path);
        rig.w<QPushButton>(trends, "Trends_Log")->click();
        QVERIFY(rig.tools->csvLog().running());
        QVERIFY(state->text().contains(path));
        QVERIFY(!rig.w<QPushButton>(trends, "Trends_Log")->isEnabled());
        QVERIFY(rig.tick());
        QCOMPARE(state->text(), QStringLiteral("Logging to %1 (1 rows written)").arg(path));
        // The log goes on with the window closed.
        trends->close();
        QVERIFY(rig.tick());
        QCOMPARE(rig.tools->csvLog().rowsWritten(), 2);
        rig.action("Menu_Trends")->trigger();
        rig.w<QPushButton>(trends, "Trends_Stop_Log")->click();
        QCOMPARE(state->text(), QStringLiteral("Not logging"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(QString::fromUtf8(lines[0]), csvHeader());
        QVERIFY(lines[1].contains(",COM1,"));

        // Someone else's file is refused with a message and left alone.
        const QString other = dir.filePath(QStringLiteral("other.csv"));
        QFile o(other);
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write("a,b\n");
        o.close();
        QVERIFY(!trends->startLog(other));
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages()[0].title, QStringLiteral("CSV log"));
        QVERIFY(o.open(QIODevice::ReadOnly));
        QCOMPARE(o.readAll(), QByteArray("a,b\n"));
    }

    // Every series tells itself apart in the legend: a colour and a line per curve (source II
    // dashed), the limits in a pen no curve has, and a line drawn, not a square.
    void legendTellsEverySeriesApart() {
        ToolsRig rig;
        TrendsWindow *trends = rig.tools->openTrends();
        QVERIFY(rig.tick());
        const std::vector<TrendLegendEntry> &legend = trends->legendEntries();
        QCOMPARE(legend.size(), TrendCurveCount + 3); // the curves, two limits, their source
        QSet<QString> pens;
        for (std::size_t i = 0; i + 1 < legend.size(); ++i) {
            const QPen &pen = legend[i].pen;
            QVERIFY(pen.style() != Qt::NoPen);
            pens.insert(pen.color().name() + QString::number(int(pen.style())));
        }
        QCOMPARE(pens.size(), int(TrendCurveCount) + 1); // both limits share theirs
        for (std::size_t c = 0; c < TrendCurveCount; ++c) {
            QCOMPARE(legend[c].pen.style(), c < 4 ? Qt::SolidLine : Qt::DashLine);
            QVERIFY(legend[c].pen.color() != legend[TrendCurveCount].pen.color());
        }
        QCOMPARE(legend[TrendCurveCount].name, QStringLiteral("over voltage 264 V"));
        QCOMPARE(legend[TrendCurveCount + 1].name, QStringLiteral("under voltage 172 V"));
        // Drawn under the chart, in place of the chart's own squares.
        auto *view = rig.w<QWidget>(trends, "Trends_Legend");
        QVERIFY(view->isVisible() && view->height() > 0);
    }

    // The limits drawn are the page's until the controller has been read, then the controller's,
    // whatever the page shows after; the legend says which.
    void trendLimitsAreTheControllersOnceRead_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("controller");
        QTest::addRow("English") << 1 << "limits: page, not yet read from the controller"
                                 << "limits: controller";
        QTest::addRow("Chinese") << 0 << "限值：页面，尚未从控制器读取"
                                 << "限值：控制器";
    }
    void trendLimitsAreTheControllersOnceRead() {
        QFETCH(int, lang);
        QFETCH(QString, page);
        QFETCH(QString, controller);
        ToolsRig rig{std::uint8_t(lang)};
        rig.model.setItem(9, 250);
        rig.model.setItem(10, 180);
        TrendsWindow *trends = rig.tools->openTrends();
        QVERIFY(rig.tick());
        QCOMPARE(trends->limitsSource(), TrendLimitsSource::Page);
        QCOMPARE(trends->limitSeries(true)->at(0).y(), 264.0);
        QCOMPARE(trends->legendEntries().back().name, page);

        rig.form->findChild<QPushButton *>(QStringLiteral("Read_Command"))->click();
        QTRY_COMPARE(trends->limitsSource(), TrendLimitsSource::Controller);
        rig.form->parameterPage().setPosition(ScrollParam::OverVolt, 270);
        trends->refresh();
        QCOMPARE(trends->limitSeries(true)->at(0).y(), 250.0);
        QCOMPARE(trends->limitSeries(false)->at(0).y(), 180.0);
        QCOMPARE(trends->legendEntries().back().name, controller);
    }

    // The report's read is a read of the controller too.
    void theReportsReadGivesTheTrendsTheControllersLimits() {
        ToolsRig rig;
        rig.model.setItem(9, 250);
        QTemporaryDir dir;
        QSignalSpy finished(rig.tools, &DiagnosticsTools::reportFinished);
        rig.tools->writeReport({}, dir.filePath(QStringLiteral("r.pdf")));
        QVERIFY(finished.wait(20000));
        TrendsWindow *trends = rig.tools->openTrends();
        QCOMPARE(trends->limitsSource(), TrendLimitsSource::Controller);
        QCOMPARE(trends->limits().over, std::optional<int>(250));
    }

    // The main window says while the CSV log runs, with the trends window closed too.
    void csvLogIsSaidInTheStatusBarWhileItRuns() {
        ToolsRig rig;
        QLabel *note = rig.tools->csvNote();
        QVERIFY(note);
        QVERIFY(rig.form->findChild<QWidget *>(QStringLiteral("Status_Notes"))->isAncestorOf(note));
        QVERIFY(note->isHidden());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        TrendsWindow *trends = rig.tools->openTrends();
        QVERIFY(trends->startLog(path));
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), QStringLiteral("Logging to CSV: log.csv"));
        trends->close();
        QVERIFY(rig.tick());
        QVERIFY(!note->isHidden());
        rig.tools->csvLog().stop();
        QVERIFY(note->isHidden());
    }

    void reportAsksReadsAndWrites() {
        ToolsRig rig;
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("report.ini")), QSettings::IniFormat);
        rig.tools->setSettings(&settings);
        rig.model.setItem(9, 253);
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        rig.prompter.answerFile(pdf);
        QSignalSpy finished(rig.tools, &DiagnosticsTools::reportFinished);
        const auto answering = answerReportForm(QStringLiteral("Bay 12"), true);
        rig.action("Menu_Report")->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(rig.prompter.dialogFilters().last(), QStringLiteral("PDF files (*.pdf)|*.pdf"));
        // The name offered: the site and serial just typed, and the day.
        QCOMPARE(rig.prompter.suggestedNames().last(),
                 QStringLiteral("Bay 12_QMX-7_%1_report.pdf")
                     .arg(QDate::currentDate().toString(Qt::ISODate)));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        QCOMPARE(settings.value(QStringLiteral("report/site")).toString(),
                 QStringLiteral("Bay 12"));
        QCOMPARE(settings.value(QStringLiteral("report/engineer")).toString(),
                 QStringLiteral("Wang Fang"));
        // The report's own reads are in the counters it printed and are counted on.
        QVERIFY(rig.tools->wireLog().counters().functions.at(3).answered >= 1);

        // Remembered for the next one; a cancelled dialog asks for no file.
        const qsizetype dialogs = rig.prompter.dialogFilters().size();
        QString shownSite;
        const auto cancelling = answerReportForm(QString(), false, &shownSite);
        rig.tools->makeReport();
        QTRY_COMPARE_WITH_TIMEOUT(shownSite, QStringLiteral("Bay 12"), 10000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(rig.prompter.dialogFilters().size(), dialogs);

        // A controller that does not answer gets the no-reply message and no file.
        sim::FaultSettings silent;
        silent.silent = true;
        rig.peer.faults().setSettings(silent);
        const QString none = dir.filePath(QStringLiteral("none.pdf"));
        rig.tools->writeReport({}, none);
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished[1][0].toBool(), false);
        QVERIFY(!QFile::exists(none));
        QCOMPARE(rig.prompter.messages().last().title, QStringLiteral("warning"));
    }

    void samplingGoesOnWhileAToolsDialogIsOpen_data() {
        QTest::addColumn<QString>("opens");
        QTest::newRow("report's questions") << QStringLiteral("report form");
        QTest::newRow("report's file") << QStringLiteral("report file");
        QTest::newRow("bus monitor's export") << QStringLiteral("export");
        QTest::newRow("comparison's file") << QStringLiteral("compare file");
    }

    // The dialog is asked for in the middle of a tick's wait, as a click usually comes; while it
    // stays open for several ticks' time the readings keep arriving.
    void samplingGoesOnWhileAToolsDialogIsOpen() {
        QFETCH(QString, opens);
        ToolsRig rig;
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("report.ini")), QSettings::IniFormat);
        rig.tools->setSettings(&settings);
        QVERIFY(rig.tick());
        const char *dialogName = "Held_Dialog";
        std::unique_ptr<QTimer> answering;
        std::function<void()> ask;
        if (opens == QLatin1String("report form")) {
            dialogName = "Report_Form";
            ask = [&rig] { rig.action("Menu_Report")->trigger(); };
        } else if (opens == QLatin1String("report file")) {
            rig.prompter.holdFileDialogs = true;
            answering = answerReportForm(QStringLiteral("Bay 12"), true);
            ask = [&rig] { rig.action("Menu_Report")->trigger(); };
        } else if (opens == QLatin1String("export")) {
            rig.prompter.holdFileDialogs = true;
            BusMonitorWindow *monitor = rig.tools->openBusMonitor();
            ask = [&rig, monitor] { rig.w<QPushButton>(monitor, "BusMonitor_Export")->click(); };
        } else {
            rig.prompter.holdFileDialogs = true;
            ask = [&rig] { rig.action("Menu_Compare_File")->trigger(); };
        }
        // Asked while a request of the tick waits for its reply.
        bool asked = false;
        const auto c =
            connect(&rig.form->sampling(), &SamplingCycle::linkLampChanged, this,
                    [&](LinkLamp lamp, bool green) {
                        if (lamp == LinkLamp::Txd && green && !std::exchange(asked, true))
                            QTimer::singleShot(0, this, ask);
                    });
        // The dialog runs its own event loop: watched from a timer, which closes it after three
        // readings of the tool's own or fifteen seconds.
        struct Watch {
            QWidget *dialog = nullptr;
            std::size_t before = 0;
            QDateTime opened;
            QElapsedTimer open;
            bool stillOpen = false;
            bool done = false;
        } seen;
        const TrendHistory &trend = rig.tools->trendHistory();
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!seen.dialog) {
                if (modal && modal->objectName() == QLatin1String(dialogName)) {
                    seen.dialog = modal;
                    seen.before = trend.samples().size();
                    seen.opened = QDateTime::currentDateTime();
                    seen.open.start();
                }
                return;
            }
            if (trend.samples().size() < seen.before + 3 && seen.open.elapsed() < 15000)
                return;
            watch.stop();
            seen.stillOpen = modal == seen.dialog;
            seen.done = true;
            rig.prompter.holdFileDialogs = false;
            qobject_cast<QDialog *>(seen.dialog)->reject();
        });
        watch.start();
        QTRY_VERIFY_WITH_TIMEOUT(seen.done, 40000);
        disconnect(c);
        QVERIFY(seen.stillOpen);
        QVERIFY2(trend.samples().size() >= seen.before + 3,
                 qPrintable(QString::number(trend.samples().size() - seen.before)));
        QVERIFY(trend.samples().back().time > seen.opened);
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // The monitor's wanted 1260 x 740 (of use from 756 x 444) beside the main window's frame
    // where there is room, cut to it; where there is none, the main window moves to the screen's
    // top or left edge when that makes the room, else the monitor opens whole on the screen over
    // it. A frame of 4, 24, 4, 4 pixels around each window.
    void toolWindowPlacedBesideTheMainWindow_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("mainFrame");
        QTest::addColumn<bool>("mayMove");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<QPoint>("mainAt"); // null: the main window stays
        QTest::addColumn<bool>("beside");   // clear of the main window
        QTest::addRow("room on the right") << QRect(0, 0, 2560, 1400) << QRect(0, 0, 914, 584)
                                           << true << QRect(918, 24, 1260, 740) << QPoint() << true;
        QTest::addRow("room on the left only")
            << QRect(0, 0, 2560, 1400) << QRect(1600, 100, 914, 584) << true
            << QRect(336, 124, 1260, 740) << QPoint() << true;
        QTest::addRow("room below, cut to it")
            << QRect(0, 0, 1280, 1024) << QRect(0, 0, 914, 531) << true << QRect(4, 555, 1260, 465)
            << QPoint() << true;
        QTest::addRow("second screen, room on the right cut to it")
            << QRect(1920, 0, 1920, 1050) << QRect(1920, 0, 914, 584) << true
            << QRect(2838, 24, 998, 740) << QPoint() << true;
        QTest::addRow("1280 x 1024, centred: the main window goes up")
            << QRect(0, 0, 1280, 1024) << QRect(167, 267, 914, 531) << true
            << QRect(16, 555, 1260, 465) << QPoint(167, 0) << true;
        QTest::addRow("1280 x 1024, centred, a dialog: over it")
            << QRect(0, 0, 1280, 1024) << QRect(167, 267, 914, 531) << false
            << QRect(16, 280, 1260, 740) << QPoint() << false;
        QTest::addRow("1024 x 768: whole on the screen, over it")
            << QRect(0, 0, 1024, 768) << QRect(55, 118, 914, 531) << true << QRect(4, 24, 1016, 740)
            << QPoint() << false;
        QTest::addRow("1366 x 768 with a panel")
            << QRect(0, 0, 1366, 740) << QRect(0, 0, 914, 584) << true << QRect(102, 24, 1260, 712)
            << QPoint() << false;
        QTest::addRow("1920 x 1080 at scale 1.5")
            << QRect(0, 0, 1280, 690) << QRect(0, 0, 914, 584) << true << QRect(16, 24, 1260, 662)
            << QPoint() << false;
    }
    void toolWindowPlacedBesideTheMainWindow() {
        QFETCH(QRect, available);
        QFETCH(QRect, mainFrame);
        QFETCH(bool, mayMove);
        QFETCH(QRect, expected);
        QFETCH(QPoint, mainAt);
        QFETCH(bool, beside);
        const QMargins frame(4, 24, 4, 4);
        const ToolPlace placed =
            qmx::toolWindowPlace(mainFrame, available, QSize(1260, 740), QSize(756, 444), frame,
                                 mayMove ? MainWindowMoves::ToMakeRoom : MainWindowMoves::No);
        QCOMPARE(placed.tool, expected);
        QCOMPARE(placed.mainAt.value_or(QPoint()), mainAt);
        QVERIFY(available.contains(placed.tool.marginsAdded(frame)));
        const QRect mainNow = placed.mainAt ? QRect(*placed.mainAt, mainFrame.size()) : mainFrame;
        QVERIFY(available.contains(mainNow));
        QCOMPARE(!mainNow.intersects(placed.tool.marginsAdded(frame)), beside);
    }

    // A monitoring tool opens again where the operator left it; the main window, which opens
    // centred each time, moves to the screen's top or left edge to stand clear of it where that
    // clears it.
    void keptPlaceLeavesTheMainWindowClear_data() {
        QTest::addColumn<QRect>("tool"); // with its frame
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QPoint>("mainAt"); // null: the main window stays
        QTest::addRow("beside it") << QRect(1090, 0, 190, 1024) << true << QPoint();
        QTest::addRow("below it once it goes up")
            << QRect(0, 531, 1280, 493) << true << QPoint(167, 0);
        QTest::addRow("right of it once it goes left")
            << QRect(920, 0, 360, 1024) << true << QPoint(0, 267);
        QTest::addRow("over the whole screen") << QRect(0, 0, 1280, 1024) << false << QPoint();
    }
    void keptPlaceLeavesTheMainWindowClear() {
        QFETCH(QRect, tool);
        QFETCH(bool, clear);
        QFETCH(QPoint, mainAt);
        const MainClearance c =
            mainClearOf(QRect(167, 267, 914, 531), QRect(0, 0, 1280, 1024), tool);
        QCOMPARE(c.clear, clear);
        QCOMPARE(c.mainAt.value_or(QPoint()), mainAt);
    }

    // Nothing in a tool's own window keeps it wider or taller than a 1024 x 768 screen holds
    // with a window manager's frame, in either language, whatever its notes say.
    void toolWindowsShrinkToASmallScreen_data() {
        QTest::addColumn<int>("lang");
        QTest::addRow("Chinese") << 0;
        QTest::addRow("English") << 1;
    }
    void toolWindowsShrinkToASmallScreen() {
        QFETCH(int, lang);
        ToolsRig rig{std::uint8_t(lang)};
        rig.form->sampling().pause();
        QTemporaryDir dir;
        QSettings windows(dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat);
        rig.tools->setWindowSettings(&windows);
        BusMonitorWindow *monitor = rig.tools->openBusMonitor();
        monitor->setPaused(true); // the longest status the monitor says
        monitor->findNext(QStringLiteral("a text that no frame holds, said in full beside it"));
        HistoryWindow history(HistorySource{dir.filePath(QStringLiteral("records.sqlite")), false},
                              rig.prompter, languageOfFlag(std::uint8_t(lang)), rig.form.get());
        const QSize screen(1024 - 10, 768 - 32 - 30); // a frame, a title bar and a panel
        for (const QWidget *w :
             {static_cast<QWidget *>(monitor), static_cast<QWidget *>(rig.tools->openTrends()),
              static_cast<QWidget *>(&history)}) {
            const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
            QVERIFY2(least.width() <= screen.width() && least.height() <= screen.height(),
                     qPrintable(QStringLiteral("%1 %2x%3")
                                    .arg(w->objectName())
                                    .arg(least.width())
                                    .arg(least.height())));
        }
    }

    // On a screen smaller than its wanted size the monitor opens inside the free area; where the
    // operator leaves it, it opens again, also from a new main window.
    void busMonitorFitsTheScreenAndKeepsItsGeometry() {
        QTemporaryDir dir;
        QSettings windows(dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat);
        QRect left;
        {
            ToolsRig rig;
            rig.form->sampling().pause();
            rig.tools->setWindowSettings(&windows);
            rig.form->show();
            BusMonitorWindow *m = rig.tools->openBusMonitor();
            QVERIFY(QTest::qWaitForWindowExposed(m));
            const QRect available = m->screen()->availableGeometry();
            QVERIFY(available.width() < 1260 || available.height() < 740);
            QVERIFY2(available.contains(m->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(m->x())
                                    .arg(m->y())
                                    .arg(m->width())
                                    .arg(m->height())));
            // As narrow as its contents allow, lower than it opened.
            left = QRect(available.topLeft() + QPoint(5, 30),
                         QSize(m->minimumSizeHint().width(), 380));
            m->setGeometry(left);
            QCOMPARE(m->geometry(), left);
            m->close();
        }
        ToolsRig again;
        again.form->sampling().pause();
        again.tools->setWindowSettings(&windows);
        BusMonitorWindow *m = again.tools->openBusMonitor();
        QVERIFY(QTest::qWaitForWindowExposed(m));
        QCOMPARE(m->geometry(), left);
    }

    // Each tool's own window is heard as a frame named by its title, not as a filler; Escape
    // closes it as it closes a dialog. The monitor's list of functions is named by what it
    // chooses, not by the entry it shows.
    void toolWindowsAreFramesThatEscapeCloses() {
        ToolsRig rig;
        rig.form->sampling().pause();
        QTemporaryDir dir;
        QSettings windows(dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat);
        rig.tools->setWindowSettings(&windows);
        rig.form->show();
        BusMonitorWindow *monitor = rig.tools->openBusMonitor();
        HistoryWindow history(HistorySource{dir.filePath(QStringLiteral("records.sqlite")), false},
                              rig.prompter, Language::English, rig.form.get());
        history.show();
        const QList<QWidget *> tools{monitor, rig.tools->openTrends(), &history};
        for (QWidget *w : tools) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Window);
            QVERIFY(!w->windowTitle().isEmpty());
            QCOMPARE(a->text(QAccessible::Name), w->windowTitle());
            w->raise();
            w->activateWindow();
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus && w->isAncestorOf(focus) ? focus : w, Qt::Key_Escape);
            QTRY_VERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        }
        QVERIFY(rig.form->isVisible());
        auto *filter = rig.w<QComboBox>(monitor, "BusMonitor_Filter");
        QCOMPARE(QAccessible::queryAccessibleInterface(filter)->text(QAccessible::Name),
                 QStringLiteral("Function"));
        QCOMPARE(QAccessible::queryAccessibleInterface(filter)->text(QAccessible::Value),
                 QStringLiteral("all"));
    }

    // The keyboard leaves the frames table as it leaves any other control.
    void tabLeavesTheFramesTable_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
        QTest::addRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
        QTest::addRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
        QTest::addRow("Ctrl+Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier);
    }
    void tabLeavesTheFramesTable() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ToolsRig rig;
        QTemporaryDir dir;
        QSettings windows(dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat);
        rig.tools->setWindowSettings(&windows);
        QVERIFY(rig.tick());
        BusMonitorWindow *m = rig.tools->openBusMonitor();
        QApplication::setActiveWindow(m);
        QVERIFY(QTest::qWaitForWindowActive(m));
        auto *frames = rig.w<QTableView>(m, "BusMonitor_Frames");
        frames->setFocus();
        QTRY_VERIFY(frames->hasFocus());
        QTest::keyClick(frames, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(!frames->hasFocus());
        QVERIFY(m->isAncestorOf(QApplication::focusWidget()));
    }

    // A silent controller is said before anything is asked: no questions, no file dialog.
    void reportReadsTheControllerBeforeAsking() {
        ToolsRig rig;
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("report.ini")), QSettings::IniFormat);
        rig.tools->setSettings(&settings);
        sim::FaultSettings silent;
        silent.silent = true;
        rig.peer.faults().setSettings(silent);
        QString shownSite;
        const auto answering = answerReportForm(QStringLiteral("Bay 12"), true, &shownSite);
        QSignalSpy finished(rig.tools, &DiagnosticsTools::reportFinished);
        rig.action("Menu_Report")->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished[0][0].toBool(), false);
        QVERIFY(shownSite.isNull());
        QVERIFY(rig.prompter.dialogFilters().isEmpty());
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages()[0].title, QStringLiteral("warning"));
        QVERIFY(!shownProgress(rig.form.get()));
    }

    // The read and the drawing show a progress note; the end is a note naming the saved file,
    // after which no progress shows.
    void reportShowsProgressAndNamesTheSavedFile() {
        ToolsRig rig;
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("report.ini")), QSettings::IniFormat);
        rig.tools->setSettings(&settings);
        const QString pdf = dir.filePath(QStringLiteral("site 12.pdf"));
        rig.prompter.answerFile(pdf);
        const auto answering = answerReportForm(QStringLiteral("Bay 12"), true);
        QSignalSpy finished(rig.tools, &DiagnosticsTools::reportFinished);
        rig.action("Menu_Report")->trigger();
        QTRY_VERIFY(shownProgress(rig.form.get()));
        QCOMPARE(shownProgress(rig.form.get())->labelText(),
                 QStringLiteral("Reading the controller…"));
        QVERIFY(rig.prompter.messages().isEmpty());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished[0][0].toBool(), true);
        QTRY_VERIFY(!rig.prompter.messages().isEmpty());
        const TestPrompter::Message note = rig.prompter.messages().last();
        QCOMPARE(note.icon, PromptIcon::Information);
        QCOMPARE(note.title, QStringLiteral("QMX920 commissioning report"));
        QVERIFY2(note.text.contains(QDir::toNativeSeparators(pdf)), qPrintable(note.text));
        QVERIFY(!shownProgress(rig.form.get()));
        QVERIFY(QFile::exists(pdf));
    }
};

QTEST_MAIN(DiagnosticsWindowsTest)
#include "test_diagnostics_windows.moc"
