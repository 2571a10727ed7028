// History window benchmark. `--fill PATH --count N`: a local records store of N records, made by
// the records benchmark's fill. `--open PATH --opens K`: the History window opened K times on that
// store, in this fresh process: the time from the window's making to its first rows in its list
// (its `searched` signal with rows in the table) and to the list's first paint after that, and
// this process's resident memory before the first opening, with the window open, and after each
// closing. Prints Markdown table rows.

#include "history_window.h"
#include "logging_prompter.h"
#include "records_fill.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEvent>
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
    qint64 rowsNs = 0;  // to the `searched` signal, the first page's rows in the list
    qint64 paintNs = 0; // to the list's first paint after that: the rows on the screen
    long openKb = 0, closedKb = 0;
    int rows = 0;
};

// Quits `loop` at the first paint of the watched widget once armed.
class FirstPaint : public QObject {
public:
    FirstPaint(const QElapsedTimer &clock, QEventLoop &loop) : m_clock(clock), m_loop(loop) {}
    bool armed = false;
    qint64 atNs = -1;

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (armed && atNs < 0 && e->type() == QEvent::Paint) {
            atNs = m_clock.nsecsElapsed();
            m_loop.quit();
        }
        return QObject::eventFilter(o, e);
    }

private:
    const QElapsedTimer &m_clock;
    QEventLoop &m_loop;
};

// Makes and shows the window and waits, at most `boundMs`, for its first rows and their paint;
// then closes it.
std::optional<Opening> openOnce(const HistorySource &source, LoggingPrompter &prompter,
                                int boundMs) {
    Opening o;
    QElapsedTimer t;
    t.start();
    auto *window = new HistoryWindow(source, prompter, Language::English);
    QEventLoop loop;
    FirstPaint paint(t, loop);
    window->recordTable()->viewport()->installEventFilter(&paint);
    QObject::connect(window, &HistoryWindow::searched, &loop, [&] {
        o.rowsNs = t.nsecsElapsed();
        paint.armed = true;
        loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(boundMs);
    window->show();
    loop.exec();
    o.rows = window->recordTable()->rowCount();
    if (bound.isActive() && o.rows > 0 && paint.atNs < 0)
        loop.exec(); // to the paint
    o.paintNs = paint.atNs;
    if (!bound.isActive() || o.rows == 0 || window->records().empty() || o.paintNs < 0) {
        std::fprintf(stderr, "the History window showed %d rows (%s) within %d ms\n", o.rows,
                     o.paintNs < 0 ? "not painted" : "painted", boundMs);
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
    std::vector<qint64> firstRows, firstPaint, againRows, againPaint;
    std::vector<long> openKb, closedKb;
    int rows = 0;
    for (int i = 0; i < opens; ++i) {
        const auto o = openOnce(source, prompter, 60000);
        if (!o)
            return 1;
        (i == 0 ? firstRows : againRows).push_back(o->rowsNs);
        (i == 0 ? firstPaint : againPaint).push_back(o->paintNs);
        openKb.push_back(o->openKb);
        closedKb.push_back(o->closedKb);
        rows = o->rows;
    }
    const QString opening = QStringLiteral("History window, the process's first opening");
    const QString reopening = QStringLiteral("History window opened again (%1 times)");
    const QString toRows = QStringLiteral("%1: made and shown to its first %2 rows in the list");
    const QString toPaint = QStringLiteral("%1: to the list's first paint with those rows");
    printTimeRow(toRows.arg(opening).arg(rows), records, firstRows, 1000);
    printTimeRow(toPaint.arg(opening), records, firstPaint, 1000);
    if (!againRows.empty()) {
        printTimeRow(toRows.arg(reopening.arg(againRows.size())).arg(rows), records, againRows,
                     1000);
        printTimeRow(toPaint.arg(reopening.arg(againRows.size())), records, againPaint, 1000);
    }
    printMemoryRow(QStringLiteral("Resident memory before the first opening"), records, {beforeKb});
    printMemoryRow(QStringLiteral("Resident memory with the window open, its first rows painted"),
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
