// Diagnostics benchmark: the main window offscreen on qmx920-sim, sampling without pause, and the
// CPU it takes with the bus monitor never opened, open, and closed again, and with the trends
// open; then what recording and describing one frame cost. Prints a Markdown table.

#include "bus_monitor_window.h"
#include "cpu_time.h"
#include "diagnostics_tools.h"
#include "frame_description.h"
#include "memory_port.h"
#include "sampling_cycle.h"
#include "sampling_window.h"
#include "trends_window.h"
#include "wire_log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {
struct Span {
    double cpuPercent = 0;
    int ticks = 0;
    qsizetype frames = 0;
};

// CPU of the whole program over `seconds` of sampling, in % of one core.
Span measure(qmx::MainWindow &form, qmx::WireLog &log, int seconds) {
    const int ticks0 = form.sampling().ticksRun();
    const qsizetype frames0 = log.frames().lastIndex();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(qint64(seconds) * 1000);
    return {(cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0) * 100.0,
            form.sampling().ticksRun() - ticks0, log.frames().lastIndex() - frames0};
}

QString row(const QString &what, const Span &s) {
    return QStringLiteral("| %1 | %2 % | %3 | %4 |\n")
        .arg(what)
        .arg(s.cpuPercent, 0, 'f', 2)
        .arg(s.ticks)
        .arg(s.frames);
}

// Nanoseconds per call of `op`, over n calls.
double nsPer(int n, const std::function<void(int)> &op) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        op(i);
    return double(t.nsecsElapsed()) / n;
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addOption({"seconds", "Length of each CPU measurement.", "S", "60"});
    p.process(app);
    const int seconds = p.value("seconds").toInt();

    SamplingWindow w;
    if (!w.start(1))
        return 1;
    qmx::MainWindow &form = *w.form;
    LoggingPrompter &prompter = w.prompter;
    auto *tools = form.findChild<qmx::DiagnosticsTools *>();
    qmx::WireLog &log = tools->wireLog();
    runFor(5000); // the corrections read, the caches warm

    QString table = QStringLiteral("| Sampling with | CPU (one core) | Ticks | Frames |\n"
                                   "|---|---|---|---|\n");
    table += row(QStringLiteral("the bus monitor never opened"), measure(form, log, seconds));
    qmx::BusMonitorWindow *monitor = tools->openBusMonitor();
    runFor(1000);
    table += row(QStringLiteral("the bus monitor open, following"), measure(form, log, seconds));
    monitor->close();
    runFor(1000);
    table += row(QStringLiteral("the bus monitor closed again"), measure(form, log, seconds));
    qmx::TrendsWindow *trends = tools->openTrends();
    runFor(1000);
    table += row(QStringLiteral("the trends open"), measure(form, log, seconds));
    trends->close();

    // What the tools pay per frame: the record always, the description only for a frame shown.
    qmx::MemoryPort memory;
    qmx::Link link(memory);
    qmx::WireLog scratch(link);
    const QByteArray request = QByteArray::fromHex("010A0000DA21");
    const QByteArray reply = QByteArray::fromHex("010A000800DC00DB00DD012C7036");
    const int n = 200000;
    const double recordNs = nsPer(n, [&](int i) {
        scratch.record(i % 2
                           ? qmx::WireEvent{i, false, reply, qmx::RxFate::Taken, request, i - 1, i}
                           : qmx::WireEvent{i, true, request, qmx::RxFate::Taken, {}, -1, -1});
    });
    const qmx::WireEvent received{1, false, reply, qmx::RxFate::Taken, request, 0, 1};
    const double describeNs = nsPer(20000, [&](int) {
        const qmx::FrameDescription d = qmx::describeFrame(received, qmx::Language::English);
        if (d.meaning.isEmpty())
            std::abort();
    });

    QTextStream out(stdout);
    out << table << "\n";
    out << "| Per frame | Result |\n|---|---|\n";
    out << QStringLiteral("| Recording into the ring with the counters (mean of %1) | %2 µs |\n")
               .arg(n)
               .arg(recordNs / 1000.0, 0, 'f', 3);
    out << QStringLiteral("| Describing a 14-byte reply, only for rows shown (mean of 20000) | %1 "
                          "µs |\n")
               .arg(describeNs / 1000.0, 0, 'f', 2);
    out << QStringLiteral("| Messages during the run | %1 |\n").arg(prompter.messages);
    return 0;
}
