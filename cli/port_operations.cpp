#include "port_operations.h"

#include "checked_write.h"
#include "cli_texts.h"
#include "commissioning_report.h"
#include "config_io.h"
#include "controller_values.h"
#include "file_access.h"
#include "item_words.h"
#include "item_write.h"
#include "port_words.h"
#include "read_check.h"
#include "refusal_text.h"
#include "replies.h"
#include "sampling_cycle.h"
#include "switching_command.h"
#include "wire_log.h"
#include "write_plan.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <span>

namespace qmx::cli {

namespace {

QString num(long long v) {
    return QString::number(v);
}

PortReport report(const QString &port, const char *operation) {
    PortReport r;
    r.port = port;
    r.json = {{QStringLiteral("port"), port},
              {QStringLiteral("operation"), QLatin1String(operation)}};
    return r;
}

// The end of a report: its status, the word scripts look at, and the human line that says it.
void finish(PortReport &r, Status status, const char *result, const QString &line) {
    r.status = status;
    r.json.insert(QStringLiteral("status"), static_cast<int>(status));
    r.json.insert(QStringLiteral("result"), QLatin1String(result));
    if (!line.isEmpty()) {
        r.lines.prepend(line);
        if (status != Status::Ok)
            r.json.insert(QStringLiteral("message"), line);
    }
}

QJsonObject itemJson(std::uint8_t item) {
    return {{QStringLiteral("item"), item},
            {QStringLiteral("name"), itemName(item, Language::English)}};
}

QJsonObject valueJson(std::uint8_t item, int value) {
    QJsonObject o = itemJson(item);
    o.insert(QStringLiteral("value"), value);
    return o;
}

QString functionNumber(Func f) {
    return QString::number(static_cast<int>(f));
}

QString faultText(ReadFault fault, Language l) {
    switch (fault) {
    case ReadFault::WrongCrc:
        return text(CliText::FaultWrongCrc, l);
    case ReadFault::WrongLength:
        return text(CliText::FaultWrongLength, l);
    case ReadFault::WrongAddressOrFunction:
        return text(CliText::FaultWrongAddressOrFunction, l);
    case ReadFault::Late:
        return text(CliText::FaultLate, l);
    case ReadFault::NoReply:
        break;
    }
    return text(CliText::FaultNoReply, l);
}

void noReply(PortReport &r, Func f, ReadFault fault, Language l) {
    r.json.insert(QStringLiteral("function"), static_cast<int>(f));
    r.json.insert(QStringLiteral("reason"), QLatin1String(reasonName(fault)));
    finish(r, Status::NoReply, "no_reply",
           text(CliText::NoReply, l).arg(r.port, functionNumber(f), faultText(fault, l)));
}

void portLost(PortReport &r, const PortError &e, Language l) {
    r.json.insert(QStringLiteral("reason"), QLatin1String(reasonName(e.kind())));
    finish(r, Status::NoReply, "port_failed",
           text(CliText::PortLost, l).arg(r.port, portErrorText(e, l)));
}

// Function 12 once more at the end of a read: the status as named fields, with the monitor's
// keys; null when no usable reply came (the values read stand all the same).
QJsonValue statusJson(Link &link) {
    const ReadResult got = link.read(Func::ReadStatus, Link::StatusWaitMs);
    const auto decoded = decodeStatus(byteSpan(got.reply));
    if (!got.accepted() || !decoded.ok())
        return QJsonValue();
    const TransferStatus status = transferStatus(decoded.value);
    QJsonObject o;
    for (const StatusField &f : statusFields(status))
        o.insert(QLatin1String(f.key.data(), qsizetype(f.key.size())),
                 QLatin1String(f.value.data(), qsizetype(f.value.size())));
    o.insert(QStringLiteral("version"), QString::number(status.versionTenths / 10.0, 'f', 1));
    return o;
}

QJsonObject outOfRangeJson(const HeldOutOfRange &h) {
    QJsonObject o = valueJson(h.item, h.value);
    o.insert(QStringLiteral("min"), h.lo);
    o.insert(QStringLiteral("max"), h.hi);
    return o;
}

QString namesOf(const std::vector<std::uint8_t> &items, Language l) {
    return itemList(items, l);
}

// What a write that ended early left, item by item: confirmed, sent but not confirmed, not sent,
// and what the controller holds now of those that went out when it could be read. Scripts get
// the same under sent_not_confirmed, not_sent and held_now (null: asked, no answer).
void addEarlyEnd(PortReport &out, const CheckedWriteResult &w, Language l) {
    const bool early =
        w.end == WriteEnd::Cancelled || w.end == WriteEnd::PortFailed || w.end == WriteEnd::Refused;
    if (!early || w.notWritten.empty())
        return;
    QJsonArray sent, notSent, held;
    std::vector<std::uint8_t> written, sentItems, wentOut;
    for (const auto &[item, value] : w.written) {
        written.push_back(item);
        wentOut.push_back(item);
    }
    if (w.sentNotConfirmed) {
        sent.append(valueJson(w.sentNotConfirmed->first, w.sentNotConfirmed->second));
        sentItems.push_back(w.sentNotConfirmed->first);
        wentOut.push_back(w.sentNotConfirmed->first);
    }
    for (std::uint8_t item : w.notSent())
        notSent.append(itemJson(item));
    out.json.insert(QStringLiteral("sent_not_confirmed"), sent);
    out.json.insert(QStringLiteral("not_sent"), notSent);
    out.lines << text(CliText::WriteItems, l)
                     .arg(out.port, namesOf(written, l), namesOf(sentItems, l),
                          namesOf(w.notSent(), l));
    if (!w.heldAfterEndAsked)
        return;
    if (!w.heldAfterEnd) {
        out.json.insert(QStringLiteral("held_now"), QJsonValue());
        out.lines << text(CliText::WriteHeldNow, l).arg(out.port, text(CliText::HeldNowUnknown, l));
        return;
    }
    QStringList shown;
    for (std::uint8_t item : wentOut)
        if (const auto it = w.heldAfterEnd->items.find(item); it != w.heldAfterEnd->items.end()) {
            held.append(valueJson(item, it->second));
            shown << QStringLiteral("%1 %2").arg(itemName(item, l), num(it->second));
        }
    out.json.insert(QStringLiteral("held_now"), held);
    out.lines << text(CliText::WriteHeldNow, l)
                     .arg(out.port, shown.join(l == Language::English ? QStringLiteral(", ")
                                                                      : QStringLiteral("、")));
}

} // namespace

QByteArray jsonLine(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

const char *reasonName(ReadFault fault) {
    switch (fault) {
    case ReadFault::WrongCrc:
        return "wrong_crc";
    case ReadFault::WrongLength:
        return "wrong_length";
    case ReadFault::WrongAddressOrFunction:
        return "wrong_address_or_function";
    case ReadFault::Late:
        return "late";
    case ReadFault::NoReply:
        break;
    }
    return "no_reply";
}

const char *reasonName(PortError::Kind kind) {
    switch (kind) {
    case PortError::Kind::Missing:
        return "port_missing";
    case PortError::Kind::Busy:
        return "port_busy";
    case PortError::Kind::Permission:
        return "permission";
    case PortError::Kind::Lost:
    case PortError::Kind::Closed:
        return "port_lost";
    case PortError::Kind::Ending:
        return "interrupted";
    case PortError::Kind::HostUnknown:
        return "host_unknown";
    case PortError::Kind::Refused:
        return "connection_refused";
    case PortError::Kind::NoAnswer:
        return "host_unreachable";
    case PortError::Kind::Failed:
        break;
    }
    return "port_failed";
}

std::vector<std::uint8_t> writeItems(bool corrections) {
    std::vector<std::uint8_t> items = parameterItems();
    if (corrections)
        items.insert(items.end(), correctionItems().begin(), correctionItems().end());
    return items;
}

namespace {
bool isSet(const Request &r, std::uint8_t item) {
    return std::any_of(r.setValues.begin(), r.setValues.end(),
                       [item](const auto &given) { return given.first == item; });
}

std::vector<std::uint8_t> requestItems(const Request &r) {
    std::vector<std::uint8_t> items = writeItems(r.corrections);
    // A correction given with --set goes without --corrections too, after the rest.
    for (std::uint8_t item : correctionItems())
        if (!r.corrections && isSet(r, item))
            items.push_back(item);
    return items;
}
} // namespace

namespace {
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What a write or a diff set out to send: the file's numbers (and --set's) by item.
ControllerValues valuesOf(const FileValues &file) {
    ControllerValues v;
    for (const auto &[item, value] : file.items)
        v.items[item] = value;
    return v;
}

// The file a write or diff takes: by name, or "-" for standard input.
ConfigFileLoad loadRequestFile(const Request &r) {
    if (r.file != QStringView(StandardStream))
        return loadConfigFile(r.file);
    QFile in;
    ConfigFileLoad out;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        out.problem = FileProblem{std::nullopt, in.errorString()};
        return out;
    }
    const QByteArray bytes = in.read(ConfigReadLimit + 1);
    if (bytes.size() > ConfigReadLimit) {
        out.problem = FileProblem{std::nullopt, text(CliText::InputTooLarge, r.language)};
        return out;
    }
    ConfigLoad parsed = parseConfigText(QString::fromLatin1(bytes));
    out.bytes = bytes;
    out.values = std::move(parsed.values);
    out.refusal = std::move(parsed.refusal);
    return out;
}
} // namespace

std::optional<FileValues> loadFileValues(const Request &r, QString *error) {
    const Language l = r.language;
    const ConfigFileLoad load = loadRequestFile(r);
    if (!load.values) {
        // The window keeps its Chinese message for a file of another kind; a call in English
        // gets it in English.
        const bool wrongHeader = load.refusal && load.refusal->fault == ConfigFault::WrongHeader;
        *error = text(CliText::FileRefused, l)
                     .arg(r.file, wrongHeader ? text(CliText::FileWrongHeader, l)
                                              : configFileLoadText(r.file, load, l));
        return std::nullopt;
    }
    FileValues out;
    out.config = *load.values;
    out.sha256 = sha256Hex(load.bytes);
    for (const auto &[item, value] : r.setValues)
        out.config.items[item] = value;
    // Each number checked against its item's range, as the window checks its page's values.
    for (std::uint8_t item : requestItems(r)) {
        const std::optional<int> value = out.config.at(item);
        if (!value)
            continue; // items 1 and 3 are not in a file: sent as the controller holds them
        const TakenValue v = takeNumber(item, *value);
        if (!v.value) {
            // A diff writes nothing: it says what it could not compare.
            const ValueRefusal &why = *v.refusal;
            const QString reason =
                r.operation == Operation::Diff
                    ? text(CliText::FileValueOutOfRange, l)
                          .arg(num(why.item), itemName(why.item, l), why.shown, num(why.lo),
                               num(why.hi))
                    : sentences(valueRefusalText(why, l), text(CommonText::NothingSent, l), l);
            *error = text(CliText::FileRefused, l).arg(r.file, reason);
            return std::nullopt;
        }
        out.items.emplace_back(item, *v.value);
    }
    return out;
}

std::optional<QString> outputProblem(const Request &r, const QString &port) {
    if (r.outputToStandard())
        return std::nullopt;
    const QString name = r.outputFor(port);
    const QFileInfo info(name);
    std::optional<NotRegular> notRegular;
    QString error;
    if (info.exists() && !info.isFile()) {
        notRegular = info.isDir() ? NotRegular::Folder : NotRegular::Other;
    } else {
        // A file made and removed in the same folder: what the save will need.
        QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.qmx920-cli-XXXXXX"));
        QFile existing(name);
        if (!probe.open())
            error = probe.errorString();
        else if (info.exists() && !existing.open(QIODevice::Append)) // opened, nothing written
            error = existing.errorString();
    }
    if (!notRegular && error.isEmpty())
        return std::nullopt;
    return text(CliText::FileRefused, r.language)
        .arg(name, fileProblem(notRegular, error, r.language));
}

PortReport readController(Link &link, const Request &r, const QString &port) {
    const Language l = r.language;
    PortReport out = report(port, "read");
    try {
        // The window's read (functions 1 and 3) and the corrections of the sampling cycle
        // (function 5): numbers as held, in range or not.
        const ValuesRead read = readControllerValues(link, true);
        if (!read.values) {
            noReply(out, read.failedAt, read.fault, l);
            return out;
        }
        const ControllerValues &all = *read.values;
        std::vector<HeldOutOfRange> outside = outOfRange(all);
        QJsonArray items, corrections, outsideJson;
        QStringList valueLines;
        std::vector<std::uint8_t> order = r.readItems.empty() ? writeItems(true) : r.readItems;
        // --items: only the items asked about are shown and judged.
        std::erase_if(outside, [&order](const HeldOutOfRange &h) {
            return std::find(order.begin(), order.end(), h.item) == order.end();
        });
        for (std::uint8_t item : order) {
            const int v = all.items.at(item);
            const auto bad = std::find_if(outside.begin(), outside.end(),
                                          [item](const auto &h) { return h.item == item; });
            QJsonObject o = valueJson(item, v);
            o.insert(QStringLiteral("in_range"), bad == outside.end());
            (isCorrection(item) ? corrections : items).append(o);
            if (bad == outside.end()) {
                valueLines
                    << text(CliText::Value, l).arg(port, num(item), itemName(item, l), num(v));
                continue;
            }
            outsideJson.append(outOfRangeJson(*bad));
            valueLines << text(CliText::ValueOutOfRange, l)
                              .arg(port, num(item), itemName(item, l), num(v), num(bad->lo),
                                   num(bad->hi));
        }
        out.json.insert(QStringLiteral("items"), items);
        out.json.insert(QStringLiteral("corrections"), corrections);
        out.json.insert(QStringLiteral("out_of_range"), outsideJson);
        out.json.insert(QStringLiteral("controller_status"), statusJson(link));
        if (!outside.empty()) {
            // Shown as held; never saved into a file that would carry them as settings.
            out.lines = valueLines;
            out.json.insert(QStringLiteral("reason"), QStringLiteral("out_of_range"));
            const HeldOutOfRange &first = outside.front();
            finish(out, Status::Differs, "out_of_range",
                   r.output.isEmpty() ? text(CliText::ReadOutOfRange, l).arg(port)
                                      : text(CliText::ReadRefused, l)
                                            .arg(port, itemName(first.item, l), num(first.value),
                                                 num(first.lo), num(first.hi)));
            return out;
        }
        const QString count = num(qsizetype(order.size()));
        if (r.output.isEmpty()) {
            out.lines = valueLines;
            finish(out, Status::Ok, "ok", text(CliText::ReadDone, l).arg(port, count));
            return out;
        }
        // The same file the window saves after reading this controller.
        // As a page the read went into holds them: the miss-phase box on or off.
        ControllerValues file;
        for (std::uint8_t item : fileItems())
            file.items[item] = all.items.at(item);
        file.items[MissPhaseItem] = all.items.at(MissPhaseItem) > 0 ? CheckChecked : CheckUnchecked;
        const QString name = r.outputFor(port);
        if (r.outputToStandard()) {
            out.file = configText(file).text.toLatin1() + "\r\n";
            finish(out, Status::Ok, "ok", text(CliText::ReadDone, l).arg(port, count));
            return out;
        }
        if (const auto problem = saveConfigFile(name, configText(file).text)) {
            finish(out, Status::Unsaved, "not_saved",
                   text(CliText::ReadNotSaved, l).arg(port, configNotSavedText(name, *problem, l)));
            return out;
        }
        out.json.insert(QStringLiteral("file"), name);
        finish(out, Status::Ok, "ok", text(CliText::ReadSaved, l).arg(port, count, name));
    } catch (const PortError &e) {
        portLost(out, e, l);
    }
    return out;
}

namespace {
QString frameHex(std::span<const std::uint8_t> frame) {
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
        .toHex(' ')
        .toUpper();
}
} // namespace

PortReport dryRunWrite(const Request &r, const FileValues &file, const QString &port) {
    const Language l = r.language;
    PortReport out = report(port, "write");
    out.json.insert(QStringLiteral("dry_run"), true);
    QJsonArray frames;
    const auto readFrame = [&](Func f) {
        const QString hex = frameHex(requestFrame(f));
        frames.append(QJsonObject{{QStringLiteral("function"), static_cast<int>(f)},
                                  {QStringLiteral("frame"), hex}});
        out.lines << text(CliText::DryRunRead, l).arg(port, functionNumber(f), hex);
    };
    const std::vector<std::uint8_t> items = requestItems(r);
    bool keeps = false;
    for (std::uint8_t item : {PriorityItem, GenContactItem})
        keeps = keeps ||
                (!isSet(r, item) && std::find(items.begin(), items.end(), item) != items.end());
    // The read before the write: the backup, and items 1 and 3 as the controller holds them.
    if (!r.noBackup || keeps) {
        readFrame(Func::ReadOptions);
        readFrame(Func::ReadParams);
        if (!r.noBackup)
            readFrame(Func::ReadCorrections);
    }
    bool corrections = false, parameters = false;
    for (std::uint8_t item : items) {
        const auto given = std::find_if(file.items.begin(), file.items.end(),
                                        [item](const auto &entry) { return entry.first == item; });
        (isCorrection(item) ? corrections : parameters) = true;
        if (given == file.items.end()) {
            frames.append(QJsonObject{{QStringLiteral("item"), item},
                                      {QStringLiteral("name"), itemName(item, Language::English)},
                                      {QStringLiteral("value"), QJsonValue()},
                                      {QStringLiteral("frame"), QJsonValue()}});
            out.lines << text(CliText::DryRunKept, l).arg(port, num(item), itemName(item, l));
            continue;
        }
        const QString hex = frameHex(commandFrame(Func::Write, item, given->second));
        QJsonObject o = valueJson(item, given->second);
        o.insert(QStringLiteral("frame"), hex);
        frames.append(o);
        out.lines << text(CliText::DryRunWrite, l)
                         .arg(port, num(item), itemName(item, l), num(given->second), hex);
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
    out.json.insert(QStringLiteral("frames"), frames);
    finish(out, Status::Ok, "dry_run",
           text(CliText::DryRunDone, l).arg(port, num(qsizetype(items.size()))));
    return out;
}

PortReport writeController(Link &link, const Request &r, const FileValues &file,
                           const QString &port, BackupStore *store, const Progress &progress) {
    const Language l = r.language;
    PortReport out = report(port, "write");
    CheckedWriteSteps steps;
    steps.items = requestItems(r);
    steps.take = [&file, &steps](std::size_t i) {
        TakenValue t;
        for (const auto &[item, value] : file.items)
            if (item == steps.items[i])
                t.value = value;
        return t;
    };
    CheckedWriteOptions options;
    options.backup = !r.noBackup && store;
    options.backupCorrections = options.backup;
    options.verify = !r.noVerify;
    // Not in a file: the controller's own values go back, never a default.
    for (std::uint8_t item : {PriorityItem, GenContactItem})
        if (!isSet(r, item))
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
    hooks.valuesForUnknown = [](const std::vector<std::uint8_t> &) {
        return std::optional<std::map<std::uint8_t, quint16>>();
    };
    hooks.confirmed = [&](std::size_t i, quint16) {
        if (progress)
            progress(int(i) + 1, int(steps.items.size()), steps.items[i]);
    };
    // The write's closing hold, as in the window, before anything else goes out.
    hooks.allWritten = [&link] { link.settle(WriteHoldMs); };

    const CheckedWriteResult w = runCheckedWrite(link, steps, options, hooks);
    out.record = writeRecord(w, RecordOrigin{});
    // Items that never went out are still part of what the write set out to send.
    ControllerValues planned = out.record->sent.value_or(ControllerValues{});
    for (const auto &[item, value] : valuesOf(file).items)
        planned.items.try_emplace(item, value);
    out.record->sent = planned;

    QJsonArray written, notWritten, differences;
    for (const auto &[item, value] : w.written)
        written.append(valueJson(item, value));
    for (std::uint8_t item : w.notWritten)
        notWritten.append(itemJson(item));
    for (const Difference &d : w.differences) {
        QJsonObject o = itemJson(d.item);
        o.insert(QStringLiteral("sent"), d.sent);
        o.insert(QStringLiteral("held"), d.held ? QJsonValue(d.held.value()) : QJsonValue());
        differences.append(o);
        out.lines << (d.held ? text(CliText::WriteHeld, l)
                                   .arg(port, num(d.item), itemName(d.item, l), num(d.sent),
                                        num(*d.held))
                             : text(CliText::WriteNotCarried, l)
                                   .arg(port, num(d.item), itemName(d.item, l), num(d.sent)));
    }
    out.json.insert(QStringLiteral("written"), written);
    out.json.insert(QStringLiteral("not_written"), notWritten);
    addEarlyEnd(out, w, l);
    out.json.insert(QStringLiteral("differences"), differences);
    out.json.insert(QStringLiteral("backup"),
                    w.backupPath.isEmpty() ? QJsonValue() : QJsonValue(w.backupPath));
    if (!w.backupPath.isEmpty())
        out.lines.prepend(text(CliText::BackupKept, l).arg(port, w.backupPath));

    const QString count = num(qsizetype(w.written.size()));
    switch (w.end) {
    case WriteEnd::Verified:
        finish(out, Status::Ok, "verified", text(CliText::WriteVerified, l).arg(port, count));
        break;
    case WriteEnd::Unchecked:
        finish(out, Status::Ok, "unchecked", text(CliText::WriteUnchecked, l).arg(port, count));
        break;
    case WriteEnd::Differs:
        finish(out, Status::Differs, "differs",
               w.differences.size() == 1
                   ? text(CliText::WriteDiffersOne, l).arg(port, count)
                   : text(CliText::WriteDiffers, l)
                         .arg(port, count, num(qsizetype(w.differences.size()))));
        break;
    case WriteEnd::NotVerified:
        finish(out, Status::NoReply, "not_verified",
               text(CliText::WriteNotVerified, l).arg(port, count));
        break;
    case WriteEnd::Refused: // the values were checked before the port was opened
        finish(out, Status::Usage, "refused",
               w.refusal ? valueRefusalText(*w.refusal, l) : QString());
        break;
    case WriteEnd::Cancelled: {
        if (link.isShutDown()) { // Ctrl+C or SIGTERM, not the controller
            finish(out, Status::NoReply, "interrupted",
                   text(CliText::WriteInterrupted, l).arg(port));
            break;
        }
        const std::uint8_t item = w.notWritten.empty() ? 0 : w.notWritten.front();
        finish(out, Status::NoReply, "not_confirmed",
               text(CliText::WriteStopped, l)
                   .arg(port, num(item), itemName(item, l),
                        num(qsizetype(TriesPerSeries) * (r.retries + 1))));
        break;
    }
    case WriteEnd::NoBackup:
        if (w.backup && w.backupProblem) {
            finish(out, Status::Unsaved, "backup_not_kept",
                   text(CliText::WriteBackupNotKept, l)
                       .arg(port, backupProblemText(*w.backupProblem, l)));
        } else {
            out.json.insert(QStringLiteral("function"), static_cast<int>(w.backupFailedAt));
            out.json.insert(QStringLiteral("reason"), QLatin1String(reasonName(w.backupFault)));
            finish(out, Status::NoReply, "no_reply",
                   text(CliText::WriteNoBackup, l)
                       .arg(port, functionNumber(w.backupFailedAt), faultText(w.backupFault, l)));
        }
        break;
    case WriteEnd::NeedsValues: {
        QStringList given;
        QJsonArray needed;
        for (std::uint8_t item : w.neededItems) {
            given << num(item) + QStringLiteral("=N");
            QJsonObject o = itemJson(item);
            const auto held = w.backup ? w.backup->values.at(item) : std::nullopt;
            o.insert(QStringLiteral("value"), held ? QJsonValue(*held) : QJsonValue());
            needed.append(o);
        }
        out.json.insert(QStringLiteral("needed"), needed);
        out.json.insert(QStringLiteral("reason"), QStringLiteral("out_of_range"));
        finish(
            out, Status::Usage, "values_needed",
            text(CliText::WriteValuesNeeded, l)
                .arg(port, namesOf(w.neededItems, l), QStringLiteral("--set ") + given.join(u',')));
        break;
    }
    case WriteEnd::PortFailed:
        if (link.isShutDown()) { // Ctrl+C during the hold or the read-back, not the port
            finish(out, Status::NoReply, "interrupted",
                   text(CliText::WriteInterrupted, l).arg(port));
            break;
        }
        finish(out, Status::NoReply, "port_failed", text(CliText::WritePortFailed, l).arg(port));
        break;
    }
    return out;
}

PortReport diffController(Link &link, const Request &r, const FileValues &file,
                          const QString &port) {
    const Language l = r.language;
    PortReport out = report(port, "diff");
    UnitRecord &record = out.record.emplace(newRecord(RecordKind::Comparison, RecordOrigin{}));
    record.sent = valuesOf(file);
    record.result = RecordResult::NoAnswer;
    try {
        const ValuesRead read = readControllerValues(link, r.corrections);
        if (!read.values) {
            noReply(out, read.failedAt, read.fault, l);
            return out;
        }
        record.readBack = read.values;
        const std::vector<Difference> diffs = differences(file.items, *read.values);
        QJsonArray items, differing;
        for (const auto &[item, value] : file.items) {
            QJsonObject o = itemJson(item);
            o.insert(QStringLiteral("file"), value);
            const auto held = read.values->items.find(item);
            o.insert(QStringLiteral("controller"),
                     held == read.values->items.end() ? QJsonValue() : QJsonValue(held->second));
            items.append(o);
        }
        for (const Difference &d : diffs) {
            QJsonObject o = itemJson(d.item);
            o.insert(QStringLiteral("file"), d.sent);
            o.insert(QStringLiteral("controller"),
                     d.held ? QJsonValue(d.held.value()) : QJsonValue());
            differing.append(o);
            out.lines << text(CliText::DiffItem, l)
                             .arg(port, num(d.item), itemName(d.item, l), num(d.sent),
                                  d.held ? num(*d.held) : QStringLiteral("-"));
            record.differing.push_back(d.item);
        }
        std::sort(record.differing.begin(), record.differing.end());
        record.result = diffs.empty() ? RecordResult::Same : RecordResult::Differs;
        out.json.insert(QStringLiteral("file"), r.file);
        out.json.insert(QStringLiteral("items"), items);
        out.json.insert(QStringLiteral("differences"), differing);
        const QString compared = num(qsizetype(file.items.size()));
        if (diffs.empty())
            finish(out, Status::Ok, "same", text(CliText::DiffSame, l).arg(port, compared, r.file));
        else
            finish(out, Status::Differs, "differs",
                   text(CliText::DiffDiffers, l)
                       .arg(port, num(qsizetype(diffs.size())), compared, r.file));
    } catch (const PortError &e) {
        portLost(out, e, l);
    }
    return out;
}

PortReport switchController(Link &link, const Request &r, const QString &port) {
    const Language l = r.language;
    PortReport out = report(port, "command");
    out.json.insert(QStringLiteral("command"), r.switchingWord);
    try {
        if (sendSwitchingCommand(link, r.switching))
            finish(out, Status::Ok, "confirmed",
                   text(CliText::CommandConfirmed, l).arg(port, r.switchingWord));
        else
            finish(out, Status::NoReply, "not_confirmed",
                   text(CliText::CommandNotConfirmed, l).arg(port, r.switchingWord));
    } catch (const PortError &e) {
        portLost(out, e, l);
    }
    return out;
}

bool isEmptyRow(const ReadingRow &row) {
    const auto none = [](const auto &values) {
        return std::none_of(values.begin(), values.end(), [](const auto &v) { return v; });
    };
    return none(row.volts) && !row.delays && none(row.corrections) && !row.status;
}

QString monitorLine(const ReadingRow &row, Language l) {
    const auto value = [](const std::optional<quint16> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    const auto phases = [&](std::size_t first) {
        return value(row.volts[first]) + u'/' + value(row.volts[first + 1]) + u'/' +
               value(row.volts[first + 2]);
    };
    QString line = text(CliText::MonitorSources, l)
                       .arg(row.port, isoTimeWithOffset(row.time), phases(0), value(row.volts[3]),
                            phases(4), value(row.volts[7]));
    if (row.delays)
        line += text(CliText::MonitorDelays, l)
                    .arg(QStringLiteral("%1/%2/%3")
                             .arg(row.delays->normal1)
                             .arg(row.delays->normal2)
                             .arg(row.delays->start));
    if (std::any_of(row.corrections.begin(), row.corrections.end(),
                    [](const auto &v) { return v.has_value(); })) {
        QStringList c;
        for (const auto &v : row.corrections)
            c << value(v);
        line += text(CliText::MonitorCorrections, l).arg(c.join(u'/'));
    }
    if (row.status) {
        QStringList fields;
        for (const StatusField &f : statusFields(*row.status))
            fields << QString::fromLatin1(f.key) + u'=' + QString::fromLatin1(f.value);
        line += text(CliText::MonitorStatus, l).arg(fields.join(u' '));
        line += text(CliText::MonitorVersion, l).arg(row.versionText());
    }
    return line;
}

MonitorRun::MonitorRun(Link &link, const Request &r, QString port,
                       std::function<void(const ReadingRow &)> onRow, QObject *parent)
    : QObject(parent), m_link(link), m_request(r), m_port(std::move(port)),
      m_onRow(std::move(onRow)) {}

void MonitorRun::stop() {
    if (m_stop)
        m_stop();
}

PortReport MonitorRun::run() {
    const Language l = m_request.language;
    PortReport out = report(m_port, "monitor");
    SamplingCycle cycle(m_link);
    ReadingCollector collector(cycle, m_port);
    QEventLoop loop;
    int ticks = 0, silent = 0, partial = 0;
    bool stopping = false, interrupted = false;
    connect(&collector, &ReadingCollector::rowReady, &loop, [&](const ReadingRow &row) {
        if (interrupted)
            return; // a tick cut short is no reading
        ++ticks;
        // A tick that lacked any reading it asked for is a fault, not a quiet gap: a controller
        // that never answers the status poll must not pass as a good one.
        if (isEmptyRow(row))
            ++silent;
        else if (row.missed > 0)
            ++partial;
        m_onRow(row);
        if (m_request.count && ticks >= *m_request.count)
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
    out.json.insert(QStringLiteral("ticks"), ticks);
    out.json.insert(QStringLiteral("silent_ticks"), silent);
    out.json.insert(QStringLiteral("partial_ticks"), partial);
    const char *result = silent > 0 ? "no_reply" : partial > 0 ? "partial" : "ok";
    finish(out, silent + partial > 0 ? Status::NoReply : Status::Ok, result,
           text(CliText::MonitorEnd, l).arg(m_port, num(ticks), num(silent), num(partial)));
    return out;
}

PortReport reportController(Link &link, const Request &r, const QString &port,
                            const QString &toolVersion) {
    const Language l = r.language;
    PortReport out = report(port, "report");
    UnitRecord &record = out.record.emplace(newRecord(RecordKind::Report, RecordOrigin{}));
    record.result = RecordResult::NoAnswer;
    // Made before the read, so that the report's link counters include it.
    const WireLog log(link);
    ReportRead read;
    try {
        read = readForReport(link);
    } catch (const PortError &e) {
        portLost(out, e, l);
        return out;
    }
    if (!read.values) {
        noReply(out, read.failedAt, read.fault, l);
        return out;
    }
    record.readBack = read.values;
    const UnitHeader header = r.headerFor(port);
    const ReportData data = makeReportData(read, {header.site, header.serial, header.engineer},
                                           port, toolVersion, log.counters(), {});
    out.json.insert(QStringLiteral("site"), header.site);
    out.json.insert(QStringLiteral("serial"), header.serial);
    out.json.insert(QStringLiteral("engineer"), header.engineer);
    const QString name = r.outputFor(port);
    const QByteArray pdf = reportPdf(data, l);
    record.fileName = r.outputToStandard() ? name : QFileInfo(name).absoluteFilePath();
    record.fileSha256 = sha256Hex(pdf);
    record.result = RecordResult::Saved;
    if (r.outputToStandard()) {
        out.file = pdf;
        finish(out, Status::Ok, "ok", text(CliText::ReportSaved, l).arg(port, name));
        return out;
    }
    const FileWrite w = saveRegularFile(name, pdf);
    if (!w.ok()) {
        record.result = RecordResult::NotSaved;
        record.fileSha256.clear(); // no file holds these bytes
        finish(out, Status::Unsaved, "not_saved",
               text(CliText::ReadNotSaved, l)
                   .arg(port, text(CliText::FileRefused, l)
                                  .arg(name, fileProblem(w.notRegular, w.error, l))));
        return out;
    }
    out.json.insert(QStringLiteral("file"), name);
    finish(out, Status::Ok, "ok", text(CliText::ReportSaved, l).arg(port, name));
    return out;
}

} // namespace qmx::cli
