/*
 * These are the operator-facing parts of a checked write. HeldByController remembers what the
 * controller was last read to hold on one connection. WriteContext turns this into the options for
 * a write, and promptingHooks answer the write's questions through the Prompter. The text builders
 * describe differences and early ends. outcomeNote summarises a result for a label. reportWrite
 * runs after a write: it either tells how the write ended or, when a partly sent write left a
 * backup, offers to put that backup back and runs the restore as a second checked write.
 */
#include "checked_write_prompts.h"

#include "item_words.h"
#include "prompts.h"
#include "refusal_text.h"
#include "texts.h"
#include "unit_recording.h"

#include <QDir>
#include <QLabel>
#include <QStringList>

#include <memory>

namespace qmx {

namespace {

// The backup's time, down to the second, on a 24-hour clock.
QString backupTimeText(const QDateTime &t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void tellPlain(Prompter &p, const QString &text, const QString &title,
               PromptIcon icon = PromptIcon::Information) {
    p.message(icon, PromptButtons::Ok, text, title);
}

// These are the three ends that can leave items unwritten; each caller also checks notWritten.
bool endedEarly(WriteEnd e) {
    return e == WriteEnd::Cancelled || e == WriteEnd::PortFailed || e == WriteEnd::Refused;
}

// A message for any end but a complete one and the operator's own No; the restore's ends say so
// in their own words.
void tellEnd(Prompter &p, Language l, const CheckedWriteResult &r, bool restore) {
    // A restore that did not complete says so first, so that its message is not taken for the
    // failed write's.
    const auto tell = [&](Prompter &to, const QString &message, const QString &title,
                          PromptIcon icon = PromptIcon::Information) {
        // RestoreIncomplete is put in front only for a restore that did not complete, so the
        // message below it reads as the restore's.
        tellPlain(to,
                  restore && !r.complete() ? sentences(text(Text::RestoreIncomplete, l), message, l)
                                           : message,
                  title, icon);
    };
    switch (r.end) {
    // A plain write that was verified or unchecked gets no message here, only a restore does.
    case WriteEnd::Verified:
        if (restore)
            tell(p, text(Text::RestoreVerified, l), text(Text::WriteCheckTitle, l));
        break;
    case WriteEnd::Unchecked:
        if (restore)
            tell(p, text(Text::RestoreUnchecked, l), text(Text::WriteCheckTitle, l));
        break;
    case WriteEnd::Differs:
        // Values the operator did not ask for are in force: a warning, not a note.
        tell(p, differencesText(r.differences, l), text(Text::WriteCheckTitle, l),
             PromptIcon::Exclamation);
        break;
    case WriteEnd::NotVerified:
        tell(p, text(Text::WriteNotVerified, l), text(Text::WriteCheckTitle, l));
        break;
    case WriteEnd::PortFailed:
        // PortFailed with nothing left unwritten means every item was confirmed and the port
        // failed during the read-back; otherwise the case falls through to the early-end text.
        if (r.notWritten.empty()) {
            tell(p, text(Text::ReadBackPortFailed, l), text(Text::WriteCheckTitle, l));
            break;
        }
        [[fallthrough]];
    case WriteEnd::Cancelled:
    case WriteEnd::Refused:
        tell(p, earlyEndText(r, l), text(Text::WriteErrorTitle, l));
        break;
    case WriteEnd::NoBackup:
    case WriteEnd::NeedsValues: // the operator chose Cancel: nothing was sent
        break;
    }
}

} // namespace

// A reading from another connection replaces everything held. A reading on the same connection is
// merged item by item. For example, {11:5} and then {12:7} on A hold {11:5, 12:7}; a later {13:1}
// on B holds only {13:1}.
void HeldByController::note(Connection readOn, const ControllerValues &read,
                            const QDateTime &when) {
    if (readOn != on)
        values = {};
    on = readOn;
    for (const auto &[item, value] : read.items)
        values.items[item] = value;
    at = when;
}

// A value read on an earlier connection is never offered for the current one.
std::optional<int> HeldByController::value(Connection now, std::uint8_t item) const {
    return now == on ? values.at(item) : std::nullopt;
}

void WriteContext::noteRead(const ControllerValues &read, const QDateTime &when) {
    held.note(connection(), read, when);
}

void WriteContext::noteVersion(quint8 v) {
    // Without a line there is nothing to tie the version to, so it is not learnt.
    if (line)
        version.learn(*line, v);
}

std::optional<quint8> WriteContext::versionNow() const {
    return line ? version.now(*line) : std::nullopt;
}

// Only a verified or differing end read everything back. The result starts from the written
// values: each difference puts in the held value, or removes the item if it was not read. For
// example, written {11:100, 12:200} with item 12 held at 190 gives {11:100, 12:190}.
std::optional<ControllerValues> readBackValues(const CheckedWriteResult &r) {
    if (r.end != WriteEnd::Verified && r.end != WriteEnd::Differs)
        return std::nullopt;
    ControllerValues v = r.written;
    for (const Difference &d : r.differences) {
        if (d.held)
            v.items[d.item] = *d.held;
        else
            v.items.erase(d.item);
    }
    return v;
}

// Every write asks for a backup, corrections included; verify and the version come from the
// context.
CheckedWriteOptions writeOptions(WriteContext &c, BackupMadeBy madeBy) {
    CheckedWriteOptions o;
    o.madeBy = madeBy;
    if (c.recording)
        o.serial = c.recording->serial();
    o.backup = true;
    o.backupCorrections = true;
    o.verify = c.verify;
    o.store = &c.store;
    o.port = c.port;
    o.version = c.versionNow();
    return o;
}

CheckedWriteHooks promptingHooks(Prompter &p, Language l) {
    CheckedWriteHooks h;
    // The question says why there is no backup, as the write told it just before.
    auto why = std::make_shared<QString>();
    h.backupFailed = [why, l](const BackupFailure &f) {
        *why =
            f.readFailedAt
                ? text(Text::BackupReadFailed, l).arg(static_cast<int>(*f.readFailedAt))
                : text(Text::BackupNotSaved, l)
                      .arg(QDir::toNativeSeparators(f.folder), backupProblemText(f.saveProblem, l));
    };
    // The Prompter is captured by reference, so it must outlive the hooks.
    h.writeWithoutBackup = [&p, l, why] {
        const QString question = why->isEmpty()
                                     ? text(Text::WriteWithoutBackup, l)
                                     : *why + u'\n' + text(Text::WriteWithoutBackupAsk, l);
        return p.cautiousQuestion(question, text(Text::WriteConfirmTitle, l)) == PromptAnswer::Ok;
    };
    h.retryAfterFailures = [&p, l] { return retryAfterFailures(p, l); };
    h.valuesForUnknown =
        [&p, l](const std::vector<UnknownItem> &unknown) -> std::optional<ControllerValues> {
        // Every unknown item needs a new-unit value, or nothing is offered at all. The question
        // lists the held items that are out of range with their ranges, then the unread items,
        // then the values offered. Any answer but Ok sends nothing.
        ControllerValues offer;
        std::vector<std::uint8_t> items, unread;
        std::vector<HeldOutOfRange> held;
        for (const UnknownItem &u : unknown) {
            const auto value = newUnitValue(u.item);
            if (!value)
                return std::nullopt; // nothing to offer: nothing is sent
            offer.items[u.item] = *value;
            items.push_back(u.item);
            if (u.held) {
                const auto [lo, hi] = heldRange(u.item);
                held.push_back({u.item, *u.held, lo, hi});
            } else {
                unread.push_back(u.item);
            }
        }
        QStringList lines;
        if (!held.empty())
            lines << text(Text::UnknownItemsHeld, l).arg(heldOutsideRangeText(held, l));
        if (!unread.empty())
            lines << text(Text::UnknownItemsUnread, l).arg(itemList(unread, l));
        lines << text(Text::NewUnitWriteOffer, l).arg(newUnitValuesText(items, l));
        if (p.cautiousQuestion(lines.join(u'\n'), text(Text::WriteConfirmTitle, l)) !=
            PromptAnswer::Ok)
            return std::nullopt;
        return offer;
    };
    return h;
}

// One heading line, then one line per item: the value sent and the value held, or the value sent
// and that it was not read.
QString differencesText(const std::vector<Difference> &d, Language l) {
    QStringList lines{text(Text::WriteDiffers, l)};
    for (const Difference &x : d)
        lines << (x.held ? text(Text::DifferenceLine, l)
                               .arg(itemName(x.item, l), itemValueText(x.item, x.sent, l),
                                    itemValueText(x.item, *x.held, l))
                         : text(Text::DifferenceNotRead, l)
                               .arg(itemName(x.item, l), itemValueText(x.item, x.sent, l)));
    return lines.join(u'\n');
}

// The reason depends on how the write ended, and PortFailed takes the default case. The reason is
// left out when it is empty, as for a cancel with nothing unwritten. Then come three lists:
// confirmed, sent but unconfirmed, and not sent. The held-now text follows when there is one.
QString earlyEndText(const CheckedWriteResult &r, Language l) {
    QString why;
    switch (r.end) {
    case WriteEnd::Refused:
        why = sentences(r.refusal ? valueRefusalText(*r.refusal, l) : QString(),
                        text(Text::WriteStoppedHere, l), l);
        break;
    case WriteEnd::Cancelled:
        why = r.notWritten.empty()
                  ? QString()
                  : text(Text::WriteCancelledAt, l).arg(itemName(r.notWritten.front(), l));
        break;
    default:
        why = text(Text::WritePortFailed, l);
        break;
    }
    std::vector<std::uint8_t> sent;
    // At most one item can be sent but not confirmed: the one the write stopped at.
    if (r.sentNotConfirmed)
        sent.push_back(r.sentNotConfirmed->first);
    QString lists =
        text(Text::WriteEndItems, l)
            .arg(itemList(r.writtenItems(), l), itemList(sent, l), itemList(r.notSent(), l));
    if (const QString held = heldNowText(r, l); !held.isEmpty())
        lists = sentences(lists, held, l);
    return why.isEmpty() ? lists : sentences(why, lists, l);
}

// The text is empty when no reading was asked for, and says unknown when one was asked but failed.
// Otherwise each item that went out and was read is listed, joined by ", " in English and "、" in
// the other language. Items missing from the reading are skipped.
QString heldNowText(const CheckedWriteResult &r, Language l) {
    if (!r.heldAfterEndAsked)
        return {};
    if (!r.heldAfterEnd)
        return text(Text::HeldNowUnknown, l);
    // The items that went out: what they hold is what the operator needs to know.
    QStringList held;
    for (std::uint8_t item : r.wentOut())
        if (const auto it = r.heldAfterEnd->items.find(item); it != r.heldAfterEnd->items.end())
            held << text(CommonText::LabelValue, l)
                        .arg(itemName(item, l), itemValueText(item, it->second, l));
    return text(Text::HeldNow, l)
        .arg(held.join(l == Language::English ? QStringLiteral(", ") : QStringLiteral("、")));
}

namespace {

// "3 items confirmed, 1 unconfirmed, 7 not sent": what an early end left, item by item.
QString earlyEndCounts(const CheckedWriteResult &r, Language l) {
    // Exactly one confirmed item takes its own singular text. The unconfirmed count can only be 1,
    // and the not-sent part is left out at zero.
    const auto confirmed = r.written.items.size();
    QStringList counts{confirmed == 1
                           ? text(Text::EarlyEndConfirmedOne, l)
                           : text(Text::EarlyEndConfirmed, l).arg(qulonglong(confirmed))};
    if (r.sentNotConfirmed)
        counts << text(Text::EarlyEndUnconfirmed, l).arg(1);
    if (const auto notSent = r.notSent().size(); notSent > 0)
        counts << text(Text::EarlyEndNotSent, l).arg(qulonglong(notSent));
    return counts.join(text(Text::EarlyEndSeparator, l));
}

// Anything but a verified, unchecked or not-verified restore counts as a failed restore.
QString restoreOutcome(const CheckedWriteResult &back, Language l) {
    switch (back.end) {
    case WriteEnd::Verified:
        return text(Text::RestoredNote, l);
    case WriteEnd::Unchecked:
    case WriteEnd::NotVerified:
        return text(Text::RestoredUncheckedNote, l);
    default:
        return text(Text::RestoreFailedNote, l);
    }
}

} // namespace

// Each result becomes a note with a tone, stamped with the time as HH:mm:ss; the detail text goes
// to the label's tooltip.
OutcomeNote outcomeNote(const CheckedWriteResult &r, Language l, const QTime &now,
                        const std::optional<CheckedWriteResult> &restore) {
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    switch (r.end) {
    case WriteEnd::Verified:
        return {text(Text::WriteVerifiedNote, l).arg(time), NoteTone::Done, {}};
    case WriteEnd::Unchecked:
    case WriteEnd::NotVerified:
        return {text(Text::WriteUncheckedNote, l).arg(time), NoteTone::Caution, {}};
    case WriteEnd::Differs:
        return {text(Text::WriteDiffersNote, l).arg(time), NoteTone::Failed,
                differencesText(r.differences, l)};
    case WriteEnd::PortFailed:
        // Every item confirmed, the port gone during the read-back.
        if (r.notWritten.empty())
            return {text(Text::WriteUncheckedNote, l).arg(time), NoteTone::Caution,
                    text(Text::ReadBackPortFailed, l)};
        [[fallthrough]];
    case WriteEnd::Cancelled:
    case WriteEnd::Refused:
        // An early end that sent nothing, like NoBackup and NeedsValues, drops through to the
        // nothing-sent note below.
        if (r.sentAnything()) {
            QString note = text(Text::WriteEndedEarlyNote, l).arg(time, earlyEndCounts(r, l));
            if (restore)
                note += restoreOutcome(*restore, l);
            return {note, NoteTone::Failed, earlyEndText(r, l)};
        }
        break;
    case WriteEnd::NoBackup:
    case WriteEnd::NeedsValues:
        break;
    }
    return {text(Text::WriteNothingSentNote, l).arg(time), NoteTone::Caution, {}};
}

void showOutcomeNote(QLabel *label, const CheckedWriteResult &r, Language l,
                     const std::optional<CheckedWriteResult> &restore) {
    // The note is stamped with the current time as it is shown.
    const OutcomeNote note = outcomeNote(r, l, QTime::currentTime(), restore);
    showNote(label, note.text, note.tone);
    label->setToolTip(note.detail);
}

// Returns the restore's result when a restore ran, for showOutcomeNote. It returns nothing when
// the link has shut down, when the operator declines, or when no restore applies.
std::optional<CheckedWriteResult>
reportWrite(Link &link, Prompter &p, Language l, const CheckedWriteOptions &used,
            const CheckedWriteSteps &steps, const CheckedWriteResult &r, UnitRecording *recording) {
    if (link.isShutDown())
        return std::nullopt;
    if (r.end == WriteEnd::NoBackup)
        return std::nullopt; // asked and answered No: nothing more to say
    // A PortFailed after every item was confirmed is not early, so no restore is offered for it.
    const bool early = endedEarly(r.end) && !r.notWritten.empty();
    // Something may have reached the controller: an item confirmed, or a frame of the one it
    // stopped at. A write that sent nothing has nothing to put back.
    const bool touched = r.sentAnything();
    // The backup is put back only into the unit it was read from: a port that closed or opened
    // again since may lead to another one.
    const bool sameUnit = link.port().isOpen() && link.port().connection() == r.on;
    // A restore is offered only when the write stopped partway, left a backup, sent something, and
    // the port is still open on the connection the write ran on.
    if (!early || !r.backup || !touched || !sameUnit) {
        tellEnd(p, l, r, false);
        return std::nullopt;
    }
    const QString offer = earlyEndText(r, l) + QStringLiteral("\n\n") +
                          text(Text::RestoreOffer, l).arg(backupTimeText(r.backup->time));
    if (p.cautiousQuestion(offer, text(Text::WriteErrorTitle, l)) != PromptAnswer::Ok)
        return std::nullopt;
    // The restore reuses the write's options, so verify, port and version carry over.
    CheckedWriteOptions o = used;
    o.backup = false; // the backup being put back is the record
    o.fromController.clear();
    o.store = nullptr;
    const CheckedWriteResult back =
        runCheckedWrite(link, restoreItems(*r.backup, steps.items), o, promptingHooks(p, l));
    if (recording)
        recording->recordRestore(back, r.backupPath);
    // A link that shut down during the restore gets no message, but the result is still returned.
    if (!link.isShutDown())
        tellEnd(p, l, back, true);
    return back;
}

} // namespace qmx
