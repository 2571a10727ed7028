#pragma once
// One call of the command line on all its ports at once. Each port gets its own thread with its
// own serial port and link: a link waits in nested event loops, and several links waiting in one
// thread would end their waits only in turn, so the whole call would take the sum of the ports'
// times instead of the slowest one's. Results and monitor rows come back to the calling thread,
// which alone writes the output.

#include "cli_request.h"
#include "csv_log.h"
#include "plan_run.h"
#include "port_operations.h"
#include "recorder.h"
#include "test_output.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTextStream>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QEventLoop;

namespace qmx::cli {

class Runner : public QObject {
    Q_OBJECT
public:
    // progress: write "item k of n" lines to err (only when it is a terminal).
    Runner(const Request &r, QTextStream &out, QTextStream &err, bool progress,
           QObject *parent = nullptr);
    ~Runner() override;

    // monitor --csv FILE: opened for appending before any port, through the window's own log, so
    // that the same files are refused (another file's content, a pipe, a device, a folder);
    // false with the message.
    bool openCsv(QString *error);
    // Runs the request's operation on every port at once; the highest status of all.
    Status run(const FileValues *file);
    // test: the plan on every port at once, each unit's steps printed as they end and its summary
    // once every unit has ended and its records are kept; the highest status of all.
    // answerer: for the plan's prompts; none: a prompt is an error.
    Status runPlan(const Plan &plan, PlanAnswerer *answerer);
    // Ctrl+C: every port's link ends its wait at once; a write stops where it is, a monitor ends,
    // a test's units end where they are, recorded as ended early.
    void interrupt();

    // `ports`: COM1 to COM17 and every other COM the port map or a link maps, with their
    // devices, whether they are there and open; the port map's unused lines on err.
    static Status listPorts(const Request &r, QTextStream &out, QTextStream &err);
    // How long one port's record may wait for a records file another program holds (for the
    // whole call: once it has waited, the others go to the waiting folder at once), and how long
    // the end of a call sends what waits for the shared database. The call ends within about
    // 3 s of its last result, whatever the server or the file does.
    static constexpr int RecordsKeepWaitMs = 1000;
    static constexpr int RecordsSendWaitMs = 2000;

private:
    PortReport runOnPort(int index, const FileValues *file);
    void portDone(int index, const PortReport &report);
    void printReport(const PortReport &report);
    // With several ports: each port's status, on standard error (JSON with --json).
    void printSummary();
    // The call's exit status: the highest of its ports', but 2 only when no write frame went out
    // on any port (a unit that needed values on a bench where others were written is a unit not
    // written, 3).
    Status callStatus() const;
    void printRow(const ReadingRow &row);
    void printProgress(const QString &port, int done, int total, std::uint8_t item);
    // test's output: a step as it ends, a question as it is asked, each unit's summary.
    void printStep(const Plan &plan, const PlanUnit &unit, const StepResult &r);
    void printPrompt(const Plan &plan, const PlanUnit &unit, int step, const QString &question);
    void printUnitSummaries(const Plan &plan, std::vector<UnitSummary> &units);
    // Writes, diffs and reports that reached a port are recorded; a dry run sends nothing.
    bool records() const;
    void startRecorder();
    // The record of one port's operation, completed with what only the call knows and kept on
    // this machine before the port's result (which names it) is printed.
    void record(const PortDevice &target, const FileValues *file, PortReport &report);
    // At the end, after the results: what waits is sent within the bound, then what the
    // records could not do and exactly what still waits is said.
    void finishRecords();
    void noteRecordsProblem(const StoreProblem &p);
    // One line on standard error (JSON with --json): reason for scripts, what for people.
    void printRecordsLine(const char *reason, const QString &what, const QJsonObject &more = {});
    void printRecordsWaiting(const QString &words, const QJsonObject &json);

    struct Stopper {
        QPointer<QObject> target; // lives in the port's thread
        std::function<void()> stop;
    };

    const Request &m_request;
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_progress;
    CsvLog m_csvLog;
    bool m_csvFailed = false; // the file stopped taking rows: the call ends with Status::Unsaved
    bool m_csvToOut = false;
    std::vector<std::optional<PortReport>> m_reports;
    std::size_t m_printed = 0;
    int m_done = 0;
    QEventLoop *m_loop = nullptr;
    QMutex m_stoppersLock;
    std::vector<Stopper> m_stoppers;
    std::atomic<bool> m_interrupted{false};
    // One for the call, shared by the ports' threads (record() may be called from any of them).
    std::unique_ptr<Recorder> m_recorder;
    RecordOrigin m_origin;
    std::vector<StoreProblem> m_recordsProblems; // to be said after the results, each once
    PlanRun *m_planRun = nullptr;                // test: while it runs
};

} // namespace qmx::cli
