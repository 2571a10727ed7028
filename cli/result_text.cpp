/*
 * Turns a PortReport into lines in the caller's language, each with the port as its first
 * argument. reportLines works out the verdict once and then hands the outcome to the function for
 * its alternative; read, diff, command and report outcomes that failed, and a bare PortFailure,
 * all come down to failureLine, while writes are headed by writeHeadline, which needs the verdict
 * to tell an interruption apart. The same file renders the port list, the monitor's line for each
 * tick, control characters escaped so a string stays on one line, and refused files.
 */
#include "result_text.h"

#include "cli_texts.h"
#include "common_texts.h"
#include "item_words.h"
#include "port_words.h"
#include "refusal_text.h"
#include "status_text.h"

#include <QCoreApplication>

#include <algorithm>

namespace qmx::cli {

namespace {

QString num(long long v) {
    return QString::number(v);
}

// The order of these values must match the rows of the table in counted, because it is used as the
// index.
enum class Noun { Values, Items, Ticks };

// "1 value", "17 values".
QString counted(long long n, Noun noun, Language l) {
    // Singular and plural text of each Noun, in the Noun order.
    static constexpr std::pair<CliText, CliText> words[] = {
        {CliText::CountValue, CliText::CountValues},
        {CliText::CountItem, CliText::CountItems},
        {CliText::CountTick, CliText::CountTicks}};
    const auto &[one, many] = words[static_cast<int>(noun)];
    // Only exactly 1 takes the singular: 0 gives the plural form, as in "0 values".
    return text(n == 1 ? one : many, l).arg(n);
}

QString functionNumber(Func f) {
    return num(static_cast<int>(f));
}

QString faultText(ReadFault fault, Language l) {
    // NoReply and any value not listed fall through to the FaultNoReply text.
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

QString portErrorOrUnknown(const std::optional<PortError> &e, Language l) {
    // A missing error is shown as a generic Failed one, so the line always names a reason.
    return portErrorText(e.value_or(PortError(PortError::Kind::Failed)), l);
}

// Why a file was not written, and for a file of another kind how to replace it.
QString fileWhyNot(const FileProblem &p, Language l) {
    QString why = fileProblemText(p, l);
    // A file of another kind gets the hint that forcing replaces it added to the reason.
    if (p.fault == FileFault::OtherKind)
        why += text(CliText::ForceReplaces, l);
    return why;
}

QStringList readLines(const QString &port, const ReadOutcome &r, Language l) {
    // A failed read is a single line with no values.
    if (r.failure)
        return {failureLine(port, *r.failure, l)};
    QStringList values;
    // Each shown item gives a line: in range with its value in words, out of range with the raw
    // number and its bounds.
    for (std::uint8_t item : r.shown) {
        const int v = r.values.items.at(item);
        const auto bad = std::find_if(r.outside.begin(), r.outside.end(),
                                      [item](const auto &h) { return h.item == item; });
        values << (bad == r.outside.end()
                       ? text(CliText::Value, l)
                             .arg(port, num(item), itemName(item, l), itemValueText(item, v, l))
                       : text(CliText::ValueOutOfRange, l)
                             .arg(port, num(item), itemName(item, l), num(v), num(bad->lo),
                                  num(bad->hi)));
    }
    const QString count = counted(qsizetype(r.shown.size()), Noun::Values, l);
    // Out-of-range values decide the headline before anything else. Without -o the read just says
    // so; with -o it names the first out-of-range item and its bounds. The value lines follow in
    // both cases.
    if (!r.outside.empty()) {
        // Shown as held; never saved into a file that would carry them as settings.
        const HeldOutOfRange &first = r.outside.front();
        return QStringList{r.file.isEmpty()
                               ? text(CliText::ReadOutOfRange, l).arg(port)
                               : text(CliText::ReadRefused, l)
                                     .arg(port, itemName(first.item, l), num(first.value),
                                          num(first.lo), num(first.hi))} +
               values;
    }
    // A file that could not be written is a single line, without the values.
    if (r.notSaved)
        return {text(CliText::ReadNotSaved, l)
                    .arg(port, text(CommonText::ConfigCannotSave, l)
                                   .arg(r.file, fileWhyNot(*r.notSaved, l)))};
    // Saved to a named file: only the count and the file name.
    if (r.saved && r.file != QStringView(StandardStream))
        return {text(CliText::ReadSaved, l).arg(port, count, r.file)};
    // Saved to standard output: only the count, and the values are not listed again.
    if (r.saved) // the file went to standard output
        return {text(CliText::ReadDone, l).arg(port, count)};
    // No file asked for: the count, then every value line.
    return QStringList{text(CliText::ReadDone, l).arg(port, count)} + values;
}

// What a write that ended early left, item by item: confirmed, sent but not confirmed, not sent,
// and what the controller holds now of those that went out when it could be read.
QStringList earlyEndLines(const QString &port, const CheckedWriteResult &w, Language l) {
    // Only Cancelled, PortFailed and Refused writes that still had items left unwritten get these
    // lines.
    const bool early =
        w.end == WriteEnd::Cancelled || w.end == WriteEnd::PortFailed || w.end == WriteEnd::Refused;
    if (!early || w.notWritten.empty())
        return {};
    // Holds at most one item, the one that was sent but not confirmed.
    std::vector<std::uint8_t> sent;
    if (w.sentNotConfirmed)
        sent.push_back(w.sentNotConfirmed->first);
    QStringList out{
        text(CliText::WriteItems, l)
            .arg(port, itemList(w.writtenItems(), l), itemList(sent, l), itemList(w.notSent(), l))};
    // Not asked: the item line alone. Asked and unanswered: a held-now line that says it is
    // unknown.
    if (!w.heldAfterEndAsked)
        return out;
    if (!w.heldAfterEnd)
        return out << text(CliText::WriteHeldNow, l).arg(port, text(CliText::HeldNowUnknown, l));
    QStringList shown;
    // Items the read after the end did not return are skipped; items are joined with ", " in
    // English and with "、" otherwise.
    for (std::uint8_t item : w.wentOut())
        if (const auto it = w.heldAfterEnd->items.find(item); it != w.heldAfterEnd->items.end())
            shown << QStringLiteral("%1 %2").arg(itemName(item, l),
                                                 itemValueText(item, it->second, l));
    return out << text(CliText::WriteHeldNow, l)
                      .arg(port, shown.join(l == Language::English ? QStringLiteral(", ")
                                                                   : QStringLiteral("、")));
}

QString writeHeadline(const QString &port, const WriteOutcome &o, const Verdict &v, Language l) {
    const CheckedWriteResult &w = o.write;
    const QString count = counted(qsizetype(w.written.items.size()), Noun::Items, l);
    // At least one item written and none left; an empty write never counts as all written.
    const bool allWritten = !w.written.items.empty() && w.notWritten.empty();
    // An interrupted verdict takes precedence over w.end. If every item went out, the text says
    // the interruption came before the read-back.
    if (v.result == std::string_view("interrupted"))
        return allWritten ? text(CliText::WriteInterruptedBeforeReadBack, l).arg(port, count)
                          : text(CliText::WriteInterrupted, l).arg(port);
    switch (w.end) {
    case WriteEnd::Verified:
        return text(CliText::WriteVerified, l).arg(port, count);
    case WriteEnd::Unchecked:
        return text(CliText::WriteUnchecked, l).arg(port, count);
    case WriteEnd::Differs:
        return text(CliText::WriteDiffers, l)
            .arg(port, count, counted(qsizetype(w.differences.size()), Noun::Items, l));
    case WriteEnd::NotVerified:
        return text(CliText::WriteNotVerified, l)
            .arg(port, count, functionNumber(w.readBackFailedAt), faultText(w.readBackFault, l));
    case WriteEnd::Refused:
        // A Refused end without a refusal gives an empty headline.
        return w.refusal ? valueRefusalText(*w.refusal, l) : QString();
    case WriteEnd::Cancelled: {
        // The write stopped at the first item not written (0 when none is left), after o.tries
        // tries, and the echo it saw is named.
        const std::uint8_t item = w.notWritten.empty() ? 0 : w.notWritten.front();
        return text(CliText::WriteStopped, l)
            .arg(port, num(item), itemName(item, l), num(o.tries),
                 text(w.stopEcho == EchoResult::Differs ? CliText::EchoOther : CliText::EchoNone,
                      l));
    }
    case WriteEnd::NoBackup:
        // A backup that was read but could not be kept, as opposed to a backup read that failed at
        // some function.
        if (w.backup && w.backupProblem)
            return text(CliText::WriteBackupNotKept, l)
                .arg(port, backupProblemText(*w.backupProblem, l));
        return text(CliText::WriteNoBackup, l)
            .arg(port, functionNumber(w.backupFailedAt), faultText(w.backupFault, l));
    case WriteEnd::NeedsValues: {
        // Each item with what it holds, and what a new unit is set up with, as the window offers.
        QStringList given;
        std::vector<HeldOutOfRange> held;
        // Builds the --set argument from new-unit values, "N" where there is none: items 12 and 30
        // with 5 and no value give "--set 12=5,30=N". Items the backup holds also collect their
        // ranges for the held-values text.
        for (std::uint8_t item : w.neededItems) {
            const auto value = newUnitValue(item);
            given << num(item) + u'=' + (value ? num(*value) : QStringLiteral("N"));
            if (const auto holds = w.backup ? w.backup->values.at(item) : std::nullopt) {
                const auto [lo, hi] = heldRange(item);
                held.push_back({item, *holds, lo, hi});
            }
        }
        return text(CliText::WriteValuesNeeded, l)
            .arg(port, held.empty() ? itemList(w.neededItems, l) : heldOutsideRangeText(held, l),
                 QStringLiteral("--set ") + given.join(u','), newUnitValuesText(w.neededItems, l));
    }
    case WriteEnd::PortFailed: {
        const QString why = portErrorOrUnknown(w.portError, l);
        // As for an interruption, the text differs when every item had gone out before the port
        // failed.
        return allWritten ? text(CliText::WritePortFailedBeforeReadBack, l).arg(port, count, why)
                          : text(CliText::WritePortFailed, l).arg(port, why);
    }
    }
    // Reached only by a WriteEnd value that has no case above.
    return {};
}

QStringList writeLines(const QString &port, const WriteOutcome &o, const Verdict &v, Language l) {
    const CheckedWriteResult &w = o.write;
    // The headline, then the backup path when one was kept, then one line per difference, then the
    // early-end lines.
    QStringList out{writeHeadline(port, o, v, l)};
    if (!w.backupPath.isEmpty())
        out << text(CliText::BackupKept, l).arg(port, w.backupPath);
    for (const Difference &d : w.differences)
        out << (d.held
                    ? text(CliText::WriteHeld, l)
                          .arg(port, num(d.item), itemName(d.item, l),
                               itemValueText(d.item, d.sent, l), itemValueText(d.item, *d.held, l))
                    : text(CliText::WriteNotCarried, l)
                          .arg(port, num(d.item), itemName(d.item, l),
                               itemValueText(d.item, d.sent, l)));
    return out + earlyEndLines(port, w, l);
}

QString frameHex(const std::vector<std::uint8_t> &frame) {
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
        .toHex(' ')
        .toUpper();
}

QStringList dryRunLines(const QString &port, const DryRunOutcome &d, Language l) {
    // d.items counts the item writes; the frame lines follow in order.
    QStringList out{text(CliText::DryRunDone, l).arg(port, counted(d.items, Noun::Items, l))};
    for (const DryRunFrame &f : d.frames) {
        if (f.read)
            out << text(CliText::DryRunRead, l)
                       .arg(port, functionNumber(*f.read), frameHex(f.frame));
        else if (!f.value)
            out << text(CliText::DryRunKept, l).arg(port, num(f.item), itemName(f.item, l));
        else
            out << text(CliText::DryRunWrite, l)
                       .arg(port, num(f.item), itemName(f.item, l), num(*f.value),
                            frameHex(f.frame));
    }
    return out;
}

QStringList diffLines(const QString &port, const DiffOutcome &d, Language l) {
    // A failed diff is a single line.
    if (d.failure)
        return {failureLine(port, *d.failure, l)};
    const QString compared = counted(qsizetype(d.items.items.size()), Noun::Values, l);
    if (d.differences.empty())
        return {text(CliText::DiffSame, l).arg(port, compared, d.file)};
    QStringList out{text(CliText::DiffDiffers, l)
                        .arg(port, num(qsizetype(d.differences.size())), compared, d.file)};
    for (const Difference &x : d.differences)
        out << text(CliText::DiffItem, l)
                   .arg(port, num(x.item), itemName(x.item, l), itemValueText(x.item, x.sent, l),
                        x.held ? itemValueText(x.item, *x.held, l) : QStringLiteral("-"));
    return out;
}

QStringList commandLines(const QString &port, const CommandOutcome &c, Language l) {
    if (c.failure)
        return {failureLine(port, *c.failure, l)};
    // Whether the controller confirmed the command, with the word as the call gave it.
    return {text(c.confirmed ? CliText::CommandConfirmed : CliText::CommandNotConfirmed, l)
                .arg(port, c.word)};
}

QStringList commissioningReportLines(const QString &port, const ReportOutcome &r, Language l) {
    if (r.failure)
        return {failureLine(port, *r.failure, l)};
    // A report that could not be saved uses the same refused-file text as fileRefusedText.
    if (r.notSaved)
        return {text(CliText::ReadNotSaved, l).arg(port, fileRefusedText(r.file, *r.notSaved, l))};
    return {text(CliText::ReportSaved, l).arg(port, r.file)};
}

QStringList monitorLines(const QString &port, const MonitorOutcome &m, Language l) {
    // Only the tick count and the silent and partial counts appear in this line.
    return {text(CliText::MonitorEnd, l)
                .arg(port, counted(m.ticks, Noun::Ticks, l), num(m.silent), num(m.partial))};
}

} // namespace

QString failureLine(const QString &port, const PortFailure &f, Language l) {
    // The one line for a port that gave no result, shared by every operation that can fail.
    switch (f.kind) {
    case PortFailure::Kind::NotMapped:
        return text(CliText::PortNoDevice, l).arg(port, f.device);
    case PortFailure::Kind::AccessRefused:
        return text(CliText::PortCannotOpen, l)
            .arg(port, f.device, f.access ? portAccessText({*f.access}, l) : QString());
    case PortFailure::Kind::NotOpened:
        if (f.error && f.error->kind() == PortError::Kind::Busy) {
            // Another program has it: said plainly, with the holder where its lock names it.
            const auto pid = f.error->holderPid();
            // No process named by the lock: the plain "in use" text.
            if (!pid)
                return text(CliText::PortInUse, l).arg(port);
            // The lock names this process itself.
            if (*pid == QCoreApplication::applicationPid())
                return text(CliText::PortInUseHere, l).arg(port);
            return text(CliText::PortInUseByProcess, l).arg(port).arg(*pid);
        }
        return text(CliText::PortCannotOpen, l).arg(port, f.device, portErrorOrUnknown(f.error, l));
    case PortFailure::Kind::NoReply:
        return text(CliText::NoReply, l)
            .arg(port, functionNumber(f.function), faultText(f.fault, l));
    case PortFailure::Kind::PortFailed:
        return text(CliText::PortLost, l).arg(port, portErrorOrUnknown(f.error, l));
    }
    return {};
}

QStringList reportLines(const PortReport &r, Language l) {
    const QString &port = r.port;
    const Verdict v = verdictOf(r);
    // The verdict is computed once and is used only by the write lines. The last else takes
    // whatever alternative is left, which has to be MonitorOutcome; a new alternative without its
    // own branch would no longer compile there.
    return std::visit(
        [&](const auto &o) -> QStringList {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, PortFailure>)
                return {failureLine(port, o, l)};
            else if constexpr (std::is_same_v<T, ReadOutcome>)
                return readLines(port, o, l);
            else if constexpr (std::is_same_v<T, WriteOutcome>)
                return writeLines(port, o, v, l);
            else if constexpr (std::is_same_v<T, DryRunOutcome>)
                return dryRunLines(port, o, l);
            else if constexpr (std::is_same_v<T, DiffOutcome>)
                return diffLines(port, o, l);
            else if constexpr (std::is_same_v<T, CommandOutcome>)
                return commandLines(port, o, l);
            else if constexpr (std::is_same_v<T, ReportOutcome>)
                return commissioningReportLines(port, o, l);
            else
                return monitorLines(port, o, l);
        },
        r.outcome);
}

QString portListLine(const PortListEntry &e, Language l) {
    const QString name = portName(e.number);
    // One text per state; only DoesNotOpen and Unreachable add a reason, and Unreachable falls
    // back to the generic error when none is known.
    switch (e.state) {
    case PortListEntry::State::Opens:
        return text(CliText::PortUsable, l).arg(name, e.device);
    case PortListEntry::State::Absent:
        return text(CliText::PortAbsent, l).arg(name, e.device);
    case PortListEntry::State::Refused:
        return text(CliText::PortRefused, l).arg(name, e.device);
    case PortListEntry::State::DoesNotOpen:
        return text(CliText::PortNotOpened, l)
            .arg(name, e.device, e.error ? portErrorText(*e.error, l) : QString());
    case PortListEntry::State::Reachable:
        return text(CliText::PortReachable, l).arg(name, e.device);
    case PortListEntry::State::Unreachable:
        return text(CliText::PortUnreachable, l)
            .arg(name, e.device, portErrorOrUnknown(e.error, l));
    }
    return {};
}

QString monitorLine(const ReadingRow &row, Language l) {
    // A missing reading prints as "-".
    const auto value = [](const std::optional<quint16> &v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    // Three consecutive volts joined with "/": 230, 231 and none give "230/231/-". Indices 0-2 and
    // 4-6 are shown this way, while 3 and 7 are shown alone.
    const auto phases = [&](std::size_t first) {
        return value(row.volts[first]) + u'/' + value(row.volts[first + 1]) + u'/' +
               value(row.volts[first + 2]);
    };
    QString line = text(CliText::MonitorSources, l)
                       .arg(row.port, isoTimeWithOffset(row.time), phases(0), value(row.volts[3]),
                            phases(4), value(row.volts[7]));
    // Delays, corrections and status are each appended only when the row has them. Corrections are
    // appended when at least one is present.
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
    // Status and version are appended together, and only when a status came; the status words are
    // joined with ", " in English and with "，" otherwise.
    if (row.status) {
        // In words, as the lamps say it; JSON and CSV carry the machine names.
        line += text(CliText::MonitorStatus, l)
                    .arg(statusTexts(*row.status, l)
                             .join(l == Language::English ? QStringLiteral(", ")
                                                          : QStringLiteral("，")));
        line += text(CliText::MonitorVersion, l).arg(row.versionText());
    }
    if (row.portLost)
        line += text(CliText::MonitorPortLost, l);
    return line;
}

// Escapes control characters so that a string from the call cannot break a line: newline, return
// and tab become \n, \r and \t, and any other control character becomes \x with two lowercase hex
// digits, as U+001B gives "\x1b".
QString oneLine(const QString &given) {
    QString out;
    out.reserve(given.size());
    for (const QChar c : given) {
        if (c.category() != QChar::Other_Control) {
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        }
    }
    return out;
}

// The file name with the reason it was refused, including the hint for replacing a file of another
// kind.
QString fileRefusedText(const QString &file, const FileProblem &p, Language l) {
    return text(CliText::FileRefused, l).arg(file, fileWhyNot(p, l));
}

} // namespace qmx::cli
