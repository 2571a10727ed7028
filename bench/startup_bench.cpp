// Start-up benchmark: from creating the main window to the end of its start-up (the scan of
// COM1 to COM17, opening the first port found, the start values of both pages), several runs in
// one process. Prints a Markdown table.

#include "logging_prompter.h"
#include "main_window.h"
#include "serial_port.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser p;
    // A runs value of zero, a negative number or text that is not a number gives at least one run,
    // because toInt returns 0 and max raises it to 1.
    p.addOption({"runs", "Number of start-ups measured.", "N", "11"});
    p.process(app);
    const int runs = std::max(1, p.value("runs").toInt());

    QList<double> ms;
    QStringList ports;
    int messages = 0;
    // Each run makes a new port, prompter and window. The clock stops at the end of startUp(), so
    // showing the window is not timed.
    for (int i = 0; i < runs; ++i) {
        qmx::SerialPort port;
        LoggingPrompter prompter(qmx::PromptAnswer::Ok);
        QElapsedTimer clock;
        clock.start();
        qmx::MainWindow form(1, true, port, prompter);
        form.startUp();
        ms << double(clock.nsecsElapsed()) / 1e6;
        // The port list is replaced each run, so the table shows what the last run found.
        auto *combo = form.findChild<QComboBox *>(QStringLiteral("Com_Combo"));
        ports.clear();
        for (int k = 0; k < combo->count(); ++k)
            ports << combo->itemText(k);
        // A run with no port open ends the benchmark with status 1 and no table.
        if (!port.isOpen()) {
            std::fprintf(stderr, "run %d: no port open\n", i + 1);
            return 1;
        }
        messages += prompter.messages;
    }
    // The first run is kept before sorting, because it is also the one that loads fonts and styles
    // cold.
    const double first = ms.first();
    QList<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());

    QTextStream out(stdout);
    out << "| Measure | Result |\n|---|---|\n";
    // The median is sorted[size / 2]: index 5 of 11 runs, or the upper of the two middle values
    // for an even count, such as index 2 of 4.
    out << QString(
               "| Creating `MainWindow` to the end of `startUp()`, median of %1 runs | %2 ms |\n")
               .arg(runs)
               .arg(sorted[sorted.size() / 2], 0, 'f', 1);
    out << QString("| fastest; slowest | %1 ms; %2 ms |\n")
               .arg(sorted.first(), 0, 'f', 1)
               .arg(sorted.last(), 0, 'f', 1);
    out << QString("| first run in the process (fonts and styles loaded cold) | %1 ms |\n")
               .arg(first, 0, 'f', 1);
    out << QString("| Ports scanned; found | COM1 to COM17; %1 |\n").arg(ports.join(u' '));
    out << QString("| Messages during start-up | %1 |\n").arg(messages);
    return 0;
}
