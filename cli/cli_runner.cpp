/*
 * Carries out one call over every target port and reports the results. run() starts one thread per
 * port, and each thread runs runOnPort: it opens the port, prepares a Link, performs the
 * operation, records the result, and then queues portDone onto the Runner's thread, which prints
 * reports in port order and ends the event loop. runPlan drives a test plan through PlanRun
 * instead. m_stoppers, guarded by m_stoppersLock, lets interrupt() reach each running link or
 * monitor. Records go to a Recorder started before any port and finished after the results are
 * printed. The exit status is the worst verdict, raised to Unsaved when the CSV log failed.
 */
#include "cli_runner.h"

#include "certificate.h"
#include "cli_texts.h"
#include "history.h"
#include "item_words.h"
#include "port_factory.h"
#include "port_map.h"
#include "port_selection.h"
#include "port_words.h"
#include "refusal_text.h"
#include "result_json.h"
#include "result_text.h"
#include "store_words.h"
#include "test_record.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <algorithm>
#include <memory>

namespace qmx::cli {

Runner::Runner(const Request &r, QTextStream &out, QTextStream &err, bool progress, QObject *parent)
    : QObject(parent), m_request(r), m_out(out), m_err(err), m_progress(progress) {}

Runner::~Runner() = default;

// Without --csv there is nothing to open, and the call goes on. With "-" the header goes to
// standard output at once and m_csvToOut sends later rows there. Any other name opens a CsvLog
// that refuses a file of another kind unless --force is given.
bool Runner::openCsv(QString *error) {
    if (m_request.csv.isEmpty())
        return true;
    if (m_request.csv == u"-") {
        m_csvToOut = true;
        m_out << csvHeader() << '\n';
        m_out.flush();
        return true;
    }
    const Language l = m_request.language;
    // No byte-order mark: a script reads the header as the file's first bytes.
    const CsvLog::Start s =
        m_csvLog.start(m_request.csv, CsvLog::NewFile::Plain,
                       m_request.force ? Overwrite::AnyFile : Overwrite::SameKind);
    // A refusal names either a foreign file, with the hint that --force replaces it, or the reason
    // the file could not be opened.
    if (!s.ok()) {
        *error = s.foreign() ? text(CliText::CsvForeignFile, l).arg(m_request.csv) +
                                   text(CliText::ForceReplaces, l)
                             : text(CliText::CsvCannotOpen, l)
                                   .arg(m_request.csv, fileProblemText(*s.problem, l));
        return false;
    }
    // Connected only after the log opened. A later write failure sets m_csvFailed, which run()
    // turns into at least Status::Unsaved, and is told on standard error, as a JSON event with
    // --json.
    connect(&m_csvLog, &CsvLog::failed, this, [this, l](const QString &path, const QString &why) {
        m_csvFailed = true;
        const QString line = text(CliText::CsvStopped, l).arg(path, why);
        if (m_request.json)
            m_err << jsonLine(eventJson("csv_stopped", "not_saved", line)) << '\n';
        else
            m_err << oneLine(line) << '\n';
        m_err.flush();
    });
    return true;
}

namespace {

// Every port of the call opens here: a "COMn" of the port map or a device named as it is.
std::optional<PortFailure> openTarget(DevicePort &port, const PortDevice &target) {
    // failed.device starts as the target's location and is replaced wherever a more exact device
    // is known.
    PortFailure failed;
    failed.device = locationOf(target);
    // Only a COMn target is checked for access and looked up in the port map; a device path goes
    // straight to openingSequence.
    if (target.number) {
        const int number = *target.number;
        if (const auto problem = port.accessProblem(number)) {
            failed.kind = PortFailure::Kind::AccessRefused;
            failed.access = *problem;
            failed.device = problem->device;
            return failed;
        }
        // An unmapped COMn reports the link path that was looked for in the port links folder.
        if (deviceForCom(number).isEmpty()) {
            failed.kind = PortFailure::Kind::NotMapped;
            failed.device = portLinksDir() + u'/' + target.name();
            return failed;
        }
    }
    // openingSequence signals failure by throwing PortError, which is kept whole in the failure.
    try {
        openingSequence(port, target);
    } catch (const PortError &e) {
        failed.kind = PortFailure::Kind::NotOpened;
        failed.error = e;
        return failed;
    }
    return std::nullopt;
}

// Every link of the call: reads end at the checked reply, waits at least --reply-wait.
void prepareLink(Link &link, const Request &r) {
    // Reads end as soon as the checked reply is in. --reply-wait only raises the least wait and
    // never shortens the design's waits.
    link.setReadWait(ReadWait::UntilReply);
    if (r.replyWaitMs)
        link.setLeastReplyWait(*r.replyWaitMs);
    // A read that got nothing listens one wait longer, to name a slow controller as such; the
    // monitor and a test's sampling keep their pace.
    if (r.operation != Operation::Monitor && r.operation != Operation::Test)
        link.setLateGraceMs(Link::DataWaitMs);
}

} // namespace

// Runs on a worker thread, one per target index. For write and diff, file is dereferenced, so it
// must not be null there.
PortReport Runner::runOnPort(int index, const FileValues *file) {
    const Request &r = m_request;
    const PortDevice target = r.targets()[index];
    const QString name = target.name();
    // A dry run opens no port at all.
    if (r.dryRun && r.operation == Operation::Write)
        return dryRunWrite(r, *file, name);
    // The port belongs to this thread alone and is closed before the report leaves it.
    DevicePort port;
    if (auto failed = openTarget(port, target)) {
        PortReport report;
        report.port = name;
        report.operation = r.operation;
        report.outcome = *failed;
        return report;
    }
    Link link(port);
    prepareLink(link, r);
    std::unique_ptr<MonitorRun> monitor;
    // Monitor rows are queued to the Runner's thread, so printing and the CSV log happen on one
    // thread in arrival order.
    if (r.operation == Operation::Monitor)
        monitor = std::make_unique<MonitorRun>(link, r, target, [this](const ReadingRow &row) {
            QMetaObject::invokeMethod(
                this, [this, row] { printRow(row); }, Qt::QueuedConnection);
        });
    {
        // The stopper is how interrupt() reaches this port: a monitor is asked to stop, anything
        // else has its link shut down. It is set under the lock because interrupt() reads the list
        // from another thread.
        const QMutexLocker lock(&m_stoppersLock);
        if (monitor)
            m_stoppers[std::size_t(index)] = {monitor.get(), [m = monitor.get()] { m->stop(); }};
        else
            m_stoppers[std::size_t(index)] = {&link, [&link] { link.shutdown(); }};
    }
    // An interrupt that came before the stopper was set found nothing to stop for this port.
    // Checking the flag after setting the stopper covers that case.
    if (m_interrupted)
        link.shutdown();
    PortReport report;
    switch (r.operation) {
    case Operation::Read:
        report = readController(link, r, name);
        break;
    // The backup store lives only for this write; with --no-backup, null is passed and no backup
    // is kept.
    case Operation::Write: {
        BackupStore store;
        report = writeController(
            link, r, *file, name, r.noBackup ? nullptr : &store,
            [this, name](int done, int total, std::uint8_t item) {
                QMetaObject::invokeMethod(
                    this,
                    [this, name, done, total, item] { printProgress(name, done, total, item); },
                    Qt::QueuedConnection);
            });
        break;
    }
    case Operation::Diff:
        report = diffController(link, r, *file, name);
        break;
    case Operation::Monitor:
        report = monitor->run();
        break;
    case Operation::Command:
        report = switchController(link, r, name);
        break;
    case Operation::Report:
        report = reportController(link, r, name, QCoreApplication::applicationVersion());
        break;
    // These operations never come through run(): the port list and history open no controller, and
    // a test goes through runPlan. The report stays default.
    case Operation::Ports:
    case Operation::History:
    case Operation::Test: // runPlan
        break;
    }
    {
        // The stopper is cleared before the link and monitor go out of scope, so interrupt() no
        // longer reaches them once this function returns.
        const QMutexLocker lock(&m_stoppersLock);
        m_stoppers[std::size_t(index)] = {};
    }
    port.close();
    // record() moves the record out of the report and sets its id and where it was kept.
    record(target, file, report);
    return report;
}

Status Runner::run(const FileValues *file) {
    // The recorder is started before any thread, so every port's record has somewhere to go.
    startRecorder();
    const std::size_t n = std::size_t(m_request.targets().size());
    // One empty slot per target. portDone fills each slot, and the printing order depends on the
    // empty ones.
    m_reports.assign(n, std::nullopt);
    m_stoppers.assign(n, {});
    QEventLoop loop;
    m_loop = &loop;
    std::vector<std::unique_ptr<QThread>> threads;
    for (std::size_t i = 0; i < n; ++i) {
        // Each thread hands its report back through a queued call, so m_reports is only touched on
        // the Runner's thread.
        threads.emplace_back(QThread::create([this, i, file] {
            const PortReport report = runOnPort(int(i), file);
            QMetaObject::invokeMethod(
                this, [this, i, report] { portDone(int(i), report); }, Qt::QueuedConnection);
        }));
        threads.back()->start();
    }
    // With no targets no portDone would ever come to quit the loop, so the loop is skipped.
    if (n > 0)
        loop.exec();
    // The loop quits as the last report arrives, while its thread may still be returning, so every
    // thread is joined before the threads are destroyed.
    for (auto &t : threads)
        t->wait();
    m_loop = nullptr;
    printSummary();
    // The store never changes the call's status: the controller's result stands as reported.
    finishRecords();
    Status status = callStatus();
    if (m_csvFailed)
        status = worst(status, Status::Unsaved);
    return status;
}

Status Runner::runPlan(const Plan &plan, PlanAnswerer *answerer) {
    const Request &r = m_request;
    startRecorder();
    const QList<PortDevice> targets = r.targets();
    std::vector<PlanUnit> units;
    for (const PortDevice &t : targets)
        units.push_back({t.name(), r.serialFor(t.name())});
    // Each unit's thread writes only its own entry; all are read once every unit has ended.
    std::vector<std::optional<PortFailure>> notReached(units.size());
    // Returns an opened port or throws. The failure is kept in notReached for the summary first.
    // When openTarget gave no PortError (access refused or not mapped), one of kind Permission or
    // Missing is made with the device, so PlanRun sees the port as failed.
    const PlanPortOpener open = [&targets, &notReached](std::size_t i) -> std::unique_ptr<Port> {
        auto port = std::make_unique<DevicePort>();
        if (auto failed = openTarget(*port, targets[int(i)])) {
            notReached[i] = *failed;
            throw failed->error.value_or(PortError(failed->kind == PortFailure::Kind::AccessRefused
                                                       ? PortError::Kind::Permission
                                                       : PortError::Kind::Missing,
                                                   failed->device));
        }
        return port;
    };
    PlanRunOptions options;
    options.prepareLink = [&r](Link &link) { prepareLink(link, r); };
    PlanRun run(plan, units, open, answerer, options);
    std::vector<UnitSummary> summaries(units.size());
    // The lambdas capture locals by reference; they stay valid because the loop below runs until
    // every unit has ended.
    connect(&run, &PlanRun::stepEnded, this,
            [&](std::size_t unit, const StepResult &step) { printStep(plan, units[unit], step); });
    connect(&run, &PlanRun::promptAsked, this,
            [&](std::size_t unit, int step, const QString &question) {
                printPrompt(plan, units[unit], step, question);
            });
    connect(&run, &PlanRun::unitEnded, this, [&](const UnitRun &u) {
        UnitSummary &s = summaries[u.unit];
        s.run = u;
        s.notReached = notReached[u.unit];
        if (!m_recorder)
            return;
        // The step's own records first, then the test's, which names them. Its id is said
        // only once it is on this machine's disk.
        std::optional<UnitRecord> test;
        for (UnitRecord &rec : testRecords(plan, u, m_origin, locationOf(targets[int(u.unit)]))) {
            if (rec.kind == RecordKind::Test)
                test = rec;
            const QString id = rec.id;
            // Each record is offered to the recorder, but recordId is set only when the test
            // record itself was kept, in the file or in the waiting folder, not when only a step's
            // record was.
            if (m_recorder->keep(std::move(rec), QDeadlineTimer(RecordsKeepWaitMs)).where !=
                    Kept::NotKept &&
                test && test->id == id)
                s.recordId = id;
        }
        // The certificate carries the record's id: made only once the record is kept.
        if (!r.certificates.isEmpty() && test) {
            UnitCertificate &c = s.certificate.emplace();
            if (s.recordId.isEmpty()) {
                c.noRecord = true;
            } else {
                const CertificateWrite w =
                    writeCertificateInFolder(*test, r.language, r.certificates);
                c.path = w.path;
                c.problem = w.problem;
            }
        }
    });
    QEventLoop loop;
    connect(&run, &PlanRun::allEnded, &loop, &QEventLoop::quit);
    m_planRun = &run;
    run.start();
    // An interrupt that came before the run existed had no m_planRun to abort, so it is applied
    // here.
    if (m_interrupted)
        run.abortAll();
    // If every unit ended within start(), allEnded was emitted before the loop ran, and a quit
    // before exec() has no effect, so the loop is skipped.
    if (!run.finished())
        loop.exec();
    m_planRun = nullptr;
    printUnitSummaries(plan, summaries);
    finishRecords();
    // The call's status is the worst unit verdict; with no units it stays Ok.
    Status status = Status::Ok;
    for (const UnitSummary &s : summaries)
        status = worst(status, testVerdict(s).status);
    return status;
}

void Runner::printStep(const Plan &plan, const PlanUnit &unit, const StepResult &r) {
    // A marginal step counts as passed, so --quiet hides it too.
    const bool passed = r.outcome == StepOutcome::Pass || r.outcome == StepOutcome::Marginal;
    if (m_request.quiet && passed)
        return;
    if (m_request.json)
        m_out << jsonLine(stepJson(plan, unit, r)) << '\n';
    else
        for (const QString &line : stepLines(plan, unit, r, m_request.language))
            m_out << oneLine(line) << '\n';
    m_out.flush();
}

void Runner::printPrompt(const Plan &plan, const PlanUnit &unit, int step,
                         const QString &question) {
    if (m_request.quiet)
        return;
    if (m_request.json)
        m_out << jsonLine(promptJson(plan, unit, step, question)) << '\n';
    else
        m_out << oneLine(promptLine(unit, step, question, m_request.language)) << '\n';
    m_out.flush();
}

void Runner::printUnitSummaries(const Plan &plan, std::vector<UnitSummary> &units) {
    const Language l = m_request.language;
    for (const UnitSummary &s : units) {
        // A failed unit is printed on standard output even with --quiet, and on standard error as
        // well.
        const bool failed = testVerdict(s).status != Status::Ok;
        const QByteArray json = m_request.json ? jsonLine(unitJson(plan, s, l)) : QByteArray();
        const QString line = m_request.json ? QString() : oneLine(unitLine(plan, s, l));
        if (!m_request.quiet || failed)
            m_out << (m_request.json ? QString::fromUtf8(json) : line) << '\n';
        // A unit that did not pass is said on standard error too, as a failed port is.
        if (failed)
            m_err << (m_request.json ? QString::fromUtf8(json) : line) << '\n';
        // A certificate problem gets its own line on standard error only in text output.
        if (const QString why = certificateProblemLine(s, l); !why.isEmpty() && !m_request.json)
            m_err << oneLine(why) << '\n';
    }
    m_out.flush();
    m_err.flush();
}

Status Runner::callStatus() const {
    Status status = Status::Ok;
    bool wrote = false;
    for (const auto &r : m_reports) {
        if (!r)
            continue;
        status = worst(status, verdictOf(*r).status);
        if (const auto *w = std::get_if<WriteOutcome>(&r->outcome))
            wrote = wrote || w->write.sentAnything();
    }
    // When the worst verdict is Usage (2) but some write had already sent frames, the call exits
    // with NoReply (3) instead of 2.
    return status == Status::Usage && wrote ? Status::NoReply : status;
}

// Sets the flag for ports that have not yet registered a stopper, aborts a running plan, and
// queues each registered stopper onto its object's thread rather than calling it here.
void Runner::interrupt() {
    m_interrupted = true;
    if (m_planRun)
        m_planRun->abortAll();
    const QMutexLocker lock(&m_stoppersLock);
    for (const Stopper &s : m_stoppers)
        if (s.target)
            QMetaObject::invokeMethod(s.target, s.stop, Qt::QueuedConnection);
}

// Runs on the Runner's thread. For example, with ports A, B, C: if C ends first, it waits. When A
// arrives, A is printed. When B arrives, B and then C are printed.
void Runner::portDone(int index, const PortReport &report) {
    m_reports[std::size_t(index)] = report;
    // Reports come out in the order of the ports given, each as soon as those before it are out.
    while (m_printed < m_reports.size() && m_reports[m_printed])
        printReport(*m_reports[m_printed++]);
    // m_loop is null once run() has left the loop, so a late report does not quit anything.
    if (++m_done == int(m_reports.size()) && m_loop)
        m_loop->quit();
}

void Runner::printReport(const PortReport &report) {
    const Language l = m_request.language;
    const bool failed = verdictOf(report).status != Status::Ok;
    // m_out is flushed first, so text already written comes before the raw bytes written straight
    // to stdout.
    if (!report.standardOutput.isEmpty()) { // -o -: the file is the output, the words go beside it
        m_out.flush();
        QFile out;
        if (out.open(stdout, QIODevice::WriteOnly))
            out.write(report.standardOutput);
    }
    // A monitor's output is its rows, and -o -'s the file: how it ended goes beside them.
    const bool aside =
        m_request.operation == Operation::Monitor || !report.standardOutput.isEmpty();
    // With monitor rows or -o - on standard output, the report words go to standard error instead,
    // so they do not mix into the data.
    QTextStream &to = aside ? m_err : m_out;
    const QStringList lines = reportLines(report, l);
    const QByteArray json = m_request.json ? jsonLine(reportJson(report, l)) : QByteArray();
    if (!m_request.quiet || failed) {
        if (m_request.json)
            to << json << '\n';
        else
            for (const QString &line : lines)
                to << oneLine(line) << '\n';
        to.flush();
    }
    // A failure is said on standard error too, where a person watching a script sees it.
    if (failed && !aside) {
        if (m_request.json)
            m_err << json << '\n';
        else
            m_err << oneLine(lines.first()) << '\n';
        m_err.flush();
    }
}

void Runner::printSummary() {
    // A summary is printed only for two or more ports; one port's report already says everything.
    if (m_reports.size() < 2)
        return;
    const bool anyFailed = std::any_of(m_reports.begin(), m_reports.end(), [](const auto &r) {
        return r && verdictOf(*r).status != Status::Ok;
    });
    if (m_request.quiet && !anyFailed)
        return;
    QJsonArray ports;
    for (const auto &r : m_reports) {
        if (!r)
            continue;
        const Verdict v = verdictOf(*r);
        // With --quiet, only ports that did not end Ok are listed.
        if (m_request.quiet && v.status == Status::Ok)
            continue;
        ports.append(QJsonObject{{QStringLiteral("port"), r->port},
                                 {QStringLiteral("status"), static_cast<int>(v.status)},
                                 {QStringLiteral("result"), QLatin1String(v.result)}});
        if (!m_request.json)
            m_err << oneLine(text(CliText::SummaryLine, m_request.language)
                                 .arg(r->port, QString::number(static_cast<int>(v.status)),
                                      QLatin1String(v.result)))
                  << '\n';
    }
    // In JSON, the ports and the call's status go out as one object at the end rather than one
    // line per port.
    if (m_request.json)
        m_err << jsonLine({{QStringLiteral("summary"), ports},
                           {QStringLiteral("status"), static_cast<int>(callStatus())}})
              << '\n';
    m_err.flush();
}

void Runner::printRow(const ReadingRow &row) {
    // Each row reaches the file whole before the next: a crash loses at most the one being
    // written.
    m_csvLog.append(row);
    // "-" writes CSV rows to standard output; otherwise the output is a JSON line or a text line,
    // whatever the CSV log is doing.
    if (m_csvToOut)
        m_out << csvRow(row) << '\n';
    else if (m_request.json)
        m_out << rowJsonLine(row) << '\n';
    else
        m_out << oneLine(monitorLine(row, m_request.language)) << '\n';
    m_out.flush();
}

void Runner::printProgress(const QString &port, int done, int total, std::uint8_t item) {
    // For a person at a terminal: never among the lines of --json.
    if (!m_progress || m_request.quiet || m_request.json)
        return;
    m_err << oneLine(text(CliText::ItemProgress, m_request.language)
                         .arg(port, QString::number(done), QString::number(total),
                              itemName(item, m_request.language)))
          << '\n';
    m_err.flush();
}

// Only operations that reached or could reach a controller keep records: a dry run sends nothing,
// and a plan check runs no test.
bool Runner::records() const {
    switch (m_request.operation) {
    case Operation::Write:
        return !m_request.dryRun; // nothing was sent
    case Operation::Diff:
    case Operation::Report:
        return true;
    case Operation::Test:
        // A dry-run or --check test keeps no record.
        return !m_request.dryRun && !m_request.checkPlan;
    default:
        return false;
    }
}

void Runner::startRecorder() {
    if (!records())
        return;
    // The origin is fixed once, so every record of this call names the same process.
    m_origin = RecordOrigin::ofThisProcess(QCoreApplication::applicationName(),
                                           QCoreApplication::applicationVersion());
    Recorder::Options options;
    StoreProblem settingsProblem;
    // settingsProblem stays empty when the settings load without trouble.
    options.shared = loadSharedStoreSettings(&settingsProblem);
    m_recorder = std::make_unique<Recorder>(options);
    // Said after the results, each once: they never change what the call did to a controller.
    connect(m_recorder.get(), &Recorder::problem, this, &Runner::noteRecordsProblem);
    // A settings file that cannot be used leaves the records on this machine.
    if (!options.shared && settingsProblem != StoreProblem{})
        noteRecordsProblem(settingsProblem);
}

void Runner::record(const PortDevice &target, const FileValues *file, PortReport &report) {
    if (!m_recorder || !report.record)
        return;
    // The record is moved out, so the report no longer carries it after this point.
    UnitRecord r = std::move(*report.record);
    report.record.reset();
    // The time is taken here, after the port's operation ended, not when the record was first
    // built.
    r.time = newRecord(r.kind, m_origin).time; // when the port's operation ended
    r.origin = m_origin;
    r.port = target.name();
    r.portLocation = locationOf(target);
    // The serial comes from headerFor, so a --units row wins over --serial for this port.
    r.serial = m_request.serialFor(r.port);
    if (file) { // write, diff: the file given
        // "-" is kept as given because standard input has no path; a file is named by its absolute
        // path.
        r.fileName = m_request.file == QStringView(StandardStream)
                         ? m_request.file
                         : QFileInfo(m_request.file).absoluteFilePath();
        r.fileSha256 = file->sha256;
    }
    // The id is told only once the record is on the disk: in the records file, or in the folder
    // that waits for it while another program holds it.
    report.recordId = r.id;
    // The recorder waits at most RecordsKeepWaitMs. recordKept tells whether, and where, the
    // record was stored.
    report.recordKept = m_recorder->keep(std::move(r), QDeadlineTimer(RecordsKeepWaitMs)).where;
}

void Runner::finishRecords() {
    if (!m_recorder)
        return;
    const Language l = m_request.language;
    // What waits for the shared database is sent in what is left of the bound; then the call
    // ends, whatever the server does, and says exactly what still waits.
    const RecordsTally tally = m_recorder->finish(QDeadlineTimer(RecordsSendWaitMs));
    // Each distinct problem collected during the call is printed here, once, after every result.
    for (const StoreProblem &p : m_recordsProblems)
        printRecordsLine(storeFaultName(p.fault), storeProblemText(p, l));
    if (tally.notKept > 0)
        printRecordsLine("not_kept",
                         text(CliText::RecordsNotKept, l).arg(recordsCounted(tally.notKept, l)),
                         {{QStringLiteral("count"), tally.notKept}});
    const QString file = m_recorder->localPath();
    const QString folder = Recorder::waitingFolder(file);
    if (tally.forFile > 0)
        printRecordsWaiting(text(CliText::RecordsWaitingForFile, l)
                                .arg(recordsCounted(tally.forFile, l),
                                     QDir::toNativeSeparators(folder),
                                     QDir::toNativeSeparators(file)),
                            {{QStringLiteral("for"), QStringLiteral("records_file")},
                             {QStringLiteral("count"), tally.forFile},
                             {QStringLiteral("folder"), folder}});
    // A nullopt forShared means the waiting count is unknown. That case is reported with a null
    // count rather than being taken as zero.
    if (!tally.forShared)
        printRecordsWaiting(
            text(CliText::RecordsWaitingUncounted, l).arg(QDir::toNativeSeparators(file)),
            {{QStringLiteral("for"), QStringLiteral("shared_database")},
             {QStringLiteral("count"), QJsonValue()}});
    else if (*tally.forShared > 0)
        printRecordsWaiting(
            text(CliText::RecordsWaiting, l).arg(recordsCounted(*tally.forShared, l)),
            {{QStringLiteral("for"), QStringLiteral("shared_database")},
             {QStringLiteral("count"), *tally.forShared}});
}

void Runner::printRecordsWaiting(const QString &words, const QJsonObject &json) {
    if (m_request.json) {
        // The caller's fields come first; the event and message fields are added on top of them.
        QJsonObject o = json;
        o.insert(QStringLiteral("event"), QStringLiteral("records_waiting"));
        o.insert(QStringLiteral("message"), words);
        m_err << jsonLine(o) << '\n';
    } else {
        m_err << "qmx920-cli: " << words << '\n';
    }
    m_err.flush();
}

// Problems are deduplicated by equality, so the same fault reported by several ports is printed
// once.
void Runner::noteRecordsProblem(const StoreProblem &p) {
    if (std::find(m_recordsProblems.begin(), m_recordsProblems.end(), p) == m_recordsProblems.end())
        m_recordsProblems.push_back(p);
}

void Runner::printRecordsLine(const char *reason, const QString &what, const QJsonObject &more) {
    const QString line = text(CliText::RecordsProblem, m_request.language).arg(what);
    if (m_request.json) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("records_problem")},
                      {QStringLiteral("reason"), QLatin1String(reason)},
                      {QStringLiteral("message"), line}};
        // Extra fields are inserted last and overwrite any key of the same name.
        for (auto it = more.begin(); it != more.end(); ++it)
            o.insert(it.key(), it.value());
        m_err << jsonLine(o) << '\n';
    } else {
        m_err << "qmx920-cli: " << oneLine(line) << '\n';
    }
    m_err.flush();
}

// Runs on the caller's thread with no Runner. Each port is only probed, and no frame is sent.
Status Runner::listPorts(const Request &r, QTextStream &out, QTextStream &err) {
    const Language l = r.language;
    DevicePort port;
    QList<PortAccessProblem> problems;
    // The port map's own problems go to the error stream: the list stays what scripts read.
    if (const QString mapProblems = portMapText(readPortMap(), l); !mapProblems.isEmpty()) {
        if (r.json)
            err << jsonLine(eventJson("port_map_problem", "unused_lines", mapProblems)) << '\n';
        else
            for (const QString &line : mapProblems.split(u'\n'))
                err << oneLine(line) << '\n';
        err.flush();
    }
    using State = PortListEntry::State;
    // Each listed number gets one line. Its state is chosen in this order: a network location is
    // reached, refused access, a probe that opens, a device that exists but does not open.
    // Anything else keeps the entry's default state.
    for (int n : listedPortNumbers()) {
        PortListEntry e;
        e.number = n;
        e.device = deviceForCom(n);
        if (isNetworkLocation(e.device)) {
            // A converter is asked whether it takes a connection; no frame goes to the line.
            e.error = NetworkPort::reach(e.device);
            e.state = e.error ? State::Unreachable : State::Reachable;
        } else if (const auto problem = port.accessProblem(n)) {
            problems << *problem;
            e.state = State::Refused;
            e.access = *problem;
        } else if (const PortProbe probe = probePort(port, n); probe.opened) {
            e.state = State::Opens;
        } else if (QFileInfo::exists(e.device)) {
            e.state = State::DoesNotOpen;
            e.error = probe.error;
        }
        if (r.json)
            out << jsonLine(portListJson(e, l)) << '\n';
        else
            out << oneLine(portListLine(e, l)) << '\n';
    }
    // Access problems are explained together after the list, in text output only.
    if (!problems.isEmpty() && !r.json)
        out << '\n' << portAccessText(problems, l) << '\n';
    out.flush();
    // The listing itself always ends Ok; a port that fails to open is only shown in its own line.
    return Status::Ok;
}

} // namespace qmx::cli
