/*
 * Turns a PortReport, a port-list entry or a call-level event into one JSON object for scripts.
 * reportJson sets the status, result and reason from verdictOf and the message from the first line
 * of reportLines, then std::visit picks the add overload for the outcome's alternative, which
 * appends that operation's own keys. The item helpers give every entry the same "item" and "name"
 * keys, orNull turns an empty optional into null so the key is still present, and jsonLine writes
 * the finished object as one compact line.
 */
#include "result_json.h"

#include "item_words.h"
#include "port_words.h"
#include "result_text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace qmx::cli {

namespace {

// Names in JSON are the item table's English ones, whatever the call's language.
QJsonObject itemJson(std::uint8_t item) {
    // The base of every item-bearing entry; valueJson and the outcome adders insert further keys
    // into this object.
    return {{QStringLiteral("item"), item},
            {QStringLiteral("name"), itemName(item, Language::English)}};
}

// Used for values read, pairs written and values held, so all of them have the same three keys.
QJsonObject valueJson(std::uint8_t item, int value) {
    QJsonObject o = itemJson(item);
    o.insert(QStringLiteral("value"), value);
    return o;
}

// An empty optional becomes JSON null rather than a missing key, so a script can rely on the key
// being there.
template <typename T> QJsonValue orNull(const std::optional<T> &v) {
    return v ? QJsonValue(*v) : QJsonValue();
}

// Bytes as uppercase hex pairs separated by spaces: {0x01, 0xAB} gives "01 AB", the same form the
// text printer uses.
QString hex(const std::vector<std::uint8_t> &frame) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
            .toHex(' ')
            .toUpper());
}

// Adds only a failure's extra details; the reason and the message are already set by reportJson.
// Other kinds of failure add nothing here.
void addFailure(QJsonObject &o, const PortFailure &f) {
    if (f.kind == PortFailure::Kind::NoReply)
        o.insert(QStringLiteral("function"), static_cast<int>(f.function));
    if (f.kind == PortFailure::Kind::NotOpened && f.error &&
        f.error->kind() == PortError::Kind::Busy)
        o.insert(QStringLiteral("pid"), orNull(f.error->holderPid()));
}

// The status reply as named fields, with the monitor's keys; null when none usable came.
QJsonValue statusJson(const std::optional<TransferStatus> &status) {
    if (!status)
        return QJsonValue();
    QJsonObject o;
    // Each status field's key and value are copied as Latin-1 strings.
    for (const StatusField &f : statusFields(*status))
        o.insert(QLatin1String(f.key.data(), qsizetype(f.key.size())),
                 QLatin1String(f.value.data(), qsizetype(f.value.size())));
    // versionTenths divided by ten, with one decimal, as a string: 23 gives "2.3".
    o.insert(QStringLiteral("version"), QString::number(status->versionTenths / 10.0, 'f', 1));
    return o;
}

void add(QJsonObject &o, const PortFailure &f) {
    addFailure(o, f);
}

void add(QJsonObject &o, const ReadOutcome &r) {
    // A failed read carries only the failure's keys: no items, corrections or status.
    if (r.failure)
        return addFailure(o, *r.failure);
    QJsonArray items, corrections, outside;
    // Each shown item goes to "corrections" or "items" by isCorrection, with in_range false when
    // it appears in `outside`; such items also get an out_of_range entry with the value recorded
    // there and its bounds.
    for (std::uint8_t item : r.shown) {
        const auto bad = std::find_if(r.outside.begin(), r.outside.end(),
                                      [item](const auto &h) { return h.item == item; });
        QJsonObject v = valueJson(item, r.values.items.at(item));
        v.insert(QStringLiteral("in_range"), bad == r.outside.end());
        (isCorrection(item) ? corrections : items).append(v);
        if (bad == r.outside.end())
            continue;
        QJsonObject h = valueJson(item, bad->value);
        h.insert(QStringLiteral("min"), bad->lo);
        h.insert(QStringLiteral("max"), bad->hi);
        outside.append(h);
    }
    o.insert(QStringLiteral("items"), items);
    o.insert(QStringLiteral("corrections"), corrections);
    o.insert(QStringLiteral("out_of_range"), outside);
    o.insert(QStringLiteral("controller_status"), statusJson(r.status));
    // "-" means the bytes went to standard output, so "file" is set only for a real file that was
    // written.
    if (r.saved && r.file != QStringView(StandardStream))
        o.insert(QStringLiteral("file"), r.file);
}

// What a write that ended early left: sent_not_confirmed, not_sent and held_now (null: asked,
// no answer).
void addEarlyEnd(QJsonObject &o, const CheckedWriteResult &w) {
    // The same test as earlyEndLines, so the JSON and the text describe the same early ends.
    const bool early =
        w.end == WriteEnd::Cancelled || w.end == WriteEnd::PortFailed || w.end == WriteEnd::Refused;
    if (!early || w.notWritten.empty())
        return;
    QJsonArray sent, notSent, held;
    // The written items followed by the one sent but not confirmed; held_now is reported only for
    // these.
    std::vector<std::uint8_t> wentOut;
    for (const auto &[item, value] : w.written)
        wentOut.push_back(item);
    if (w.sentNotConfirmed) {
        sent.append(valueJson(w.sentNotConfirmed->first, w.sentNotConfirmed->second));
        wentOut.push_back(w.sentNotConfirmed->first);
    }
    for (std::uint8_t item : w.notSent())
        notSent.append(itemJson(item));
    o.insert(QStringLiteral("sent_not_confirmed"), sent);
    o.insert(QStringLiteral("not_sent"), notSent);
    // Not asked: no held_now key at all. Asked but unanswered: held_now is null. Otherwise it is
    // an array.
    if (!w.heldAfterEndAsked)
        return;
    if (!w.heldAfterEnd) {
        o.insert(QStringLiteral("held_now"), QJsonValue());
        return;
    }
    // Items missing from the read taken after the end are left out of held_now rather than shown
    // as null.
    for (std::uint8_t item : wentOut)
        if (const auto it = w.heldAfterEnd->items.find(item); it != w.heldAfterEnd->items.end())
            held.append(valueJson(item, it->second));
    o.insert(QStringLiteral("held_now"), held);
}

void add(QJsonObject &o, const WriteOutcome &out) {
    const CheckedWriteResult &w = out.write;
    QJsonArray written, notWritten, differences;
    // "written", "not_written", "differences" and "backup" are present for every write; the
    // early-end keys are inserted among them only when the write ended early.
    for (const auto &[item, value] : w.written)
        written.append(valueJson(item, value));
    for (std::uint8_t item : w.notWritten)
        notWritten.append(itemJson(item));
    for (const Difference &d : w.differences) {
        QJsonObject x = itemJson(d.item);
        x.insert(QStringLiteral("sent"), d.sent);
        x.insert(QStringLiteral("held"), orNull(d.held));
        differences.append(x);
    }
    o.insert(QStringLiteral("written"), written);
    o.insert(QStringLiteral("not_written"), notWritten);
    addEarlyEnd(o, w);
    o.insert(QStringLiteral("differences"), differences);
    o.insert(QStringLiteral("backup"),
             w.backupPath.isEmpty() ? QJsonValue() : QJsonValue(w.backupPath));
    // Gives the function whose backup read failed; a backup that was read but not kept has no
    // failing function, so the key is left out.
    if (w.end == WriteEnd::NoBackup && !(w.backup && w.backupProblem))
        o.insert(QStringLiteral("function"), static_cast<int>(w.backupFailedAt));
    if (w.end == WriteEnd::NotVerified)
        o.insert(QStringLiteral("function"), static_cast<int>(w.readBackFailedAt));
    if (w.end == WriteEnd::NeedsValues) {
        QJsonArray needed;
        // For each needed item: what the backup says it holds (null without a backup, or when the
        // backup has no value) and the value a new unit is set up with.
        for (std::uint8_t item : w.neededItems) {
            QJsonObject x = itemJson(item);
            x.insert(QStringLiteral("value"),
                     orNull(w.backup ? w.backup->values.at(item) : std::nullopt));
            x.insert(QStringLiteral("new_unit_value"), orNull(newUnitValue(item)));
            needed.append(x);
        }
        o.insert(QStringLiteral("needed"), needed);
    }
}

void add(QJsonObject &o, const DryRunOutcome &d) {
    QJsonArray frames;
    // Read requests carry their function number and frame; item writes carry item, value and
    // frame, both null when the value is the controller's own and not known before the read.
    for (const DryRunFrame &f : d.frames) {
        if (f.read) {
            frames.append(QJsonObject{{QStringLiteral("function"), static_cast<int>(*f.read)},
                                      {QStringLiteral("frame"), hex(f.frame)}});
            continue;
        }
        QJsonObject x = itemJson(f.item);
        x.insert(QStringLiteral("value"), orNull(f.value));
        x.insert(QStringLiteral("frame"), f.value ? QJsonValue(hex(f.frame)) : QJsonValue());
        frames.append(x);
    }
    o.insert(QStringLiteral("dry_run"), true);
    o.insert(QStringLiteral("frames"), frames);
}

void add(QJsonObject &o, const DiffOutcome &d) {
    if (d.failure)
        return addFailure(o, *d.failure);
    QJsonArray items, differing;
    // Every item in the file with the controller's value, null where it holds none; the differing
    // items are listed again on their own.
    for (const auto &[item, value] : d.items) {
        QJsonObject x = itemJson(item);
        x.insert(QStringLiteral("file"), value);
        x.insert(QStringLiteral("controller"), orNull(d.held.at(item)));
        items.append(x);
    }
    for (const Difference &x : d.differences) {
        QJsonObject y = itemJson(x.item);
        y.insert(QStringLiteral("file"), x.sent);
        y.insert(QStringLiteral("controller"), orNull(x.held));
        differing.append(y);
    }
    o.insert(QStringLiteral("file"), d.file);
    o.insert(QStringLiteral("items"), items);
    o.insert(QStringLiteral("differences"), differing);
}

void add(QJsonObject &o, const CommandOutcome &c) {
    // "command" is present even when the command failed.
    o.insert(QStringLiteral("command"), c.word);
    if (c.failure)
        addFailure(o, *c.failure);
}

void add(QJsonObject &o, const ReportOutcome &r) {
    if (r.failure)
        return addFailure(o, *r.failure);
    // The report's header fields; "file" follows the same rule as for a read.
    o.insert(QStringLiteral("site"), r.header.site);
    o.insert(QStringLiteral("serial"), r.header.serial);
    o.insert(QStringLiteral("engineer"), r.header.engineer);
    if (r.saved && r.file != QStringView(StandardStream))
        o.insert(QStringLiteral("file"), r.file);
}

void add(QJsonObject &o, const MonitorOutcome &m) {
    // Only the counts; the per-tick readings are not part of this object.
    o.insert(QStringLiteral("ticks"), m.ticks);
    o.insert(QStringLiteral("silent_ticks"), m.silent);
    o.insert(QStringLiteral("partial_ticks"), m.partial);
    o.insert(QStringLiteral("port_lost_ticks"), m.portLost);
}

} // namespace

QJsonObject reportJson(const PortReport &r, Language l) {
    const Verdict v = verdictOf(r);
    QJsonObject o{{QStringLiteral("port"), r.port},
                  {QStringLiteral("operation"), QLatin1String(operationName(r.operation))},
                  {QStringLiteral("status"), static_cast<int>(v.status)},
                  {QStringLiteral("result"), QLatin1String(v.result)}};
    if (v.reason)
        o.insert(QStringLiteral("reason"), QLatin1String(v.reason));
    // A message only when the status is not Ok; value(0) gives an empty string if the text printer
    // returned no lines.
    if (v.status != Status::Ok)
        o.insert(QStringLiteral("message"), reportLines(r, l).value(0));
    // Chooses the add overload for whichever alternative the outcome holds.
    std::visit([&o](const auto &outcome) { add(o, outcome); }, r.outcome);
    // No record keys at all when no record was made.
    if (r.recordKept) {
        // An id is named only for a record on the disk; one that neither the records file nor
        // the folder beside it took has none to look up.
        o.insert(QStringLiteral("record"),
                 *r.recordKept == Kept::NotKept ? QJsonValue() : QJsonValue(r.recordId));
        // A record that is on the disk but sits in the folder beside the records file is flagged.
        if (*r.recordKept == Kept::InFolder)
            o.insert(QStringLiteral("record_waits_for_file"), true);
    }
    return o;
}

QJsonObject portListJson(const PortListEntry &e, Language l) {
    using State = PortListEntry::State;
    QJsonObject o{{QStringLiteral("port"), portName(e.number)},
                  {QStringLiteral("device"), e.device}};
    // Network ports report "reachable"; devices report "present" (anything but Absent) and
    // "opens".
    if (e.state == State::Reachable || e.state == State::Unreachable) {
        o.insert(QStringLiteral("network"), true);
        o.insert(QStringLiteral("reachable"), e.state == State::Reachable);
        if (e.error)
            o.insert(QStringLiteral("reason"), QLatin1String(reasonName(e.error->kind())));
    } else {
        o.insert(QStringLiteral("present"), e.state != State::Absent);
        o.insert(QStringLiteral("opens"), e.state == State::Opens);
    }
    QString why;
    // An access problem takes precedence over a port error as the explanation.
    if (e.access)
        why = portAccessText({*e.access}, l);
    else if (e.error)
        why = portErrorText(*e.error, l);
    if (!why.isEmpty())
        o.insert(QStringLiteral("why"), why);
    return o;
}

QJsonObject eventJson(const char *event, const char *reason, const QString &message) {
    return {{QStringLiteral("event"), QLatin1String(event)},
            {QStringLiteral("reason"), QLatin1String(reason)},
            {QStringLiteral("message"), message}};
}

QByteArray jsonLine(const QJsonObject &o) {
    // Compact output keeps the object on a single line, since JSON strings escape any newlines
    // they contain.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace qmx::cli
