#include "checked_write.h"

#include "item_write.h"
#include "read_check.h"

namespace qmx {

namespace {

void notWrittenFrom(CheckedWriteResult &r, const CheckedWriteSteps &steps, std::size_t from) {
    for (std::size_t i = from; i < steps.items.size(); ++i)
        r.notWritten.push_back(steps.items[i]);
}

bool isCorrectionItem(std::uint8_t item) {
    return item >= FirstCorrectionItem && item < FirstCorrectionItem + CorrectionCount;
}

// Reads what the controller holds of `items`: functions 1 and 3 for parameters, 5 for
// corrections. nullopt when a reply is missing or damaged. Port failures throw PortError.
std::optional<ControllerValues> readHeld(Link &link, const std::vector<std::uint8_t> &items) {
    bool corrections = false, parameters = false;
    for (std::uint8_t item : items)
        (isCorrectionItem(item) ? corrections : parameters) = true;
    ControllerValues held;
    for (const Func f : {Func::ReadOptions, Func::ReadParams, Func::ReadCorrections}) {
        if (!(f == Func::ReadCorrections ? corrections : parameters))
            continue;
        const ReadResult read = link.read(f, Link::DataWaitMs);
        const ReplyValues values = decodeValues(f, byteSpan(read.reply));
        if (!read.accepted() || !values.whole() || values.emptyField)
            return std::nullopt;
        held.items.insert(values.values.items.begin(), values.values.items.end());
    }
    return held;
}

// Notes whether the frame of the item under way reached the line: a write cut short after that
// may have changed the controller, one cut short before it has not.
class SentFrames {
public:
    explicit SentFrames(Link &link) {
        m_connection = QObject::connect(&link, &Link::wire, [this](const WireEvent &e) {
            if (e.sent && e.bytes == m_awaited)
                m_seen = true;
        });
    }
    ~SentFrames() { QObject::disconnect(m_connection); }
    SentFrames(const SentFrames &) = delete;
    SentFrames &operator=(const SentFrames &) = delete;

    void await(std::uint8_t item, quint16 value) {
        m_awaited = toByteArray(commandFrame(Func::Write, item, value));
        m_seen = false;
    }
    void clear() { m_awaited.clear(); }
    bool seen() const { return m_seen; }

private:
    QMetaObject::Connection m_connection;
    QByteArray m_awaited;
    bool m_seen = false;
};

} // namespace

std::vector<std::uint8_t> CheckedWriteResult::wentOut() const {
    std::vector<std::uint8_t> out = writtenItems();
    if (sentNotConfirmed)
        out.push_back(sentNotConfirmed->first);
    return out;
}

std::vector<std::uint8_t> CheckedWriteResult::notSent() const {
    std::vector<std::uint8_t> out;
    for (std::uint8_t item : notWritten)
        if (!sentNotConfirmed || sentNotConfirmed->first != item)
            out.push_back(item);
    return out;
}

CheckedWriteSteps valueSteps(std::vector<std::uint8_t> items, ControllerValues values) {
    CheckedWriteSteps steps;
    steps.items = std::move(items);
    steps.take = [values = std::move(values), order = steps.items](std::size_t i) {
        TakenValue t;
        if (const auto value = values.at(order[i]))
            t.value = quint16(*value);
        return t;
    };
    return steps;
}

CheckedWriteHooks unattendedHooks(Link &link, int retries) {
    CheckedWriteHooks hooks;
    hooks.writeWithoutBackup = [] { return false; };
    hooks.retryAfterFailures = [seriesLeft = retries]() mutable { return seriesLeft-- > 0; };
    hooks.valuesForUnknown = [](const std::vector<UnknownItem> &) {
        return std::optional<ControllerValues>();
    };
    hooks.allWritten = [&link] { link.settle(SettleBeforeReadBackMs); };
    return hooks;
}

CheckedWriteResult runCheckedWrite(Link &link, const CheckedWriteSteps &steps,
                                   const CheckedWriteOptions &options,
                                   const CheckedWriteHooks &hooks) {
    CheckedWriteResult r;
    std::size_t i = 0;
    SentFrames frames(link);
    std::optional<quint16> underWay; // the value of items[i] once taken
    // The item the write stopped at, when its frame went out.
    const auto noteStop = [&] {
        if (i < steps.items.size() && underWay && frames.seen())
            r.sentNotConfirmed = std::pair{steps.items[i], *underWay};
    };
    // The backup read is kept as a file just before the first frame goes out; false when it
    // could not be and the operator chose not to write without it.
    const auto keepBackup = [&] {
        if (!r.backup || !options.backup || !options.store)
            return true;
        BackupProblem why;
        r.backupPath = options.store->save(*r.backup, &why);
        if (!r.backupPath.isEmpty())
            return true;
        r.backupProblem = why;
        // A backup that could not be kept is no backup: the same question as for a failed read.
        // The values read still serve the hidden items.
        if (hooks.backupFailed)
            hooks.backupFailed({std::nullopt, options.store->dir(), why});
        return hooks.writeWithoutBackup && hooks.writeWithoutBackup();
    };
    r.on = link.port().connection();
    try {
        const bool readFirst = options.backup || !options.fromController.empty();
        if (readFirst) {
            const ValuesRead before = readControllerValues(link, options.backupCorrections);
            if (before.values) {
                r.backup = Backup{*before.values,  options.port,   QDateTime::currentDateTime(),
                                  options.version, options.serial, options.madeBy};
            } else {
                r.backupFailedAt = before.failedAt;
                r.backupFault = before.fault;
                if (hooks.backupFailed && !link.isShutDown())
                    hooks.backupFailed({before.failedAt, {}, {}});
                // Without the read the hidden items are unknown: asked for below, like a blank
                // unit's.
                if (link.isShutDown() || !hooks.writeWithoutBackup || !hooks.writeWithoutBackup()) {
                    r.end = WriteEnd::NoBackup;
                    notWrittenFrom(r, steps, 0);
                    return r;
                }
            }
        }
        // Items sent as held that hold no number they can take: given values, or nothing sent.
        ControllerValues given;
        std::vector<UnknownItem> unknown;
        for (std::uint8_t item : steps.items)
            if (options.fromController.count(item)) {
                const auto held = r.backup ? r.backup->values.at(item) : std::nullopt;
                const auto [lo, hi] = heldRange(item);
                if (!held || *held < lo || *held > hi)
                    unknown.push_back({item, held});
            }
        if (!unknown.empty()) {
            const auto chosen =
                hooks.valuesForUnknown ? hooks.valuesForUnknown(unknown) : std::nullopt;
            bool complete = chosen.has_value();
            for (const UnknownItem &u : unknown)
                complete = complete && chosen->at(u.item);
            if (!complete) {
                r.end = WriteEnd::NeedsValues;
                for (const UnknownItem &u : unknown)
                    r.neededItems.push_back(u.item);
                notWrittenFrom(r, steps, 0);
                return r;
            }
            given = *chosen;
        }
        for (; i < steps.items.size(); ++i) {
            const std::uint8_t item = steps.items[i];
            // Every item goes to the unit the backup was read from: a port that closed or opened
            // again since may lead to another one.
            if (link.port().connection() != r.on)
                throw PortError(PortError::Kind::Lost);
            TakenValue value;
            if (const auto chosen = given.at(item))
                value.value = quint16(*chosen);
            else if (options.fromController.count(item))
                value.value = quint16(r.backup->values.items.at(item));
            else
                value = steps.take(i);
            if (!value.value) {
                r.end = WriteEnd::Refused;
                r.refusal = value.refusal;
                notWrittenFrom(r, steps, i);
                readHeldAfterEarlyEnd(link, steps, r);
                return r;
            }
            if (i == 0 && !keepBackup()) {
                r.end = WriteEnd::NoBackup;
                notWrittenFrom(r, steps, 0);
                return r;
            }
            underWay = value.value;
            frames.await(item, *value.value);
            if (!writeItem(link, item, *value.value, hooks.retryAfterFailures, &r.stopEcho)) {
                r.end = WriteEnd::Cancelled;
                notWrittenFrom(r, steps, i);
                noteStop();
                readHeldAfterEarlyEnd(link, steps, r);
                return r;
            }
            frames.clear();
            underWay.reset();
            r.written.items[item] = *value.value;
            if (hooks.confirmed)
                hooks.confirmed(i, *value.value);
        }
        if (hooks.allWritten)
            hooks.allWritten();
        if (!options.verify) {
            r.end = WriteEnd::Unchecked;
            return r;
        }
        bool corrections = false, parameters = false;
        for (const auto &[item, value] : r.written.items)
            (isCorrection(item) ? corrections : parameters) = true;
        if (link.port().connection() != r.on)
            throw PortError(PortError::Kind::Lost); // what answers now may be another unit
        ControllerValues after;
        // Held numbers as they are: an item not written may hold one its page cannot show.
        for (const Func f : {Func::ReadOptions, Func::ReadParams, Func::ReadCorrections}) {
            const bool wanted = f == Func::ReadCorrections ? corrections : parameters;
            if (!wanted)
                continue;
            const ReadResult read = link.read(f, Link::DataWaitMs);
            const ReplyValues values = decodeValues(f, byteSpan(read.reply));
            if (!read.accepted() || !values.whole()) {
                r.end = WriteEnd::NotVerified;
                r.readBackFailedAt = f;
                r.readBackFault = readFault(read);
                return r;
            }
            after.items.insert(values.values.items.begin(), values.values.items.end());
        }
        r.readBack = after;
        r.differences = differences(r.written, after);
        r.end = r.differences.empty() ? WriteEnd::Verified : WriteEnd::Differs;
    } catch (const PortError &e) {
        r.end = WriteEnd::PortFailed;
        r.portError = e;
        r.notWritten.clear();
        notWrittenFrom(r, steps,
                       r.written.items.size() < steps.items.size() ? i : steps.items.size());
        if (!r.notWritten.empty())
            noteStop();
        // Without the port nothing more can be read; a port that is open again may answer.
        readHeldAfterEarlyEnd(link, steps, r);
    }
    return r;
}

void readHeldAfterEarlyEnd(Link &link, const CheckedWriteSteps &steps, CheckedWriteResult &r) {
    // Only a frame that went out unconfirmed leaves the controller unknown; confirmed items
    // are known.
    if (!r.sentNotConfirmed || link.isShutDown() || !link.port().isOpen() ||
        link.port().connection() != r.on)
        return;
    r.heldAfterEndAsked = true;
    try {
        link.discardInput();
        r.heldAfterEnd = readHeld(link, steps.items);
    } catch (const PortError &) {
        r.heldAfterEnd.reset();
    }
}

CheckedWriteSteps restoreSteps(const Backup &backup, bool withCorrections) {
    std::vector<std::uint8_t> items = parameterItems();
    if (withCorrections)
        for (std::uint8_t item : correctionItems())
            if (backup.values.items.count(item))
                items.push_back(item);
    return restoreItems(backup, items);
}

CheckedWriteSteps restoreItems(const Backup &backup, const std::vector<std::uint8_t> &items) {
    CheckedWriteSteps s;
    for (std::uint8_t item : items)
        if (backup.values.items.count(item))
            s.items.push_back(item);
    const std::vector<std::uint8_t> kept = s.items;
    const ControllerValues values = backup.values;
    s.take = [kept, values](std::size_t i) {
        TakenValue t;
        // What the controller held goes back as it was, even where the page could not show it.
        if (const auto value = values.at(kept[i]); value && *value >= 0 && *value <= 32767)
            t.value = quint16(*value);
        return t;
    };
    return s;
}

} // namespace qmx
