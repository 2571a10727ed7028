#include "screenshot_driver.h"

#include "bus_monitor_window.h"
#include "controller_tools.h"
#include "diagnostics_tools.h"
#include "item_write.h"
#include "main_window.h"
#include "parameter_page.h"
#include "report_texts.h"
#include "sampling_cycle.h"
#include "start_procedure.h"
#include "station_tile.h"
#include "station_window.h"
#include "trends_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <utility>

namespace qmx {

namespace {
// Time for the first paints (and the window manager's frame) before the screen is grabbed.
constexpr int SettleMs = 700;
// The test page is taken with live readings and lamps: after this many complete sampling ticks,
// or after the fallback time when nothing answers.
constexpr int TicksBeforeShot = 2;
constexpr int TicksFallbackMs = 10000;
constexpr int AfterTickSettleMs = 200;
// The trends are taken once this many ticks have drawn their curves.
constexpr int TicksBeforeTrends = 12;
} // namespace

ScreenshotDriver::ScreenshotDriver(StartProcedure &module, QObject *parent)
    : QObject(parent), m_module(module) {}

void ScreenshotDriver::start() {
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, [this] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            m_stdin->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n')
                next();
    });
    connect(&m_module, &StartProcedure::mainWindowShown, this,
            &ScreenshotDriver::announceAfterTicks);
    announce("start", SettleMs);
}

void ScreenshotDriver::announceAfterTicks(MainWindow *form) {
    // A test page without a single reading says so: the script fails when a controller was
    // meant to answer.
    auto once = [this] {
        if (!std::exchange(m_testAnnounced, true))
            announce(m_readingSeen ? "test" : "test-silent", AfterTickSettleMs);
    };
    connect(&form->sampling(), &SamplingCycle::sourceRead, this, [this] { m_readingSeen = true; });
    connect(&form->sampling(), &SamplingCycle::tickFinished, this, [this, once] {
        if (++m_ticks == TicksBeforeShot)
            once();
    });
    QTimer::singleShot(TicksFallbackMs, this, once);
}

namespace {

// The state and a place on the screen, as ImageMagick's WxH+X+Y.
void printState(const char *state, const QRect &r) {
    std::printf("%s %dx%d+%d+%d\n", state, r.width(), r.height(), r.x(), r.y());
    std::fflush(stdout);
}

} // namespace

void ScreenshotDriver::announce(const char *state, int settleMs, QWidget *window) {
    // The state and the window's place on the screen, as ImageMagick's WxH+X+Y.
    QTimer::singleShot(settleMs, this, [this, state, window] {
        QWidget *w = window                  ? window
                     : m_module.mainWindow() ? static_cast<QWidget *>(m_module.mainWindow())
                                             : m_module.startWindow();
        printState(state, w ? w->frameGeometry() : QRect());
    });
}

void ScreenshotDriver::next() {
    switch (m_step++) {
    case 0:
        if (auto *start = m_module.startWindow())
            start->control<QPushButton>(QStringLiteral("Command1"))->click();
        break;
    case 1:
        if (auto *form = m_module.mainWindow()) {
            form->showParamPage();
            announce("param", SettleMs);
        }
        break;
    case 2:
        if (auto *form = m_module.mainWindow())
            showComparison(form);
        break;
    case 3:
        if (auto *form = m_module.mainWindow())
            writeUntilTheReadBack(form);
        break;
    case 4:
        // The message of the read-back goes; its red note stays on the page.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
        if (auto *form = m_module.mainWindow())
            announce("writenote", SettleMs, form);
        break;
    case 5:
        // Then the tools of the records.
        if (auto *form = m_module.mainWindow())
            showBusMonitor(form);
        break;
    case 6:
        if (auto *form = m_module.mainWindow())
            showTrends(form);
        break;
    case 7:
        // The log runs on with the trends closed, as the status bar says.
        if (auto *form = m_module.mainWindow()) {
            form->findChild<DiagnosticsTools *>()->openTrends()->close();
            announce("csvnote", SettleMs, form);
        }
        break;
    case 8:
        if (auto *form = m_module.mainWindow()) {
            form->findChild<DiagnosticsTools *>()->csvLog().stop();
            showPortTip(form);
        }
        break;
    case 9:
        QToolTip::hideText();
        if (auto *form = m_module.mainWindow())
            writeReport(form);
        break;
    case 10:
        if (auto *form = m_module.mainWindow())
            showStation(form);
        break;
    case 11:
        if (auto *form = m_module.mainWindow())
            runStation(form);
        break;
    case 12:
        if (auto *form = m_module.mainWindow())
            endStation(form);
        break;
    default:
        QCoreApplication::exit(0);
        break;
    }
}

void ScreenshotDriver::showPortTip(MainWindow *form) {
    // The status bar's address panel tells where the port goes (the port map's converter, when
    // the script maps it); the shot takes the window and the tip below it.
    auto *panel = form->control<QWidget>(QStringLiteral("Hint_Label(5)"));
    const QPoint at = panel->mapToGlobal(panel->rect().center());
    QToolTip::showText(at, panel->toolTip(), panel, {}, 60000);
    QTimer::singleShot(SettleMs, this, [form] {
        QRect r = form->frameGeometry();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::ToolTip)
                r = r.united(w->frameGeometry());
        printState("porttip", r);
    });
}

void ScreenshotDriver::showComparison(MainWindow *form) {
    // A page that differs from the controller in a few places, as after an operator's edits.
    ParameterPage &page = form->parameterPage();
    page.setPosition(ScrollParam::OverVolt, 300);
    page.setPosition(ScrollParam::Abnormal1, 10);
    form->views().corrections.boxes[4]->setText(QStringLiteral("225"));
    form->tools().compareWithPage();
    announceWhenShown("compare", [form]() -> QWidget * { return form->tools().lastComparison(); });
}

void ScreenshotDriver::writeUntilTheReadBack(MainWindow *form) {
    if (auto *shown = form->tools().lastComparison())
        shown->close();
    // OK in the confirmation, then the message the read-back gives.
    auto *confirm = new QTimer(this);
    confirm->setInterval(20);
    connect(confirm, &QTimer::timeout, this, [confirm] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        confirm->deleteLater();
        confirm->stop();
        box->button(QMessageBox::Ok)->click();
    });
    confirm->start();
    QTimer::singleShot(0, form->control<QPushButton>(QStringLiteral("Write_Command")),
                       &QPushButton::click);
    announceWhenShown("mismatch", [confirm = QPointer<QTimer>(confirm)]() -> QWidget * {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        return confirm || !box || !box->isVisible() ? nullptr : box;
    });
}

void ScreenshotDriver::announceWhenShown(const char *state, std::function<QWidget *()> shown) {
    auto *poll = new QTimer(this);
    poll->setInterval(50);
    connect(poll, &QTimer::timeout, this, [this, poll, state, shown] {
        QWidget *w = shown();
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(SettleMs, this, [state, target = QPointer<QWidget>(w)] {
            const QRect r = target ? target->frameGeometry() : QRect();
            std::printf("%s %dx%d+%d+%d\n", state, r.width(), r.height(), r.x(), r.y());
            std::fflush(stdout);
        });
    });
    poll->start();
}

void ScreenshotDriver::showBusMonitor(MainWindow *form) {
    // Back to sampling, so that frames come in while the monitor is open; the detail pane shows
    // the last status reply.
    form->showTestPage();
    BusMonitorWindow *monitor = form->findChild<DiagnosticsTools *>()->openBusMonitor();
    QTimer::singleShot(2500, this, [this, form, monitor] {
        auto *view = monitor->findChild<QTableView *>(QStringLiteral("BusMonitor_Frames"));
        monitor->setPaused(true);
        const QString status = text(ReportText::FieldStatus, form->language()) + u' ';
        for (int r = view->model()->rowCount() - 1; r >= 0; --r)
            if (view->model()
                    ->index(r, WireTableModel::Meaning)
                    .data()
                    .toString()
                    .startsWith(status)) {
                view->selectRow(r);
                view->scrollTo(view->model()->index(r, 0));
                break;
            }
        announce("busmonitor", SettleMs, monitor);
    });
}

void ScreenshotDriver::showTrends(MainWindow *form) {
    form->findChild<DiagnosticsTools *>()->openBusMonitor()->close();
    TrendsWindow *trends = form->findChild<DiagnosticsTools *>()->openTrends();
    trends->startLog(qEnvironmentVariable("QMX_SHOT_REPORT") + QStringLiteral(".csv"));
    auto ticks = std::make_shared<int>(0);
    auto announced = std::make_shared<bool>(false);
    connect(&form->sampling(), &SamplingCycle::tickFinished, this,
            [this, trends, ticks, announced] {
                if (++*ticks == TicksBeforeTrends && !std::exchange(*announced, true))
                    announce("trends", AfterTickSettleMs, trends);
            });
}

void ScreenshotDriver::writeReport(MainWindow *form) {
    // The report of the documentation, written where the script asks, with a made-up site.
    const QString path = qEnvironmentVariable("QMX_SHOT_REPORT");
    auto *tools = form->findChild<DiagnosticsTools *>();
    tools->openTrends()->close();
    connect(tools, &DiagnosticsTools::reportFinished, this,
            [this](bool) { announce("report", 0); });
    // One value away from its factory default, as after a real commissioning, to show the mark.
    form->link().runExclusive(QStringLiteral("shot"), [form] {
        writeItem(form->link(), info(ScrollParam::OverVolt).item, 253, [] { return false; });
    });
    tools->writeReport({QStringLiteral("Substation 3, feeder bay 12"),
                        QStringLiteral("QMX920-240117"), QStringLiteral("Li Wei")},
                       path);
}

namespace {
constexpr int StationUnits = 4;

StationWindow *station(MainWindow *form) {
    auto *tool = form->findChild<StationTool *>();
    return tool ? tool->window() : nullptr;
}

bool allTiles(StationWindow *w, const std::function<bool(const StationTile *)> &is) {
    return w && std::all_of(w->tiles().begin(), w->tiles().end(), is);
}
} // namespace

void ScreenshotDriver::showStation(MainWindow *form) {
    // The report's note goes: the station is taken alone in front.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            box->done(0);
    StationWindow *w = form->findChild<StationTool *>()->open();
    w->loadPlan(qEnvironmentVariable("QMX_SHOT_PLAN"));
    for (int com = 1; com <= StationUnits; ++com) {
        w->tickPort(com, true);
        if (StationTile *t = w->tile(com))
            t->serialBox()->setText(QStringLiteral("QMX920-2401%1").arg(20 + com));
    }
    announce("station", SettleMs, w);
}

void ScreenshotDriver::runStation(MainWindow *form) {
    StationWindow *w = station(form);
    if (!w || !w->start())
        return announce("station-running", 0, w);
    // Every unit at its question; then the one on COM2 answered, which goes on to its end.
    auto answered = std::make_shared<bool>(false);
    announceWhenShown("station-running", [w, answered]() -> QWidget * {
        if (!*answered) {
            if (allTiles(w, [](const StationTile *t) { return t->asking(); })) {
                *answered = true;
                w->tile(2)
                    ->findChild<QPushButton *>(QStringLiteral("Station_Yes_Command"))
                    ->click();
            }
            return nullptr;
        }
        return w->tile(2)->verdict() ? w : nullptr;
    });
}

void ScreenshotDriver::endStation(MainWindow *form) {
    StationWindow *w = station(form);
    if (!w)
        return announce("station-end", 0);
    for (StationTile *t : w->tiles())
        if (t->asking())
            t->findChild<QPushButton *>(QStringLiteral("Station_Yes_Command"))->click();
    announceWhenShown("station-end", [w]() -> QWidget * {
        return w->running() || w->summary().isEmpty() ? nullptr : w;
    });
}

} // namespace qmx
