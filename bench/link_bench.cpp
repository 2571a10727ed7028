// Link benchmark against a controller on a real port (the simulator on a pseudo-terminal):
//  (a) how long Link::command takes to return once the eighth echo byte is in;
//  (b) how much CPU a 500 ms wait costs, and a command whose echo is awaited 500 ms in vain.
// Prints a Markdown table; exits non-zero only when the exchanges themselves fail.

#include "frame.h"
#include "link.h"
#include "serial_port.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <sys/resource.h>
#include <vector>

namespace {

// Sums the user and system CPU time of the whole process, in milliseconds; section (b) reports the
// difference between two calls, so the Qt event loop's own work during a wait is counted too.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Takes the vector by value, so sorting leaves the caller's samples in their order; the index is
// rounded to the nearest rank, e.g. 200 samples at p = 0.95 give 0.95 × 199 + 0.5 = 189.55, so
// index 189, and p = 0.5 gives index 100.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Three decimals, e.g. 0.4567 becomes "0.457 ms".
QString fmt(double ms) {
    return QString::number(ms, 'f', 3) + QStringLiteral(" ms");
}
// The comparison is strict, so a value equal to its target counts as missed.
QString verdict(double value, double target) {
    return value < target ? QStringLiteral("met") : QStringLiteral("**missed**");
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Times the controller link against a controller on COMn."));
    p.addHelpOption();
    const QCommandLineOption com(QStringLiteral("com"), QStringLiteral("Port number (default 2)."),
                                 QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Confirmed exchanges to time (default 200)."),
                                   QStringLiteral("K"), QStringLiteral("200"));
    const QCommandLineOption waits(QStringLiteral("waits"),
                                   QStringLiteral("500 ms waits to time (default 5)."),
                                   QStringLiteral("W"), QStringLiteral("5"));
    p.addOptions({com, count, waits});
    p.process(app);
    QTextStream out(stdout), err(stderr);

    qmx::SerialPort port;
    qmx::Link link(port);
    try {
        // The port number comes from --com; if the port cannot be opened, the run ends with exit
        // code 1 before anything is timed.
        port.open(qmx::PortDevice::com(p.value(com).toInt()), qmx::ControllerLine);
    } catch (const qmx::PortError &e) {
        err << "cannot open COM" << p.value(com) << ": " << e.what() << Qt::endl;
        return 1;
    }

    // (a) Connected before any wait of the link connects its own wake-up, so this runs first.
    QElapsedTimer clock;
    clock.start();
    qint64 echoInNs = -1;
    // Records the clock the first time a bytesArrived signal finds exactly eight bytes waiting;
    // echoInNs is reset to -1 before each command, so only that exchange's echo sets it.
    QObject::connect(&port, &qmx::Port::bytesArrived, &port, [&] {
        if (echoInNs < 0 && port.bytesWaiting() == 8)
            echoInNs = clock.nsecsElapsed();
    });
    // A --count of zero or non-numeric text gives toInt() 0, which still times one exchange.
    const int exchanges = std::max(1, p.value(count).toInt());
    std::vector<double> latencies;
    int failed = 0;
    try {
        for (int i = 0; i < exchanges; ++i) {
            // Writes to item 11 with values cycling through 200…239, so consecutive frames differ.
            const auto frame =
                qmx::commandFrame(qmx::Func::Write, 11, static_cast<std::uint16_t>(200 + i % 40));
            echoInNs = -1;
            const qmx::EchoResult echo = link.command(frame);
            const qint64 returnedNs = clock.nsecsElapsed();
            // An exchange gives a latency sample only if it was confirmed and the eighth byte was
            // seen; otherwise it counts toward the failure exit.
            if (echo != qmx::EchoResult::Confirmed || echoInNs < 0) {
                ++failed;
                continue;
            }
            // Nanoseconds to milliseconds, e.g. 350000 ns between the eighth byte and the return
            // gives 0.35 ms.
            latencies.push_back(double(returnedNs - echoInNs) / 1e6);
        }
    } catch (const qmx::PortError &e) {
        err << "port failed: " << e.what() << Qt::endl;
        return 1;
    }
    // The percentiles and max_element below need at least one sample.
    if (latencies.empty()) {
        err << "no exchange was confirmed" << Qt::endl;
        return 1;
    }

    // (b) The wait yields to the event loop; a spinning wait would burn the whole 500 ms.
    std::vector<double> waitCpu, waitWall, silentCpu;
    for (int i = 0; i < std::max(1, p.value(waits).toInt()); ++i) {
        const double c0 = cpuMs();
        const qint64 w0 = clock.nsecsElapsed();
        // Both CPU and wall time are kept, so the table can show that the wait really lasted its
        // full length while costing little CPU.
        link.settle(qmx::Link::EchoWaitMs);
        waitCpu.push_back(cpuMs() - c0);
        waitWall.push_back(double(clock.nsecsElapsed() - w0) / 1e6);
    }
    // An echo wait that runs out: item 20 is not the controller's, so nothing answers.
    for (int i = 0; i < std::max(1, p.value(waits).toInt()); ++i) {
        const double c0 = cpuMs();
        // A confirmation here counts as a failure, since this wait is expected to end with no
        // answer.
        const qmx::EchoResult echo = link.command(qmx::commandFrame(qmx::Func::Write, 20, 0));
        silentCpu.push_back(cpuMs() - c0);
        if (echo == qmx::EchoResult::Confirmed)
            ++failed;
    }

    const double median = percentile(latencies, 0.5), p95 = percentile(latencies, 0.95);
    const double waitMed = percentile(waitCpu, 0.5),
                 waitMax = *std::max_element(waitCpu.begin(), waitCpu.end());
    const double silentMed = percentile(silentCpu, 0.5);
    // The fourth column holds the verdict; rows without a target leave it empty.
    out << "| Measure | Target | Result | |\n|---|---|---|---|\n";
    out << "| Eighth echo byte in → `Link::command` returns, median of " << latencies.size()
        << " confirmed exchanges | < 1 ms | " << fmt(median) << " | " << verdict(median, 1)
        << " |\n";
    out << "| same, 95th percentile | < 1 ms | " << fmt(p95) << " | " << verdict(p95, 1) << " |\n";
    out << "| same, maximum | | " << fmt(*std::max_element(latencies.begin(), latencies.end()))
        << " | |\n";
    out << "| CPU (user+sys) of a 500 ms `Link::settle`, median of " << waitCpu.size()
        << " | < 5 ms | " << fmt(waitMed) << " | " << verdict(waitMed, 5) << " |\n";
    out << "| same, maximum (wall time of the wait: median " << fmt(percentile(waitWall, 0.5))
        << ") | < 5 ms | " << fmt(waitMax) << " | " << verdict(waitMax, 5) << " |\n";
    out << "| CPU of a `Link::command` whose echo never comes (500 ms), median of "
        << silentCpu.size() << " | < 5 ms | " << fmt(silentMed) << " | " << verdict(silentMed, 5)
        << " |\n";
    // The failures counted are unconfirmed timed exchanges and confirmed silent commands; missed
    // targets only show in the table and do not change the exit code.
    if (failed)
        out << "\n" << failed << " exchange(s) did not go as expected.\n";
    return failed ? 1 : 0;
}
