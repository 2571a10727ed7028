#include "checked_write.h"

#include "item_write.h"

namespace qmx {

namespace {

void notWrittenFrom(CheckedWriteResult &r, const CheckedWriteSteps &steps, std::size_t from) {
    for (std::size_t i = from; i < steps.items.size(); ++i)
        r.notWritten.push_back(steps.items[i]);
}

} // namespace

CheckedWriteResult runCheckedWrite(Link &link, const CheckedWriteSteps &steps,
                                   const CheckedWriteOptions &options,
                                   const CheckedWriteHooks &hooks) {
    CheckedWriteResult r;
    std::size_t i = 0;
    try {
        const bool readFirst = options.backup || !options.fromController.empty();
        if (readFirst) {
            const ValuesRead before = readControllerValues(link, options.backupCorrections);
            if (before.values) {
                r.backup = Backup{*before.values, options.port, QDateTime::currentDateTime(),
                                  options.version};
                if (options.backup && options.store) {
                    BackupProblem why;
                    r.backupPath = options.store->save(*r.backup, &why);
                    if (r.backupPath.isEmpty())
                        r.backupProblem = why;
                    // A backup that could not be kept is no backup: the same question as for a
                    // failed read. The values read still serve the hidden items.
                    if (r.backupPath.isEmpty() &&
                        (!hooks.writeWithoutBackup || !hooks.writeWithoutBackup())) {
                        r.end = WriteEnd::NoBackup;
                        notWrittenFrom(r, steps, 0);
                        return r;
                    }
                }
            } else {
                r.backupFailedAt = before.failedAt;
                // Without the read the hidden items are unknown: they are not sent at all then.
                if (link.isShutDown() || !options.fromController.empty() ||
                    !hooks.writeWithoutBackup || !hooks.writeWithoutBackup()) {
                    r.end = WriteEnd::NoBackup;
                    notWrittenFrom(r, steps, 0);
                    return r;
                }
            }
        }
        for (; i < steps.items.size(); ++i) {
            const std::uint8_t item = steps.items[i];
            TakenValue value;
            if (options.fromController.count(item))
                value.value = quint16(r.backup->values.items.at(item));
            else
                value = steps.take(i);
            if (!value.value) {
                r.end = WriteEnd::Refused;
                r.refusal = value.refusal;
                notWrittenFrom(r, steps, i);
                return r;
            }
            if (!writeItem(link, item, *value.value, hooks.retryAfterFailures)) {
                r.end = WriteEnd::Cancelled;
                notWrittenFrom(r, steps, i);
                return r;
            }
            r.written.push_back({item, *value.value});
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
        for (const auto &[item, value] : r.written)
            (isCorrection(item) ? corrections : parameters) = true;
        ControllerValues after;
        using Decode = std::optional<ControllerValues> (*)(std::span<const std::uint8_t>);
        const std::pair<Func, Decode> reads[] = {{Func::ReadOptions, &optionsValues},
                                                 {Func::ReadParams, &paramsValues},
                                                 {Func::ReadCorrections, &correctionValues}};
        for (const auto &[f, decode] : reads) {
            const bool wanted = f == Func::ReadCorrections ? corrections : parameters;
            if (!wanted)
                continue;
            const ReadResult read = link.read(f, Link::DataWaitMs);
            const auto values = read.accepted() ? decode(byteSpan(read.reply)) : std::nullopt;
            if (!values) {
                r.end = WriteEnd::NotVerified;
                return r;
            }
            after.items.insert(values->items.begin(), values->items.end());
        }
        r.differences = differences(r.written, after);
        r.end = r.differences.empty() ? WriteEnd::Verified : WriteEnd::Differs;
    } catch (const PortError &) {
        r.end = WriteEnd::PortFailed;
        r.notWritten.clear();
        notWrittenFrom(r, steps, r.written.size() < steps.items.size() ? i : steps.items.size());
    }
    return r;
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
