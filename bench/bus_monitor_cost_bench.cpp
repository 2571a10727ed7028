// Bus monitor cost benchmark: the main window against qmx920-sim, sampling without pause, with
// the bus monitor closed, then open and following for a long stretch, then closed again. Every
// interval it notes the CPU the program used (in % of one core) and its resident memory, so that
// a growth shows as a slope and a cost as a level. Prints a Markdown table and a summary.
//
// --prefill fills the wire log's ring with copies of real frames before the monitor opens, so
// that a short run already sees the monitor at its steady state (every new frame pushes the
// oldest out); without it the ring fills from the sampling itself, about 35 minutes in.

#include "bus_monitor_window.h"
#include "cpu_time.h"
#include "diagnostics_tools.h"
#include "sampling_cycle.h"
#include "sampling_window.h"
#include "wire_log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

struct Sample {
    QString phase;
    double minute = 0; // since the start of the measurements, at the interval's end
    double cpuPercent = 0;
    double residentMiB = 0;
    qsizetype framesKept = 0;
    int ticks = 0;
};

class Recorder {
public:
    Recorder(qmx::MainWindow &form, qmx::WireLog &log) : m_form(form), m_log(log) {
        m_wall.start();
    }

    // Runs `minutes` in intervals of `intervalS`, one sample each.
    void phase(const QString &name, double minutes, int intervalS) {
        const qint64 end = m_wall.elapsed() + qint64(minutes * 60000);
        // A last stretch of less than a second would be all noise.
        while (end - m_wall.elapsed() >= 1000) {
            const double cpu0 = cpuSeconds();
            const qint64 wall0 = m_wall.elapsed();
            const int ticks0 = m_form.sampling().ticksRun();
            runFor(std::min<qint64>(qint64(intervalS) * 1000, end - wall0));
            const double seconds = double(m_wall.elapsed() - wall0) / 1000.0;
            m_samples.push_back({name, double(m_wall.elapsed()) / 60000.0,
                                 (cpuSeconds() - cpu0) / seconds * 100.0, residentMiB(),
                                 m_log.frames().count(), m_form.sampling().ticksRun() - ticks0});
            const Sample &s = m_samples.back();
            std::fprintf(stderr, "%6.1f min  %-8s cpu %5.2f %%  rss %6.1f MiB  frames %5lld\n",
                         s.minute, qPrintable(s.phase), s.cpuPercent, s.residentMiB,
                         static_cast<long long>(s.framesKept));
        }
    }

    const std::vector<Sample> &samples() const { return m_samples; }

private:
    qmx::MainWindow &m_form;
    qmx::WireLog &m_log;
    QElapsedTimer m_wall;
    std::vector<Sample> m_samples;
};

// The mean CPU and the resident memory's slope (MiB a minute, least squares) over the samples
// of one phase from `fromMinute` on.
struct Summary {
    double cpuPercent = 0;
    double slopeMiBPerMinute = 0;
    double firstMiB = 0, lastMiB = 0, peakMiB = 0;
    int samples = 0;
};

Summary summarise(const std::vector<Sample> &all, const QString &phase, double fromMinute) {
    std::vector<const Sample *> s;
    for (const Sample &x : all)
        if (x.phase == phase && x.minute >= fromMinute)
            s.push_back(&x);
    Summary out;
    out.samples = int(s.size());
    if (s.empty())
        return out;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample *x : s) {
        out.cpuPercent += x->cpuPercent;
        out.peakMiB = std::max(out.peakMiB, x->residentMiB);
        sx += x->minute;
        sy += x->residentMiB;
        sxx += x->minute * x->minute;
        sxy += x->minute * x->residentMiB;
    }
    const double n = double(s.size());
    out.cpuPercent /= n;
    const double denominator = n * sxx - sx * sx;
    out.slopeMiBPerMinute = denominator > 0 ? (n * sxy - sx * sy) / denominator : 0;
    out.firstMiB = s.front()->residentMiB;
    out.lastMiB = s.back()->residentMiB;
    return out;
}

// Copies of the frames recorded so far, until the ring is full, each under a time of its own.
void prefill(qmx::WireLog &log) {
    std::vector<qmx::WireEvent> seen;
    for (qsizetype i = log.frames().firstIndex(); i <= log.frames().lastIndex(); ++i)
        seen.push_back(log.frames().at(i));
    if (seen.empty())
        return;
    qint64 at = seen.back().atMs;
    for (std::size_t i = 0; log.frames().count() < qmx::WireLog::Capacity; ++i) {
        qmx::WireEvent e = seen[i % seen.size()];
        e.atMs = ++at;
        log.record(e);
    }
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"open-minutes", "How long the monitor stays open.", "M", "60"});
    p.addOption({"closed-minutes", "How long before it opens and after it closes.", "M", "5"});
    p.addOption({"interval", "Seconds between samples.", "S", "60"});
    p.addOption({"prefill", "Fill the ring with copies of real frames before the monitor opens."});
    p.process(app);
    const double openMinutes = p.value("open-minutes").toDouble();
    const double closedMinutes = p.value("closed-minutes").toDouble();
    const int interval = p.value("interval").toInt();

    SamplingWindow w;
    if (!w.start(1))
        return 1;
    qmx::MainWindow &form = *w.form;
    form.show();
    auto *tools = form.findChild<qmx::DiagnosticsTools *>();
    qmx::WireLog &log = tools->wireLog();
    runFor(5000); // the corrections read, the caches warm
    if (p.isSet("prefill"))
        prefill(log);

    Recorder r(form, log);
    r.phase(QStringLiteral("closed"), closedMinutes, interval);
    qmx::BusMonitorWindow *monitor = tools->openBusMonitor();
    const double opened = double(r.samples().empty() ? 0 : r.samples().back().minute);
    r.phase(QStringLiteral("open"), openMinutes, interval);
    monitor->close();
    r.phase(QStringLiteral("closed again"), closedMinutes, interval);

    QTextStream out(stdout);
    out << "| Minute | Monitor | CPU (one core) | Resident memory | Frames kept | Ticks |\n"
           "|---|---|---|---|---|---|\n";
    for (const Sample &s : r.samples())
        out << QStringLiteral("| %1 | %2 | %3 % | %4 MiB | %5 | %6 |\n")
                   .arg(s.minute, 0, 'f', 1)
                   .arg(s.phase)
                   .arg(s.cpuPercent, 0, 'f', 2)
                   .arg(s.residentMiB, 0, 'f', 1)
                   .arg(s.framesKept)
                   .arg(s.ticks);
    // The ring is full from the start with --prefill, else about 35 minutes of sampling in.
    const double ringFullMinute =
        p.isSet("prefill") ? 0 : double(qmx::WireLog::Capacity) / 8.0 / 60.0 - 0.1;
    const Summary closed = summarise(r.samples(), QStringLiteral("closed"), 0);
    const Summary open = summarise(r.samples(), QStringLiteral("open"), 0);
    const Summary full =
        summarise(r.samples(), QStringLiteral("open"), std::max(opened, ringFullMinute));
    const Summary after = summarise(r.samples(), QStringLiteral("closed again"), 0);
    out << "\n| Measure | Goal | Result |\n|---|---|---|\n";
    out << QStringLiteral("| CPU, monitor closed | | %1 % |\n").arg(closed.cpuPercent, 0, 'f', 2);
    out << QStringLiteral(
               "| CPU, monitor open and following, mean of %1 minutes | ≤ 3 % | %2 % |\n")
               .arg(openMinutes, 0, 'f', 0)
               .arg(open.cpuPercent, 0, 'f', 2);
    out << QStringLiteral("| CPU, monitor closed again | | %1 % |\n")
               .arg(after.cpuPercent, 0, 'f', 2);
    out << QStringLiteral("| Resident memory, open: first sample → last (peak) | | %1 → %2 MiB "
                          "(%3 MiB) |\n")
               .arg(open.firstMiB, 0, 'f', 1)
               .arg(open.lastMiB, 0, 'f', 1)
               .arg(open.peakMiB, 0, 'f', 1);
    out << QStringLiteral("| Resident memory's slope, open with the ring full (%1 samples) | flat "
                          "| %2 MiB a minute |\n")
               .arg(full.samples)
               .arg(full.slopeMiBPerMinute, 0, 'f', 3);
    out << QStringLiteral("| Messages during the run | 0 | %1 |\n").arg(w.prompter.messages);
    return 0;
}
