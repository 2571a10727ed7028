/*
 * Prints what the record finder returns, either one record in full or a filtered list a page at a
 * time, as plain lines, CSV rows or JSON. showHistory picks the path: with an id it hands over to
 * showOne, which may also write that record's certificate; otherwise it pulls pages from one
 * RecordFinder until the last page or the limit. Free text from operators and other benches passes
 * through oneLine or orDash, and recordInFull lines up its value table by terminal columns through
 * displayWidth. Problems with the shared database or this machine's records are said on standard
 * error only after the results.
 */
#include "history.h"

#include "certificate.h"
#include "cli_texts.h"
#include "item_words.h"
#include "reading_row.h"
#include "record_finder.h"
#include "record_words.h"
#include "refusal_text.h"
#include "result_json.h"
#include "store_words.h"
#include "test_record_text.h"

#include <QJsonObject>

#include <algorithm>

namespace qmx::cli {

namespace {

// How long history waits for the shared database (and a held records file) before it shows
// this machine's records instead, and how many records it reads at a time.
constexpr int HistoryWaitMs = 2500;
constexpr int PageRecords = 500;

// Text from the operator or another bench shown on one line: a control character in a serial
// must not start a line of its own, nor move the terminal's cursor.
QString oneLine(const QString &s) {
    // Only characters of category Cc are replaced, one for one, so the length is kept; tabs and
    // newlines become '?' as well, while format characters pass unchanged.
    QString out = s;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return out;
}

// An empty field prints as "-" so the two-space-separated fields of a history line keep their
// count; a field made only of control characters prints as question marks, not a dash.
QString orDash(const QString &s) {
    return s.isEmpty() ? QStringLiteral("-") : oneLine(s);
}

// Columns on a terminal: a Chinese character takes two.
int displayWidth(const QString &s) {
    // Counts UTF-16 units: a surrogate pair counts as two columns whatever its real width, and a
    // combining mark counts as one. For example, two Chinese characters followed by "A" give 2+2+1
    // = 5.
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
    // A string already as wide as width or wider gets no spaces and is never cut; a 5-column
    // string padded to 7 gets 2 spaces.
    return s + QString(std::max(0, width - displayWidth(s)), u' ');
}

// One line on standard error after the results: JSON with --json, words otherwise.
void sayAfter(const Request &r, QTextStream &err, const QJsonObject &json, const QString &words) {
    if (r.json)
        err << jsonLine(json) << '\n';
    else
        err << "qmx920-cli: " << words << '\n';
    // Flushed at once so the line is not held in the stream's buffer behind later output.
    err.flush();
}

// The JSON carries the fault's short name for scripts next to the same words people read; callers
// build the words from the problem's text.
void sayStoreProblem(const Request &r, QTextStream &err, const char *event, const StoreProblem &p,
                     const QString &words) {
    sayAfter(r, err,
             {{QStringLiteral("event"), QLatin1String(event)},
              {QStringLiteral("reason"), QLatin1String(storeFaultName(p.fault))},
              {QStringLiteral("message"), words}},
             words);
}

} // namespace

// Only exactly 1 takes the singular text; 0 and any other count take the plural form.
QString recordsCounted(long long n, Language l) {
    return text(n == 1 ? CliText::CountRecord : CliText::CountRecords, l).arg(n);
}

// Fields are joined by two spaces, not padded; the kind and result names take no language, so the
// line reads the same in either one.
QString historyLine(const FoundRecord &found) {
    const UnitRecord &r = found.record;
    QStringList fields{isoTimeWithOffset(r.time),
                       recordKindName(r.kind),
                       recordResultName(r.result),
                       orDash(r.port),
                       orDash(r.serial),
                       orDash(r.origin.program),
                       r.id};
    if (found.waiting)
        fields << QStringLiteral("waiting");
    return fields.join(QStringLiteral("  "));
}

// The record's own JSON plus a "waiting" flag; if the record's JSON already held that key, insert
// replaces it.
QJsonObject historyJson(const FoundRecord &found) {
    QJsonObject o = recordToJson(found.record);
    o.insert(QStringLiteral("waiting"), found.waiting);
    return o;
}

// Heading lines first, the optional lines only when their field is set, then, for every kind but
// Test, a table of items with one column per value set that the kind keeps.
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
    // A write keeps three sets: the controller's values before it, what was sent and what was read
    // back.
    case RecordKind::Write:
        columns = {{text(CliText::RecordColumnBefore, l), &r.before},
                   {text(CliText::RecordColumnSent, l), &r.sent},
                   {text(CliText::RecordColumnReadBack, l), &r.readBack}};
        break;
    // A comparison keeps the file's values in sent and the controller's in readBack, so the same
    // fields serve under other titles.
    case RecordKind::Comparison:
        columns = {{text(CliText::RecordColumnCompared, l), &r.sent},
                   {text(CliText::RecordColumnController, l), &r.readBack}};
        break;
    case RecordKind::Report:
        columns = {{text(CliText::RecordColumnController, l), &r.readBack}};
        break;
    case RecordKind::Test: // no values of its own: the steps, and the write's own records
        // A test record prints its own lines and never reaches the value table.
        out << testRecordLines(r, l);
        return out;
    }
    // recordItems decides which rows appear; with none, the lines above are the whole answer, with
    // no blank line or header.
    const std::vector<std::uint8_t> items = recordItems(r);
    if (items.empty())
        return out;
    // The fate column appears only when the record lists fates per item; an item without one then
    // shows a dash.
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
            row << recordValueText(item, *c.values ? (*c.values)->at(item) : std::nullopt, l);
        if (fates) {
            const RecordedItem *fate = recordedFate(r, item);
            row << (fate ? itemFateText(fate->fate, l) : QStringLiteral("—"));
        }
        rows.push_back(row);
    }
    // Widths are measured over the header and every row together in terminal columns; every row
    // has as many cells as the header, so each index fits widths.
    std::vector<int> widths(std::size_t(header.size()), 0);
    for (const QStringList &row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], displayWidth(row[c]));
    // The empty string becomes a blank line between the record's lines and its table.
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

// history --id ID --certificate FILE: the test record's certificate, through the one door.
Status writeHistoryCertificate(const Request &r, const UnitRecord &record, QTextStream &out,
                               QTextStream &err) {
    const Language l = r.language;
    const QString &path = r.history.certificate;
    // With --force any file at the path may be replaced, else only one of the same kind.
    const CertificateWrite w =
        writeCertificate(record, l, path, r.force ? Overwrite::AnyFile : Overwrite::SameKind);
    if (w.ok()) {
        if (r.json)
            out << jsonLine({{QStringLiteral("event"), QStringLiteral("certificate")},
                             {QStringLiteral("id"), record.id},
                             {QStringLiteral("file"), path}})
                << '\n';
        else
            out << text(CliText::HistoryCertificateWritten, l).arg(oneLine(path)) << '\n';
        out.flush();
        return Status::Ok;
    }
    // For any fault but NotATest, w.problem is dereferenced, so a failed write of a test record
    // must come with its problem.
    const bool notATest = w.fault == CertificateFault::NotATest;
    const QString words =
        notATest ? text(CliText::HistoryNotATest, l).arg(record.id, recordKindText(record.kind, l))
                 : text(CliText::HistoryCertificateNotWritten, l)
                       .arg(oneLine(path), fileProblemText(*w.problem, l));
    sayAfter(r, err,
             {{QStringLiteral("event"), QStringLiteral("certificate_refused")},
              {QStringLiteral("reason"),
               notATest ? QStringLiteral("not_a_test") : QStringLiteral("not_written")},
              {QStringLiteral("message"), words}},
             words);
    // As -o: a file of another kind at the path, or a record without steps, is the call's
    // fault; a folder that cannot take the file is a file not saved.
    return notATest || w.problem->fault == FileFault::OtherKind ||
                   w.problem->fault == FileFault::NotRegular
               ? Status::Usage
               : Status::Unsaved;
}

Status showOne(const Request &r, RecordFinder &finder, QTextStream &out, QTextStream &err) {
    const Language l = r.language;
    StoreProblem why;
    std::optional<StoreProblem> sharedWhy;
    // why stays equal to a default StoreProblem unless the lookup itself failed; sharedWhy is set
    // when the shared database was left out of the answer.
    const std::optional<UnitRecord> found =
        finder.byId(r.history.id, QDeadlineTimer(HistoryWaitMs), &why, &sharedWhy);
    if (found) {
        if (r.json)
            out << jsonLine(recordToJson(*found)) << '\n';
        else
            for (const QString &line : recordInFull(*found, l))
                out << line << '\n';
        out.flush();
    }
    // A certificate is written only for a found record; without --certificate the status is Ok.
    const Status certificate = found && !r.history.certificate.isEmpty()
                                   ? writeHistoryCertificate(r, *found, out, err)
                                   : Status::Ok;
    // What kept the shared database out of the answer comes after it.
    if (sharedWhy)
        sayStoreProblem(r, err, "records_problem", *sharedWhy,
                        text(CliText::HistoryLocalOnly, l).arg(storeProblemText(*sharedWhy, l)));
    // A found record ends with the certificate's status, even when the shared database was missed.
    if (found)
        return certificate;
    // A default StoreProblem means no problem, so any other value is a failed read.
    if (why != StoreProblem{}) {
        sayStoreProblem(r, err, "records_problem", why,
                        text(CliText::HistoryUnreadable, l).arg(storeProblemText(why, l)));
        return RecordsUnreadable;
    }
    // Nothing found and nothing failed: the id is named with its control characters masked.
    err << "qmx920-cli: " << text(CliText::HistoryNoSuchRecord, l).arg(oneLine(r.history.id))
        << Qt::endl;
    // Not on this machine, and the shared database could not be asked: whether it is there
    // is not known.
    return sharedWhy ? RecordsUnreadable : Status::Differs;
}

} // namespace

Status showHistory(const Request &r, QTextStream &out, QTextStream &err) {
    const Language l = r.language;
    const HistoryQuery &q = r.history;
    RecordFinder finder{FinderSource{}};
    // With an id the filter plays no part and only that record is looked up.
    if (!q.id.isEmpty())
        return showOne(r, finder, out, err);

    // A page at a time, each printed as it comes: memory holds one page, however many match.
    const int limit = q.filter.limit;
    // With limit 1200 the pages ask for 500, 500 and then 200; with a limit of 0 or less every
    // page asks for 500.
    const auto pageSize = [limit](int shown) {
        return limit > 0 ? std::min(PageRecords, limit - shown) : PageRecords;
    };
    RecordPage page = finder.first(q.filter, pageSize(0), QDeadlineTimer(HistoryWaitMs));
    // The shared and local problems and the count sent come from the first page only; later pages
    // do not change them.
    const std::optional<StoreProblem> sharedWhy = page.sharedProblem;
    const std::optional<StoreProblem> localWhy = page.localProblem;
    const int sent = page.sent;
    // The CSV header goes out only when the first page was read, so a failed first read leaves
    // standard output empty.
    if (q.csv && !page.problem)
        out << recordCsvHeader() << '\n';
    int shown = 0;
    bool more = false;
    std::optional<StoreProblem> failed = page.problem;
    // A failed page stops the loop before anything of it is printed; the rows of earlier pages are
    // already out and flushed.
    while (!failed) {
        for (const FoundRecord &found : page.records) {
            if (q.csv)
                for (const QString &row : recordCsvRows(found.record))
                    out << row << '\n';
            else if (r.json)
                out << jsonLine(historyJson(found)) << '\n';
            else
                out << historyLine(found) << '\n';
        }
        out.flush();
        shown += int(page.records.size());
        more = page.more;
        // Stops on the last page or at the limit; more stays true when the limit cut a longer
        // list, and that is said after the results.
        if (!page.more || (limit > 0 && shown >= limit))
            break;
        // Each later page has its own deadline of RecordFinder::PageWaitMs, not what is left of
        // the first one.
        page = finder.next(pageSize(shown), QDeadlineTimer(RecordFinder::PageWaitMs));
        failed = page.problem;
    }

    // What the results do not show, after them.
    Status status = Status::Ok;
    // The count sent is said even when a later page failed, since those records have already been
    // sent.
    if (sent > 0)
        sayAfter(r, err,
                 {{QStringLiteral("event"), QStringLiteral("records_sent")},
                  {QStringLiteral("count"), sent}},
                 text(CliText::HistorySent, l).arg(recordsCounted(sent, l)));
    // The note of more records is left out when a page failed, since the failure is said instead.
    if (more && !failed)
        sayAfter(r, err,
                 {{QStringLiteral("event"), QStringLiteral("more_records")},
                  {QStringLiteral("shown"), shown}},
                 text(CliText::HistoryMore, l).arg(recordsCounted(shown, l)));
    // Each problem is said on its own line in this order, and any of them makes the status
    // RecordsUnreadable even when records were shown.
    if (sharedWhy) {
        sayStoreProblem(r, err, "records_problem", *sharedWhy,
                        text(CliText::HistoryLocalOnly, l).arg(storeProblemText(*sharedWhy, l)));
        status = RecordsUnreadable;
    }
    if (localWhy) {
        sayStoreProblem(r, err, "records_problem", *localWhy,
                        text(CliText::HistoryWaitingUnread, l).arg(storeProblemText(*localWhy, l)));
        status = RecordsUnreadable;
    }
    if (failed) {
        sayStoreProblem(r, err, "records_problem", *failed,
                        text(CliText::HistoryUnreadable, l).arg(storeProblemText(*failed, l)));
        status = RecordsUnreadable;
    }
    return status;
}

} // namespace qmx::cli
