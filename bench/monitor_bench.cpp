// Sampling benchmark: the main window offscreen on qmx920-sim, measuring tick periods, CPU use
// during steady sampling and resident memory over a long run. Prints a Markdown table.

#include "cpu_time.h"
#include "logging_prompter.h"
#include "main_window.h"
#include "sampling_cycle.h"
#include "serial_port.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {
// The second field of /proc/self/statm is resident pages; e.g. 10000 pages of 4096 bytes give
// about 39.1 MB. The result is 0 if the file cannot be read or has fewer than two fields.
double rssMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// Runs the event loop until `done` holds.
void runUntil(const std::function<bool()> &done) {
    QEventLoop loop;
    QTimer poll;
    // done() is only checked on each 50 ms timeout, so the loop can run up to 50 ms past the point
    // where it first holds.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(50);
    loop.exec();
}

struct Periods {
    double median = 0, worst = 0;
};
// Periods are the gaps between consecutive tick starts, so N+1 starts give N periods. The median
// takes index size/2, the upper one of two middle values when the count is even. Fewer than two
// starts give zeros.
Periods periodsOf(QList<qint64> starts) {
    QList<double> d;
    for (qsizetype i = 1; i < starts.size(); ++i)
        d << double(starts[i] - starts[i - 1]);
    std::sort(d.begin(), d.end());
    if (d.isEmpty())
        return {};
    return {d[d.size() / 2], std::max(std::abs(d.first()), std::abs(d.last()))};
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"ticks", "Ticks measured for each tick period.", "N", "15"});
    p.addOption({"cpu-seconds", "Length of the CPU measurement.", "S", "60"});
    p.addOption({"memory-minutes", "Length of the memory run.", "M", "10"});
    p.process(app);
    const int ticks = p.value("ticks").toInt();
    const int cpuSpan = p.value("cpu-seconds").toInt();
    const int memoryMinutes = p.value("memory-minutes").toInt();

    qmx::SerialPort port;
    // Every message is answered Cancel at once, so no dialog can stall the sampling.
    LoggingPrompter prompter(qmx::PromptAnswer::Cancel);
    qmx::MainWindow form(0, true, port, prompter);
    form.startUp();
    // If startUp() did not leave the port open, nothing can be sampled, so the run ends with exit
    // code 1.
    if (!port.isOpen()) {
        std::fprintf(stderr, "no port open\n");
        return 1;
    }
    qmx::SamplingCycle &s = form.sampling();
    QElapsedTimer clock;
    clock.start();
    QList<qint64> starts;
    bool forceCorrections = true;
    QObject::connect(&s, &qmx::SamplingCycle::tickStarted, [&] { starts << clock.elapsed(); });
    // While forceCorrections holds, corrections are reloaded after each tick, so the next tick
    // polls them again; the table expects these ticks near 2000 ms and the later ones near 1600
    // ms.
    QObject::connect(&s, &qmx::SamplingCycle::tickFinished, [&] {
        if (forceCorrections)
            s.reloadCorrections(); // keep polling function 5
    });

    // ticks + 1 starts are needed for ticks periods.
    runUntil([&] { return starts.size() >= ticks + 1; });
    const Periods withCorrections = periodsOf(starts);
    forceCorrections = false;
    // Waits for corrections to finish loading, then clears the starts, so the second series holds
    // only ticks without corrections.
    runUntil([&] { return s.correctionsLoaded(); });
    starts.clear();
    runUntil([&] { return starts.size() >= ticks + 1; });
    const Periods without = periodsOf(starts);

    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runUntil([&] { return wall.elapsed() >= qint64(cpuSpan) * 1000; });
    // CPU seconds over wall seconds, as a percentage; e.g. 0.6 s of CPU over 60 s gives 1%.
    const double cpuShare = (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0;

    // Zero means no sample has been taken at or after the first minute yet.
    double rssAtMinute = 0, rssMax = 0;
    QElapsedTimer memClock;
    memClock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double r = rssMb();
        if (memClock.elapsed() >= 60000 && rssAtMinute == 0)
            rssAtMinute = r;
        rssMax = std::max(rssMax, r);
    });
    sampler.start(5000);
    runUntil([&] { return memClock.elapsed() >= qint64(memoryMinutes) * 60000; });
    const double rssEnd = rssMb();
    // On a run shorter than a minute, the final reading stands in for the one-minute sample.
    if (rssAtMinute == 0)
        rssAtMinute = rssEnd;

    QTextStream out(stdout);
    out << "| Measure | Target | Result |\n|---|---|---|\n";
    out << QString("| Tick period, corrections polled (median of %1; largest) | 2000 ms ± 20 | %2 "
                   "ms; %3 ms |\n")
               .arg(ticks)
               .arg(withCorrections.median, 0, 'f', 1)
               .arg(withCorrections.worst, 0, 'f', 1);
    out << QString("| Tick period, corrections read (median of %1; largest) | 1600 ms ± 20 | %2 "
                   "ms; %3 ms |\n")
               .arg(ticks)
               .arg(without.median, 0, 'f', 1)
               .arg(without.worst, 0, 'f', 1);
    out << QString("| CPU during %1 s of steady sampling | < 2% of one core | %2 % |\n")
               .arg(cpuSpan)
               .arg(cpuShare, 0, 'f', 2);
    out << QString("| Resident memory after %1 min of sampling | < 80 MB | %2 MB |\n")
               .arg(memoryMinutes)
               .arg(rssEnd, 0, 'f', 1);
    out << QString("| Growth after the first minute (largest sample − sample at 1 min) | none | %1 "
                   "MB |\n")
               .arg(rssMax - rssAtMinute, 0, 'f', 2);
    out << QString("| Ticks run in all | | %1 |\n").arg(s.ticksRun());
    return 0;
}
