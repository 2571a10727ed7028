#include "history.h"

#include "cli_texts.h"
#include "item_words.h"
#include "items.h"
#include "reading_row.h"
#include "result_json.h"
#include "test_record_text.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <memory>

namespace qmx::cli {

const char *storeFaultName(StoreFault fault) {
    switch (fault) {
    case StoreFault::NoDriver:
        return "no_driver";
    case StoreFault::CannotOpen:
        return "cannot_open";
    case StoreFault::Damaged:
        return "damaged";
    case StoreFault::Locked:
        return "locked";
    case StoreFault::NewerSchema:
        return "newer_schema";
    case StoreFault::DiskFull:
        return "disk_full";
    case StoreFault::Unreachable:
        return "unreachable";
    case StoreFault::LoginRefused:
        return "login_refused";
    case StoreFault::NoDatabase:
        return "no_database";
    case StoreFault::BadSettings:
        return "bad_settings";
    case StoreFault::QueryFailed:
        break;
    }
    return "query_failed";
}

QString storeProblemText(const StoreProblem &p, Language l) {
    QString why;
    switch (p.fault) {
    case StoreFault::NoDriver:
        why = text(CliText::StoreNoDriver, l).arg(p.detail);
        break;
    case StoreFault::CannotOpen:
        why = text(CliText::StoreCannotOpen, l).arg(p.detail);
        break;
    case StoreFault::Damaged:
        why = text(CliText::StoreDamaged, l).arg(p.detail);
        break;
    case StoreFault::Locked:
        why = text(CliText::StoreLocked, l).arg(p.detail);
        break;
    case StoreFault::NewerSchema:
        why = text(CliText::StoreNewerSchema, l).arg(p.detail).arg(p.schemaVersion);
        break;
    case StoreFault::DiskFull:
        why = text(CliText::StoreDiskFull, l).arg(p.detail);
        break;
    case StoreFault::Unreachable:
        why = text(CliText::StoreUnreachable, l).arg(p.detail);
        break;
    case StoreFault::LoginRefused:
        why = text(CliText::StoreLoginRefused, l).arg(p.detail);
        break;
    case StoreFault::NoDatabase:
        why = text(CliText::StoreNoDatabase, l).arg(p.detail);
        break;
    case StoreFault::BadSettings:
        why = text(CliText::StoreBadSettings, l).arg(p.detail).arg(p.line);
        break;
    case StoreFault::QueryFailed:
        why = text(CliText::StoreQueryFailed, l);
        break;
    }
    // A server's words may run over several lines; the message stays one.
    return p.reason.isEmpty()
               ? why
               : text(CliText::StoreProblemReason, l).arg(why, p.reason.simplified());
}

namespace {

// Text from the operator or another bench shown on one line: a control character in a serial
// must not start a line of its own, nor move the terminal's cursor.
QString oneLine(const QString &s) {
    QString out = s;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return out;
}

QString orDash(const QString &s) {
    return s.isEmpty() ? QStringLiteral("-") : oneLine(s);
}

// A field of a CSV row: quoted when it holds a separator, a quote or a line end; a field that a
// spreadsheet would take for a formula gets a leading apostrophe, so that opening the export
// never runs what a serial or a file name holds.
QString csvField(const QString &s) {
    QString v = s;
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!v.isEmpty() && formulaStarts.contains(v.front()))
        v.prepend(u'\'');
    if (v.contains(u',') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r'))
        return u'"' + v.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return v;
}

// Items by the item table's keys, as the records' JSON names them.
QString itemKeys(const std::vector<std::uint8_t> &items) {
    QStringList out;
    for (std::uint8_t item : items)
        if (const ItemInfo *row = findItem(item))
            out << QString::fromLatin1(row->key.data(), qsizetype(row->key.size()));
    return out.join(u' ');
}

// Columns on a terminal: a Chinese character takes two.
int displayWidth(const QString &s) {
    int w = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
                          (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                          (u >= 0xFFE0 && u <= 0xFFE6);
        w += wide ? 2 : 1;
    }
    return w;
}

QString padded(const QString &s, int width) {
    return s + QString(std::max(0, width - displayWidth(s)), u' ');
}

QString valueText(std::uint8_t item, std::optional<int> v, Language l) {
    if (!v)
        return QStringLiteral("-");
    if (*v < 0 || *v > 0xFFFF)
        return QString::number(*v);
    return itemValueText(item, quint16(*v), l);
}

QString fateText(ItemFate fate, Language l) {
    switch (fate) {
    case ItemFate::Written:
        return text(CliText::FateWritten, l);
    case ItemFate::SentUnconfirmed:
        return text(CliText::FateSentUnconfirmed, l);
    case ItemFate::NotSent:
        break;
    }
    return text(CliText::FateNotSent, l);
}

// Every item the record holds anything of, in the write's order, then any other by number.
std::vector<std::uint8_t> recordItems(const UnitRecord &r) {
    std::vector<std::uint8_t> seen;
    for (const auto *values : {&r.before, &r.sent, &r.readBack})
        if (*values)
            for (const auto &[item, value] : (*values)->items)
                seen.push_back(item);
    for (const RecordedItem &i : r.items)
        seen.push_back(i.item);
    std::vector<std::uint8_t> order = parameterItems();
    order.insert(order.end(), correctionItems().begin(), correctionItems().end());
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    std::vector<std::uint8_t> out;
    for (std::uint8_t item : order)
        if (std::binary_search(seen.begin(), seen.end(), item))
            out.push_back(item);
    for (std::uint8_t item : seen)
        if (std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(item);
    return out;
}

} // namespace

QString historyLine(const UnitRecord &r) {
    return QStringList{isoTimeWithOffset(r.time),
                       recordKindName(r.kind),
                       recordResultName(r.result),
                       orDash(r.port),
                       orDash(r.serial),
                       orDash(r.origin.program),
                       r.id}
        .join(QStringLiteral("  "));
}

QString historyCsvHeader() {
    return QStringLiteral("id,time,kind,result,host,user,program,program_version,port,"
                          "port_location,serial,differing_items,backup,file,file_sha256");
}

QString historyCsvRow(const UnitRecord &r) {
    return QStringList{csvField(r.id),
                       csvField(isoTimeWithOffset(r.time)),
                       recordKindName(r.kind),
                       recordResultName(r.result),
                       csvField(r.origin.host),
                       csvField(r.origin.user),
                       csvField(r.origin.program),
                       csvField(r.origin.programVersion),
                       csvField(r.port),
                       csvField(r.portLocation),
                       csvField(r.serial),
                       itemKeys(r.differing),
                       csvField(r.backupPath),
                       csvField(r.fileName),
                       r.fileSha256}
        .join(u',');
}

QStringList recordInFull(const UnitRecord &r, Language l) {
    QStringList out;
    out << text(CliText::RecordId, l).arg(r.id)
        << text(CliText::RecordTime, l).arg(isoTimeWithOffset(r.time))
        << text(CliText::RecordKindResult, l)
               .arg(recordKindName(r.kind), recordResultName(r.result))
        << text(CliText::RecordBy, l)
               .arg(orDash(r.origin.user), orDash(r.origin.host), orDash(r.origin.program),
                    orDash(r.origin.programVersion))
        << text(CliText::RecordPort, l).arg(orDash(r.port), orDash(r.portLocation))
        << text(CliText::RecordSerial, l).arg(orDash(r.serial));
    if (!r.backupPath.isEmpty())
        out << text(CliText::RecordBackup, l).arg(oneLine(r.backupPath));
    if (!r.fileName.isEmpty())
        out << text(CliText::RecordFile, l).arg(oneLine(r.fileName), orDash(r.fileSha256));
    if (!r.differing.empty())
        out << text(CliText::RecordDiffering, l).arg(itemList(r.differing, l));

    // The value columns a record of its kind holds, side by side.
    struct Column {
        QString title;
        const std::optional<ControllerValues> *values;
    };
    std::vector<Column> columns;
    switch (r.kind) {
    case RecordKind::Write:
        columns = {{text(CliText::RecordColumnBefore, l), &r.before},
                   {text(CliText::RecordColumnSent, l), &r.sent},
                   {text(CliText::RecordColumnReadBack, l), &r.readBack}};
        break;
    case RecordKind::Comparison:
        columns = {{text(CliText::RecordColumnCompared, l), &r.sent},
                   {text(CliText::RecordColumnController, l), &r.readBack}};
        break;
    case RecordKind::Report:
        columns = {{text(CliText::RecordColumnController, l), &r.readBack}};
        break;
    case RecordKind::Test: // no values of its own: the steps, and the write's own records
        out << testRecordLines(r, l);
        return out;
    }
    const std::vector<std::uint8_t> items = recordItems(r);
    if (items.empty())
        return out;
    const bool fates = !r.items.empty();
    std::vector<QStringList> rows;
    QStringList header{text(CliText::RecordColumnItem, l)};
    for (const Column &c : columns)
        header << c.title;
    if (fates)
        header << text(CliText::RecordColumnFate, l);
    rows.push_back(header);
    for (std::uint8_t item : items) {
        QStringList row{QStringLiteral("%1 %2").arg(item).arg(itemName(item, l))};
        for (const Column &c : columns)
            row << valueText(item, *c.values ? (*c.values)->at(item) : std::nullopt, l);
        if (fates) {
            const auto fate =
                std::find_if(r.items.begin(), r.items.end(),
                             [item](const RecordedItem &i) { return i.item == item; });
            row << (fate == r.items.end() ? QStringLiteral("-") : fateText(fate->fate, l));
        }
        rows.push_back(row);
    }
    std::vector<int> widths(std::size_t(header.size()), 0);
    for (const QStringList &row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], displayWidth(row[c]));
    out << QString();
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? padded(row[c], widths[std::size_t(c)] + 2) : row[c];
        out << line;
    }
    return out;
}

namespace {

// The store history reads: the shared database when one is set up, else this machine's file.
// Null with no problem when there is no file yet: nothing was recorded here.
std::unique_ptr<RecordStore> openForReading(StoreProblem *why, bool *failed) {
    const StoreProblem untouched = *why;
    const std::optional<SharedStoreSettings> shared = loadSharedStoreSettings(why);
    if (shared) {
        auto store = RecordStore::openShared(*shared, why);
        *failed = !store;
        return store;
    }
    if (*why != untouched) {
        *failed = true;
        return nullptr;
    }
    const QString path = RecordStore::defaultLocalPath();
    // Reading makes nothing: no file, no records.
    if (!QFileInfo::exists(path))
        return nullptr;
    auto store = RecordStore::openLocal(path, why);
    *failed = !store;
    return store;
}

} // namespace

Status showHistory(const Request &r, QTextStream &out, QTextStream &err) {
    const Language l = r.language;
    const HistoryQuery &q = r.history;
    StoreProblem why;
    bool failed = false;
    const auto unreadable = [&] {
        err << "qmx920-cli: " << text(CliText::HistoryUnreadable, l).arg(storeProblemText(why, l))
            << Qt::endl;
        return RecordsUnreadable;
    };
    const std::unique_ptr<RecordStore> store = openForReading(&why, &failed);
    if (failed)
        return unreadable();
    if (!q.id.isEmpty()) {
        const StoreProblem untouched = why;
        const std::optional<UnitRecord> found = store ? store->byId(q.id, &why) : std::nullopt;
        if (!found && why != untouched)
            return unreadable();
        if (!found) {
            err << "qmx920-cli: " << text(CliText::HistoryNoSuchRecord, l).arg(oneLine(q.id))
                << Qt::endl;
            return Status::Differs;
        }
        if (r.json)
            out << jsonLine(recordToJson(*found)) << '\n';
        else
            for (const QString &line : recordInFull(*found, l))
                out << line << '\n';
        out.flush();
        return Status::Ok;
    }
    std::vector<UnitRecord> found;
    if (store) {
        auto got = store->find(q.filter, &why);
        if (!got)
            return unreadable();
        found = std::move(*got);
    }
    if (q.csv)
        out << historyCsvHeader() << '\n';
    for (const UnitRecord &record : found) {
        if (q.csv)
            out << historyCsvRow(record) << '\n';
        else if (r.json)
            out << jsonLine(recordToJson(record)) << '\n';
        else
            out << historyLine(record) << '\n';
    }
    out.flush();
    return Status::Ok;
}

} // namespace qmx::cli
