#include "port_operations.h"

#include "checked_write.h"
#include "cli_texts.h"
#include "commissioning_report.h"
#include "config_io.h"
#include "controller_values.h"
#include "item_write.h"
#include "output_file.h"
#include "port_reopen.h"
#include "read_check.h"
#include "refusal_text.h"
#include "replies.h"
#include "result_text.h"
#include "sampling_cycle.h"
#include "switching_command.h"
#include "wire_log.h"
#include "write_plan.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace qmx::cli {

namespace {

PortReport report(const QString &port, Operation op, PortOutcome outcome) {
    PortReport r;
    r.port = port;
    r.operation = op;
    r.outcome = std::move(outcome);
    return r;
}

// Function 12 once more at the end of a read: the status as named fields; nullopt when no usable
// reply came (the values read stand all the same).
std::optional<TransferStatus> readStatus(Link &link) {
    const ReadResult got = link.read(Func::ReadStatus, Link::StatusWaitMs);
    const auto decoded = decodeStatus(byteSpan(got.reply));
    if (!got.accepted() || !decoded.ok())
        return std::nullopt;
    return transferStatus(decoded.value);
}

// The same file the window saves after reading this controller: as a page the read went into
// holds them, the miss-phase box on or off.
QString configFileText(const ControllerValues &all) {
    ControllerValues file;
    for (std::uint8_t item : fileItems())
        file.items[item] = all.items.at(item);
    file.items[MissPhaseItem] = missPhaseCheckOf(all.items.at(MissPhaseItem));
    return configText(file).text;
}

} // namespace

namespace {
// The kind of file -o writes, and whether a file of another kind may go.
OutputKind outputKind(const Request &r) {
    return r.operation == Operation::Report ? pdfKind() : configFileKind();
}
Overwrite overwrite(const Request &r) {
    return r.force ? Overwrite::AnyFile : Overwrite::SameKind;
}
} // namespace

std::optional<QString> outputProblem(const Request &r, const QString &port) {
    if (r.outputToStandard())
        return std::nullopt;
    const QString name = r.outputFor(port);
    const OutputCheck c = prepareOutput(name, outputKind(r), overwrite(r));
    if (c.ok())
        return std::nullopt;
    return fileRefusedText(name, *c.problem, r.language);
}

PortReport readController(Link &link, const Request &r, const QString &port) {
    ReadOutcome out;
    PortReport rep = report(port, Operation::Read, {});
    try {
        // The window's read (functions 1 and 3) and the corrections of the sampling cycle
        // (function 5): numbers as held, in range or not.
        const ValuesRead read = readControllerValues(link, true);
        if (!read.values) {
            out.failure = PortFailure::noReply(read.failedAt, read.fault);
            rep.outcome = out;
            return rep;
        }
        out.values = *read.values;
        out.shown = r.readItems.empty() ? writeItems(true) : r.readItems;
        out.outside = outOfRange(out.values);
        // --items: only the items asked about are shown and judged.
        std::erase_if(out.outside, [&out](const HeldOutOfRange &h) {
            return std::find(out.shown.begin(), out.shown.end(), h.item) == out.shown.end();
        });
        out.status = readStatus(link);
        if (!r.output.isEmpty())
            out.file = r.outputFor(port);
        // Values held outside their ranges are never saved into a file that would carry them as
        // settings.
        if (!out.file.isEmpty() && out.outside.empty()) {
            const QString text = configFileText(out.values);
            if (r.outputToStandard())
                rep.standardOutput = text.toLatin1() + "\r\n";
            else
                out.notSaved = saveConfigFile(out.file, text, overwrite(r));
            out.saved = !out.notSaved;
        }
    } catch (const PortError &e) {
        out.failure = PortFailure::portFailed(e);
    }
    rep.outcome = out;
    return rep;
}

PortReport dryRunWrite(const Request &r, const FileValues &file, const QString &port) {
    DryRunOutcome out;
    const auto readFrame = [&out](Func f) {
        const auto frame = requestFrame(f);
        out.frames.push_back({f, 0, std::nullopt, {frame.begin(), frame.end()}});
    };
    const std::vector<std::uint8_t> items = requestItems(r);
    out.items = int(items.size());
    bool keeps = false;
    for (std::uint8_t item : {PriorityItem, GenContactItem})
        keeps =
            keeps || (!r.sets(item) && std::find(items.begin(), items.end(), item) != items.end());
    // The read before the write: the backup, and items 1 and 3 as the controller holds them.
    if (!r.noBackup || keeps) {
        readFrame(Func::ReadOptions);
        readFrame(Func::ReadParams);
        if (!r.noBackup)
            readFrame(Func::ReadCorrections);
    }
    bool corrections = false, parameters = false;
    for (std::uint8_t item : items) {
        const auto given = file.values.at(item);
        (isCorrection(item) ? corrections : parameters) = true;
        if (!given) {
            out.frames.push_back({std::nullopt, item, std::nullopt, {}});
            continue;
        }
        const auto frame = commandFrame(Func::Write, item, quint16(*given));
        out.frames.push_back({std::nullopt, item, quint16(*given), {frame.begin(), frame.end()}});
    }
    // The read-back.
    if (!r.noVerify) {
        if (parameters) {
            readFrame(Func::ReadOptions);
            readFrame(Func::ReadParams);
        }
        if (corrections)
            readFrame(Func::ReadCorrections);
    }
    return report(port, Operation::Write, out);
}

PortReport writeController(Link &link, const Request &r, const FileValues &file,
                           const QString &port, BackupStore *store, const Progress &progress) {
    const CheckedWriteSteps steps = valueSteps(requestItems(r), file.values);
    CheckedWriteOptions options;
    options.backup = !r.noBackup && store;
    options.backupCorrections = options.backup;
    options.verify = !r.noVerify;
    // Not in a file: the controller's own values go back, never a default.
    for (std::uint8_t item : {PriorityItem, GenContactItem})
        if (!r.sets(item))
            options.fromController.insert(item);
    options.store = store;
    options.port = port;
    options.serial = r.serialFor(port);
    options.madeBy = BackupMadeBy::CommandLine;
    int seriesLeft = r.retries;
    CheckedWriteHooks hooks;
    // Nobody to ask: a write without its backup does not start, and an item stops the write
    // after its series of tries.
    hooks.writeWithoutBackup = [] { return false; };
    hooks.retryAfterFailures = [&seriesLeft] { return seriesLeft-- > 0; };
    // Items 1 and 3 the controller holds no valid number for are given with --set, never guessed.
    hooks.valuesForUnknown = [](const std::vector<UnknownItem> &) {
        return std::optional<ControllerValues>();
    };
    hooks.confirmed = [&](std::size_t i, quint16) {
        if (progress)
            progress(int(i) + 1, int(steps.items.size()), steps.items[i]);
    };
    // The controller's settle before the read-back, as in the window, before anything else goes
    // out.
    hooks.allWritten = [&link] { link.settle(SettleBeforeReadBackMs); };

    WriteOutcome out;
    out.write = runCheckedWrite(link, steps, options, hooks);
    out.interrupted = link.isShutDown();
    out.tries = TriesPerSeries * (r.retries + 1);
    PortReport rep = report(port, Operation::Write, {});
    rep.record = writeRecord(out.write, RecordOrigin{});
    // Items that never went out are still part of what the write set out to send.
    ControllerValues planned = rep.record->sent.value_or(ControllerValues{});
    for (const auto &[item, value] : file.values.items)
        planned.items.try_emplace(item, value);
    rep.record->sent = planned;
    rep.outcome = std::move(out);
    return rep;
}

PortReport diffController(Link &link, const Request &r, const FileValues &file,
                          const QString &port) {
    DiffOutcome out;
    out.file = r.file;
    out.items = file.values;
    PortReport rep = report(port, Operation::Diff, {});
    UnitRecord &record = rep.record.emplace(newRecord(RecordKind::Comparison, RecordOrigin{}));
    record.sent = file.values;
    record.result = RecordResult::NoAnswer;
    try {
        const ValuesRead read = readControllerValues(link, r.corrections);
        if (!read.values) {
            out.failure = PortFailure::noReply(read.failedAt, read.fault);
        } else {
            out.held = *read.values;
            out.differences = differences(file.values, out.held);
            record.readBack = read.values;
            for (const Difference &d : out.differences)
                record.differing.push_back(d.item);
            std::sort(record.differing.begin(), record.differing.end());
            record.result = out.differences.empty() ? RecordResult::Same : RecordResult::Differs;
        }
    } catch (const PortError &e) {
        out.failure = PortFailure::portFailed(e);
    }
    rep.outcome = std::move(out);
    return rep;
}

PortReport switchController(Link &link, const Request &r, const QString &port) {
    CommandOutcome out;
    out.word = r.switchingWord;
    try {
        out.confirmed = sendSwitchingCommand(link, r.switching);
    } catch (const PortError &e) {
        out.failure = PortFailure::portFailed(e);
    }
    return report(port, Operation::Command, out);
}

MonitorRun::MonitorRun(Link &link, const Request &r, PortDevice device,
                       std::function<void(const ReadingRow &)> onRow, QObject *parent)
    : QObject(parent), m_link(link), m_request(r), m_device(std::move(device)),
      m_port(m_device.name()), m_onRow(std::move(onRow)) {}

void MonitorRun::stop() {
    if (m_stop)
        m_stop();
}

PortReport MonitorRun::run() {
    MonitorOutcome out;
    SamplingCycle cycle(m_link);
    ReadingCollector collector(cycle, m_port);
    // A port lost while the monitor runs (an adapter pulled out, a converter restarted) comes back
    // as the window's does; the ticks meanwhile say so.
    PortReopener reopener(m_link, [this] { return m_device; });
    reopener.noteOpened(m_device);
    QEventLoop loop;
    bool stopping = false, interrupted = false;
    connect(&collector, &ReadingCollector::rowReady, &loop, [&](const ReadingRow &row) {
        if (interrupted)
            return; // a tick cut short is no reading
        ++out.ticks;
        out.portLost += row.portLost ? 1 : 0;
        if (isEmptyRow(row))
            ++out.silent;
        else if (row.missed > 0)
            ++out.partial;
        m_onRow(row);
        if (m_request.count && out.ticks >= *m_request.count)
            stopping = true;
        if (stopping) {
            cycle.pause();
            loop.quit();
        }
    });
    m_stop = [&] {
        interrupted = true;
        cycle.pause();
        m_link.shutdown();
        loop.quit();
    };
    if (m_request.seconds)
        QTimer::singleShot(*m_request.seconds * 1000, &loop, [&] {
            stopping = true;
            cycle.pause();
            if (!m_link.busy())
                loop.quit();
        });
    // The first tick at once, the next ones on the cycle's own timer.
    cycle.resume();
    QTimer::singleShot(0, &cycle, &SamplingCycle::onTimer);
    loop.exec();
    m_stop = {};
    return report(m_port, Operation::Monitor, out);
}

PortReport reportController(Link &link, const Request &r, const QString &port,
                            const QString &toolVersion) {
    ReportOutcome out;
    PortReport rep = report(port, Operation::Report, {});
    UnitRecord &record = rep.record.emplace(newRecord(RecordKind::Report, RecordOrigin{}));
    record.result = RecordResult::NoAnswer;
    // Made before the read, so that the report's link counters include it.
    const WireLog log(link);
    ReportRead read;
    try {
        read = readForReport(link);
        if (!read.values)
            out.failure = PortFailure::noReply(read.failedAt, read.fault);
    } catch (const PortError &e) {
        out.failure = PortFailure::portFailed(e);
    }
    if (out.failure) {
        rep.outcome = std::move(out);
        return rep;
    }
    record.readBack = read.values;
    out.header = r.headerFor(port);
    const ReportData data =
        makeReportData(read, {out.header.site, out.header.serial, out.header.engineer}, port,
                       toolVersion, log.counters(), {});
    out.file = r.outputFor(port);
    const QByteArray pdf = reportPdf(data, r.language);
    record.fileName = r.outputToStandard() ? out.file : QFileInfo(out.file).absoluteFilePath();
    record.fileSha256 = sha256Hex(pdf);
    record.result = RecordResult::Saved;
    if (r.outputToStandard()) {
        rep.standardOutput = pdf;
    } else if (const FileWrite w = writeOutput(out.file, pdf, pdfKind(), overwrite(r)); !w.ok()) {
        out.notSaved = w.problem;
        record.result = RecordResult::NotSaved;
        record.fileSha256.clear(); // no file holds these bytes
    }
    out.saved = !out.notSaved;
    rep.outcome = std::move(out);
    return rep;
}

} // namespace qmx::cli
