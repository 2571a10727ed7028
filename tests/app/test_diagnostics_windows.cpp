// The tools menu's diagnostics on the real main window, sampling the simulated controller: the
// bus monitor follows the wire only while open and pauses, filters, clears and exports; the
// trends draw the readings with the page's limits and run the CSV log; the report asks, reads
// and writes its PDF.

#include "bus_monitor_window.h"
#include "controller_model.h"
#include "diagnostics_tools.h"
#include "main_window.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "sampling_cycle.h"
#include "test_prompter.h"
#include "trends_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace qmx;

namespace {

struct ToolsRig {
    MemoryPort port;
    sim::ControllerModel model;
    sim::MemoryPeer peer{model};
    TestPrompter prompter;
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

int framesOf(const WireLog &log, int function) {
    int n = 0;
    for (qsizetype i = log.frames().firstIndex(); i <= log.frames().lastIndex(); ++i) {
        const WireEvent &e = log.frames().at(i);
        const QByteArray &request = e.sent ? e.bytes : e.request;
        n += request.size() > 1 && int(std::uint8_t(request[1])) == function;
    }
    return n;
}

} // namespace

class DiagnosticsWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void entriesFollowTheOthersAfterASeparator() {
        ToolsRig rig;
        const QList<QAction *> actions = rig.form->toolsMenu()->actions();
        QVERIFY(actions.size() >= 4);
        const qsizetype n = actions.size();
        QVERIFY(actions[n - 4]->isSeparator());
        QCOMPARE(actions[n - 3]->objectName(), QStringLiteral("Menu_Bus_Monitor"));
        QCOMPARE(actions[n - 3]->text(), QStringLiteral("Bus monitor"));
        QCOMPARE(actions[n - 2]->objectName(), QStringLiteral("Menu_Trends"));
        QCOMPARE(actions[n - 2]->text(), QStringLiteral("Trends"));
        QCOMPARE(actions[n - 1]->objectName(), QStringLiteral("Menu_Report"));
        QCOMPARE(actions[n - 1]->text(), QStringLiteral("Commissioning report…"));
        ToolsRig chinese(0);
        QCOMPARE(chinese.action("Menu_Bus_Monitor")->text(), QStringLiteral("总线监视"));
        QCOMPARE(chinese.action("Menu_Trends")->text(), QStringLiteral("趋势"));
        QCOMPARE(chinese.action("Menu_Report")->text(), QStringLiteral("调试报告"));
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
        QCOMPARE(view->model()->rowCount(), int(log.frames().count()));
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

    void busMonitorExports() {
        ToolsRig rig;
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
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), view->model()->rowCount() + 1);
        QVERIFY(lines[0].startsWith("time_ms,direction,function,bytes,meaning"));

        const QString txt = dir.filePath(QStringLiteral("wire.txt"));
        QVERIFY(window->exportTo(txt));
        QFile t(txt);
        QVERIFY(t.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(t.readAll());
        QVERIFY(text.contains(QStringLiteral("10 read 1# voltages\t")));
        QVERIFY(text.contains(QStringLiteral("Time (ms)\tDir.\tFunction")));

        // A folder is not overwritten, and the operator is told why.
        QVERIFY(rig.prompter.messages().isEmpty());
        QVERIFY(!window->exportTo(dir.path()));
        QCOMPARE(rig.prompter.messages().size(), 1);
        QVERIFY(rig.prompter.messages()[0].text.contains(
            QStringLiteral("it is a folder, not a regular file")));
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

    void reportAsksReadsAndWrites() {
        ToolsRig rig;
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("report.ini")), QSettings::IniFormat);
        rig.tools->setSettings(&settings);
        rig.model.setItem(9, 253);
        const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        rig.prompter.answerFile(pdf);
        QSignalSpy finished(rig.tools, &DiagnosticsTools::reportFinished);
        const auto answer = [](const QString &site, bool ok) {
            QTimer::singleShot(0, [site, ok] {
                QWidget *dialog = QApplication::activeModalWidget();
                QVERIFY(dialog);
                QCOMPARE(dialog->objectName(), QStringLiteral("Report_Form"));
                if (!site.isNull()) {
                    dialog->findChild<QLineEdit *>(QStringLiteral("Report_Site"))->setText(site);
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
        };
        answer(QStringLiteral("Bay 12"), true);
        rig.action("Menu_Report")->trigger();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished[0][0].toBool(), true);
        QCOMPARE(rig.prompter.dialogFilters().last(), QStringLiteral("PDF files (*.pdf)|*.pdf"));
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
        QTimer::singleShot(0, [&shownSite] {
            shownSite = QApplication::activeModalWidget()
                            ->findChild<QLineEdit *>(QStringLiteral("Report_Site"))
                            ->text();
        });
        answer(QString(), false);
        rig.tools->makeReport();
        QCOMPARE(shownSite, QStringLiteral("Bay 12"));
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
};

QTEST_MAIN(DiagnosticsWindowsTest)
#include "test_diagnostics_windows.moc"
