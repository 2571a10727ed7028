// Responsiveness benchmark: a 10 ms timer on the window's thread records how late each of its
// ticks comes while the tool goes through an operator's work against the simulated controller in
// memory: start-up, a login with an Argon2id check, sampling, a verified write, a comparison,
// the bus monitor over 10,000 frames, the trends over ten minutes, a commissioning report and
// the test station running a plan on eight units at once.
// A late tick is a stall of the window: nothing is drawn and no key is taken meanwhile. Prints
// a Markdown table of the longest stall in each phase.

#include "bus_monitor_window.h"
#include "controller_model.h"
#include "controller_tools.h"
#include "csv_log.h"
#include "diagnostics_tools.h"
#include "logging_prompter.h"
#include "main_window.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "memory_unit.h"
#include "parameter_write.h"
#include "password.h"
#include "sampling_cycle.h"
#include "start_window.h"
#include "station_tile.h"
#include "station_window.h"
#include "trend_history.h"
#include "trends_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each tick's lateness is measured against this interval. For example, a tick that comes 25 ms
// after the last one is 15 ms late.
constexpr int ProbeMs = 10;

// The probe: each tick notes how much later than its interval it came, against the phase named.
class Probe : public QObject {
public:
    // worstMs is the largest lateness charged to the phase, and ticks counts the ticks charged to
    // it. A phase whose ticks all came on time shows 0.
    struct Phase {
        QString name;
        double worstMs = 0;
        int ticks = 0;
    };

    // PreciseTimer keeps Qt from coarsening the 10 ms interval. The clock and m_last are set
    // before the timer starts, so the first tick is measured from construction.
    Probe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(ProbeMs);
        connect(&m_timer, &QTimer::timeout, this, &Probe::tick);
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }

    // The direct tick charges the time since the last tick to the phase that is ending, and
    // restarts the measurement from now. Without it, a stall before begin() would count against
    // the new phase.
    void begin(const QString &name) {
        tick(); // what came before is not this phase's
        m_phases.push_back({name});
    }
    const std::vector<Phase> &phases() const { return m_phases; }

private:
    // Traced: a 23.4 ms gap gives 13.4 ms late. A tick that comes early gives a negative value,
    // which never raises worstMs above its starting 0. Ticks before the first phase only move
    // m_last.
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const double late = double(now - m_last) / 1e6 - ProbeMs;
        m_last = now;
        if (m_phases.empty())
            return;
        m_phases.back().worstMs = std::max(m_phases.back().worstMs, late);
        ++m_phases.back().ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    // This is the clock's nanosecond reading at the previous tick, whether the timer fired it or
    // begin() called it.
    qint64 m_last = 0;
    std::vector<Phase> m_phases;
};

// Runs the event loop until done() says so or timeoutMs pass; false on the timeout.
bool runUntil(const std::function<bool()> &done, int timeoutMs) {
    // A nested event loop keeps the windows, their work and the probe's timer running while the
    // bench waits. done() is checked only on each 5 ms poll, so the loop can end up to about 5 ms
    // after the condition becomes true.
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start();
    loop.exec();
    // done() is checked again here, so a timeout still returns true if the work finished on the
    // last poll.
    return done();
}

// The condition becomes true at ms, so the extra 1000 ms timeout is only a backstop.
void settle(int ms) {
    QElapsedTimer t;
    t.start();
    runUntil([&t, ms] { return t.elapsed() >= ms; }, ms + 1000);
}

// Ten minutes of readings, one every two seconds, ending now.
void fillTrend(qmx::TrendHistory &history) {
    // i runs from 300 to 0, which gives 301 rows two seconds apart, oldest first, covering 600 s
    // up to now. Each channel is 215 + (i + 7v) % 11, so every value is from 215 to 225. For
    // example, i = 0 and v = 1 gives 222.
    const QDateTime end = QDateTime::currentDateTime();
    for (int i = 300; i >= 0; --i) {
        qmx::ReadingRow row;
        row.time = end.addMSecs(-qint64(i) * 2000);
        for (std::size_t v = 0; v < row.volts.size(); ++v)
            row.volts[v] = quint16(215 + (i + int(v) * 7) % 11);
        history.add(row);
    }
}

} // namespace

// Each phase is started by probe.begin before its work, so the setup inside the phase (making
// windows, filling logs) is timed along with the work.
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // The probe is made before anything else, so it ticks through every phase. Its ticks before
    // the first begin are not charged to any phase.
    Probe probe;
    bool ok = true;
    // A phase that does not finish marks the run as failed but lets the rest go on. The table is
    // still printed, and main returns 1.
    const auto check = [&ok](bool done, const char *what) {
        if (!done) {
            std::fprintf(stderr, "did not finish: %s\n", what);
            ok = false;
        }
    };

    // The port offers only port 1. The peer answers on it from the controller model in memory.
    qmx::MemoryPort port;
    qmx::sim::ControllerModel model;
    qmx::sim::MemoryPeer peer{model};
    port.setAvailable({1});
    peer.attach(port);
    LoggingPrompter prompter(qmx::PromptAnswer::Ok);

    // The administrator's record is made beforehand; the check at Continue is measured.
    const std::optional<qmx::PasswordRecord> record =
        qmx::makePasswordRecord(QStringLiteral("KWIRB"));
    probe.begin(QStringLiteral("Login: Continue with the password checked (Argon2id)"));
    {
        // The window is inside the block, so it is destroyed before the main window is made.
        qmx::StartWindow start(record);
        start.show();
        settle(200);
        bool continued = false;
        // The flag is connected before the click is queued, so a quick `continued` signal cannot
        // be missed.
        QObject::connect(&start, &qmx::StartWindow::continued, [&continued] { continued = true; });
        start.findChild<QLineEdit *>(QStringLiteral("txtPassword"))
            ->setText(QStringLiteral("KWIRB"));
        // The click is queued with a zero delay, so it runs inside runUntil's loop, where the
        // probe can see any stall it causes.
        QTimer::singleShot(0, start.findChild<QPushButton *>(QStringLiteral("Command1")),
                           &QPushButton::click);
        check(runUntil([&continued] { return continued; }, 30000), "login");
    }

    probe.begin(QStringLiteral("Start-up: the main window made, the port opened, shown"));
    qmx::MainWindow form(1, true, port, prompter);
    form.startUp();
    form.show();
    settle(300);

    probe.begin(QStringLiteral("Sampling: five ticks"));
    {
        int ticks = 0;
        // Each connection is removed at the end of its block, because its lambda holds a reference
        // to a local that goes away there.
        const auto c = QObject::connect(&form.sampling(), &qmx::SamplingCycle::tickFinished,
                                        [&ticks] { ++ticks; });
        check(runUntil([&ticks] { return ticks >= 5; }, 20000), "sampling");
        QObject::disconnect(c);
    }

    probe.begin(QStringLiteral("Verified write of the parameter page"));
    {
        // The parameter page is shown so that Write_Command is on screen. Afterwards the test page
        // is shown again for the phases that follow.
        form.showParamPage();
        bool finished = false;
        auto *write = form.findChild<qmx::ParameterWrite *>();
        const auto c = QObject::connect(write, &qmx::ParameterWrite::finished,
                                        [&finished] { finished = true; });
        QTimer::singleShot(0, form.findChild<QPushButton *>(QStringLiteral("Write_Command")),
                           &QPushButton::click);
        check(runUntil([&finished] { return finished; }, 30000), "write");
        QObject::disconnect(c);
        form.showTestPage();
    }

    probe.begin(QStringLiteral("Comparison of the page with the controller"));
    {
        // The comparison is done when a visible Compare_Form child appears. The settle after it
        // gives the form time to draw.
        QTimer::singleShot(0, &form.tools(), &qmx::ControllerTools::compareWithPage);
        check(runUntil(
                  [&form] {
                      const QWidget *w = form.findChild<QWidget *>(QStringLiteral("Compare_Form"));
                      return w && w->isVisible();
                  },
                  20000),
              "comparison");
        settle(300);
    }

    // The diagnostics tools object is looked up once and used for the bus monitor, report and
    // later phases.
    auto *tools = form.findChild<qmx::DiagnosticsTools *>();
    probe.begin(QStringLiteral("Bus monitor opened over 10,000 frames, then scrolled"));
    {
        // 10,000 events, one per millisecond, alternately sent and received, all with the same
        // bytes.
        const QByteArray request = QByteArray::fromHex("010A0000000000000000");
        for (int i = 0; i < 10000; ++i) {
            qmx::WireEvent e;
            e.atMs = i;
            e.sent = i % 2 == 0;
            e.bytes = request;
            e.request = request;
            tools->wireLog().record(e);
        }
        QTimer::singleShot(0, tools, &qmx::DiagnosticsTools::openBusMonitor);
        settle(1500);
    }

    probe.begin(QStringLiteral("Bus monitor: 10,000 status frames searched for a text none "
                               "holds, then for the next error"));
    {
        // Even-numbered events are requests and odd-numbered events are replies, each marked
        // Taken. The search text in the phase name matches no frame, so the whole log is searched.
        const QByteArray request = QByteArray::fromHex("010C0000DBC1");
        const QByteArray reply = QByteArray::fromHex("010C0008030001010001000C90EC");
        for (int i = 0; i < 10000; ++i)
            tools->wireLog().record(i % 2 == 0 ? qmx::WireEvent{i, true, request}
                                               : qmx::WireEvent{i, false, reply, qmx::RxFate::Taken,
                                                                request, i - 1, i});
        // The monitor is opened directly this time, because its pointer is needed for the queued
        // searches.
        qmx::BusMonitorWindow *monitor = tools->openBusMonitor();
        settle(300);
        QTimer::singleShot(0, monitor, [monitor] { monitor->findNext(QStringLiteral("7F 7F")); });
        settle(300);
        QTimer::singleShot(0, monitor, &qmx::BusMonitorWindow::findNextError);
        settle(300);
        monitor->close();
    }

    probe.begin(QStringLiteral("Trends over ten minutes, opened and redrawn each tick"));
    {
        // The history, the log and the window are local to the block, so the trends window closes
        // at the block's end. Five refreshes, 100 ms apart, each redraw the full ten minutes.
        qmx::TrendHistory history;
        fillTrend(history);
        qmx::CsvLog csv;
        qmx::TrendsWindow trends(history, csv, form.parameterPage(), form.writeContext(), prompter,
                                 qmx::Language::English, &form);
        trends.show();
        settle(300);
        for (int i = 0; i < 5; ++i) {
            trends.refresh();
            settle(100);
        }
    }

    probe.begin(QStringLiteral("Commissioning report: read, drawn, saved"));
    {
        // The temporary folder, and the PDF in it, are removed when the block ends. Only the time
        // taken to make the report is kept.
        QTemporaryDir dir;
        bool finished = false;
        const auto c = QObject::connect(tools, &qmx::DiagnosticsTools::reportFinished,
                                        [&finished] { finished = true; });
        tools->writeReport(
            {QStringLiteral("Bench"), QStringLiteral("QMX-1"), QStringLiteral("Bench")},
            dir.filePath(QStringLiteral("report.pdf")));
        check(runUntil([&finished] { return finished; }, 60000), "report");
        QObject::disconnect(c);
    }
    probe.begin(QStringLiteral("Test station: a plan on eight units at once, each unit's prompt "
                               "answered in its tile"));
    // COM1 to COM8 lead to a device that is there, by links in the script's own data folder (the
    // operator's stay untouched); their units answer from memory.
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        check(false, "test station: no XDG_DATA_HOME of the bench's own");
    } else {
        QTemporaryDir dir;
        const QString ports =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/qmx920/ports");
        QDir().mkpath(ports);
        for (int com = 1; com <= 8; ++com) {
            // Any old link is removed first, because QFile::link fails when the link name already
            // exists.
            QFile::remove(ports + QStringLiteral("/COM%1").arg(com));
            QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/COM%1").arg(com));
        }
        // The plan has four steps: a version check, six voltage limits at 207 to 253, an operator
        // prompt, and one more measurement. The prompt is where all eight units stop.
        QFile plan(dir.filePath(QStringLiteral("eol.yaml")));
        plan.open(QIODevice::WriteOnly);
        plan.write("name: Bench\nversion: 1\nsteps:\n"
                   "  - {name: Version, check: {version: \"1.2\", mode: automatic}}\n"
                   "  - name: Sources\n"
                   "    measure: {samples: 3, limits: {ua1: [207, 253], ub1: [207, 253], "
                   "uc1: [207, 253], ua2: [207, 253], ub2: [207, 253], uc2: [207, 253]}}\n"
                   "  - {name: Lamp, prompt: \"Lit?\"}\n"
                   "  - {name: Again, measure: {samples: 2, limits: {ua1: [207, 253]}}}\n");
        plan.close();
        // Both settings files are in the temporary folder, so the operator's own window and
        // station settings are untouched.
        QSettings windows(dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat);
        QSettings settings(dir.filePath(QStringLiteral("station.ini")), QSettings::IniFormat);
        auto *tool = form.findChild<qmx::StationTool *>();
        tool->setSettings(&windows, &settings);
        // Every COM number opens a unit that answers from memory. The /dev/null links only let
        // each port be found.
        tool->setPortOpener([](int) { return qmx::sim::memoryUnitPort(); });
        qmx::StationWindow *station = tool->open();
        check(station->loadPlan(plan.fileName()), "station plan");
        for (int com = 1; com <= 8; ++com) {
            station->tickPort(com, true);
            if (qmx::StationTile *t = station->tile(com))
                t->serialBox()->setText(QStringLiteral("SN-BENCH-%1").arg(com));
        }
        bool ended = false;
        // batchEnded is connected before start is queued, so the end of the batch is caught.
        const auto c =
            QObject::connect(station, &qmx::StationWindow::batchEnded, [&ended] { ended = true; });
        QTimer::singleShot(0, station, &qmx::StationWindow::start);
        const auto tiles = [station] { return station->tiles(); };
        // The wait is over when all eight tiles exist and each one is asking the prompt step's
        // question.
        check(runUntil(
                  [&] {
                      const auto all = tiles();
                      return all.size() == 8 &&
                             std::all_of(all.begin(), all.end(),
                                         [](const qmx::StationTile *t) { return t->asking(); });
                  },
                  60000),
              "station prompts");
        // Each Yes click is queued, so all eight answers are given inside the loop that waits for
        // the batch to end.
        for (qmx::StationTile *t : tiles())
            if (auto *yes = t->findChild<QPushButton *>(QStringLiteral("Station_Yes_Command")))
                QTimer::singleShot(0, yes, &QPushButton::click);
        check(runUntil([&ended] { return ended; }, 60000), "station");
        QObject::disconnect(c);
        station->close();
    }
    // This phase takes the last real phase's final gap off it, and is then left out of the table.
    probe.begin(QStringLiteral("(end)"));

    QTextStream out(stdout);
    out << "| Phase | Probe ticks | Longest stall | Target < 50 ms |\n|---|---|---|---|\n";
    double worst = 0;
    for (const Probe::Phase &p : probe.phases()) {
        if (p.name == QLatin1String("(end)"))
            continue;
        // The overall row shows the largest stall of any phase against the same 50 ms target.
        worst = std::max(worst, p.worstMs);
        out << QString("| %1 | %2 | %3 ms | %4 |\n")
                   .arg(p.name)
                   .arg(p.ticks)
                   .arg(p.worstMs, 0, 'f', 1)
                   .arg(p.worstMs < 50 ? QStringLiteral("met") : QStringLiteral("**not met**"));
    }
    out << QString("| **Longest stall of all** | | **%1 ms** | %2 |\n")
               .arg(worst, 0, 'f', 1)
               .arg(worst < 50 ? QStringLiteral("met") : QStringLiteral("**not met**"));
    // The exit status reflects only whether every phase finished; a missed stall target still
    // returns 0.
    return ok ? 0 : 1;
}
