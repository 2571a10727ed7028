// History window benchmark. `--fill PATH --count N`: a local records store of N records, made by
// the records benchmark's fill. `--open PATH --opens K`: the History window opened K times on that
// store, in this fresh process: the time from the window's making to its first rows in its list
// (its `searched` signal with rows in the table), and this process's resident memory before the
// first opening, with the window open, and after each closing. Prints Markdown table rows.

#include "history_window.h"
#include "logging_prompter.h"
#include "records_fill.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qmx;

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    // Read whole: a /proc file has no size, so it is at its end before the first read.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

double mb(long kb) {
    return double(kb) / 1024;
}

struct Opening {
    qint64 ns = 0;
    long openKb = 0, closedKb = 0;
    int rows = 0;
};

// Makes and shows the window and waits, at most `boundMs`, for its first rows; then closes it.
std::optional<Opening> openOnce(const HistorySource &source, LoggingPrompter &prompter,
                                int boundMs) {
    Opening o;
    QElapsedTimer t;
    t.start();
    auto *window = new HistoryWindow(source, prompter, Language::English);
    QEventLoop loop;
    QObject::connect(window, &HistoryWindow::searched, &loop, &QEventLoop::quit);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(boundMs);
    window->show();
    loop.exec();
    o.ns = t.nsecsElapsed();
    o.rows = window->recordTable()->rowCount();
    if (!bound.isActive() || o.rows == 0 || window->records().empty()) {
        std::fprintf(stderr, "the History window showed %d rows within %d ms\n", o.rows, boundMs);
        delete window;
        return std::nullopt;
    }
    o.openKb = statusKb("VmRSS");
    window->close();
    delete window;
    // The query's thread and store go by deferred deletes once the thread has ended: let them.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    o.closedKb = statusKb("VmRSS");
    return o;
}

void printTimeRow(const QString &what, int records, std::vector<qint64> ns, double goalMs) {
    std::sort(ns.begin(), ns.end());
    const auto at = [&](double q) { return double(ns[size_t(q * double(ns.size() - 1))]) / 1e6; };
    const double worst = double(ns.back()) / 1e6;
    std::printf("| %s | %d | %.1f ms | %.1f ms | %.1f ms | ≤ %g ms (worst) | %s |\n",
                qPrintable(what), records, at(0.5), at(0.99), worst, goalMs,
                worst <= goalMs ? "met" : "NOT met");
}

void printMemoryRow(const QString &what, int records, std::vector<long> kb) {
    std::sort(kb.begin(), kb.end());
    const auto at = [&](double q) { return mb(kb[size_t(q * double(kb.size() - 1))]); };
    std::printf("| %s | %d | %.1f MB | %.1f MB | %.1f MB | — | |\n", qPrintable(what), records,
                at(0.5), at(0.99), mb(kb.back()));
}

int open(const QString &path, int records, int opens) {
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "no store at %s\n", qPrintable(path));
        return 1;
    }
    HistorySource source;
    source.localPath = path;
    source.sharedFirst = false;
    LoggingPrompter prompter(PromptAnswer::Ok);
    const long beforeKb = statusKb("VmRSS");
    if (beforeKb < 0) {
        std::fprintf(stderr, "the resident memory cannot be read from /proc/self/status\n");
        return 1;
    }
    std::vector<qint64> first, again;
    std::vector<long> openKb, closedKb;
    int rows = 0;
    for (int i = 0; i < opens; ++i) {
        const auto o = openOnce(source, prompter, 60000);
        if (!o)
            return 1;
        (i == 0 ? first : again).push_back(o->ns);
        openKb.push_back(o->openKb);
        closedKb.push_back(o->closedKb);
        rows = o->rows;
    }
    printTimeRow(QStringLiteral("History window: made and shown to its first %1 rows, the "
                                "process's first opening")
                     .arg(rows),
                 records, first, 1000);
    if (!again.empty())
        printTimeRow(
            QStringLiteral("History window: the same, opened again (%1 times)").arg(again.size()),
            records, again, 1000);
    printMemoryRow(QStringLiteral("Resident memory before the first opening"), records, {beforeKb});
    printMemoryRow(QStringLiteral("Resident memory with the window open, its first rows shown"),
                   records, openKb);
    printMemoryRow(QStringLiteral("Resident memory after the window closed"), records, closedKb);
    printMemoryRow(QStringLiteral("Peak resident memory of the process"), records,
                   {statusKb("VmHWM")});
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption fillOption(QStringLiteral("fill"),
                                        QStringLiteral("Make a store of --count records."),
                                        QStringLiteral("path"));
    const QCommandLineOption openOption(QStringLiteral("open"),
                                        QStringLiteral("Open the window on this store."),
                                        QStringLiteral("path"));
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Records the store holds."),
                                         QStringLiteral("n"), QStringLiteral("1000000"));
    const QCommandLineOption opensOption(QStringLiteral("opens"),
                                         QStringLiteral("Times the window is opened."),
                                         QStringLiteral("n"), QStringLiteral("5"));
    parser.addOptions({fillOption, openOption, countOption, opensOption});
    parser.process(app);
    const int count = parser.value(countOption).toInt();
    if (parser.isSet(fillOption))
        return records_fill::fillLocal(parser.value(fillOption), count) ? 0 : 1;
    if (parser.isSet(openOption))
        return open(parser.value(openOption), count,
                    std::max(1, parser.value(opensOption).toInt()));
    parser.showHelp(2);
}
