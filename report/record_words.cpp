/*
 * Turns a unit record into words and CSV rows. The kind, result and item fate texts come from the
 * report's and the common text tables, and each switch sends its last case, and any unlisted
 * value, to the return after it, so every value yields a text. recordItems gathers every item that
 * any value set or recorded item names, ordered by the known parameter and correction lists and
 * then the rest by number. recordCsvRows follows that order, writing one row per item after
 * fourteen common columns, and fills each item's columns through recordedFate, valueOf and
 * recordItemDiffers.
 */
#include "record_words.h"

#include "csv_field.h"
#include "item_words.h"
#include "items.h"
#include "reading_row.h"
#include "report_texts.h"

#include <algorithm>
#include <set>

namespace qmx {

// Report, and any value outside the listed cases, leaves the switch and gets the report text.
QString recordKindText(RecordKind k, Language l) {
    switch (k) {
    case RecordKind::Write:
        return text(ReportText::RecordWrite, l);
    case RecordKind::Comparison:
        return text(ReportText::RecordComparison, l);
    case RecordKind::Test:
        return text(ReportText::RecordTest, l);
    case RecordKind::Report:
        break;
    }
    return text(ReportText::RecordReport, l);
}

// NotSaved, and any unlisted value, leaves the switch and gets the not-saved text.
QString recordResultText(RecordResult r, Language l) {
    switch (r) {
    case RecordResult::Verified:
        return text(ReportText::RecordVerified, l);
    case RecordResult::Differs:
        return text(ReportText::RecordDiffers, l);
    case RecordResult::NotVerified:
        return text(ReportText::RecordNotVerified, l);
    case RecordResult::Unchecked:
        return text(ReportText::RecordUnchecked, l);
    case RecordResult::EndedEarly:
        return text(ReportText::RecordEndedEarly, l);
    case RecordResult::NotWritten:
        return text(ReportText::RecordNotWritten, l);
    case RecordResult::Same:
        return text(ReportText::RecordSame, l);
    case RecordResult::NoAnswer:
        return text(ReportText::RecordNoAnswer, l);
    case RecordResult::Saved:
        return text(ReportText::RecordSaved, l);
    case RecordResult::Passed:
        return text(ReportText::RecordPassed, l);
    case RecordResult::Failed:
        return text(ReportText::RecordFailed, l);
    case RecordResult::Error:
        return text(ReportText::RecordError, l);
    case RecordResult::NotSaved:
        break;
    }
    return text(ReportText::RecordNotSaved, l);
}

// NotSent, and any unlisted value, leaves the switch and gets the not-sent text.
QString itemFateText(ItemFate f, Language l) {
    switch (f) {
    case ItemFate::Written:
        return text(CommonText::ItemWritten, l);
    case ItemFate::SentUnconfirmed:
        return text(CommonText::ItemSentUnconfirmed, l);
    case ItemFate::NotSent:
        break;
    }
    return text(CommonText::ItemNotSent, l);
}

// Date and time are printed as t itself holds them, then a blank, then the six-character tail of
// isoTimeWithOffset.
QString recordTimeText(const QDateTime &t) {
    // The ISO form ends with the offset, "+08:00".
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + isoTimeWithOffset(t).right(6);
}

// A set gathers items from before, sent and readBack, each only when present, and from the
// recorded items, so an item named in several of them is kept once.
std::vector<std::uint8_t> recordItems(const UnitRecord &r) {
    std::set<std::uint8_t> mentioned;
    for (const auto *values : {&r.before, &r.sent, &r.readBack})
        if (*values)
            for (const auto &[item, v] : (*values)->items)
                mentioned.insert(item);
    for (const RecordedItem &i : r.items)
        mentioned.insert(i.item);
    std::vector<std::uint8_t> out;
    // Walking the known lists in their order and erasing each item found keeps the write's order.
    // Only items that neither list has stay in the set. An item in both lists is placed once, at
    // its first position.
    for (const auto *known : {&parameterItems(), &correctionItems()})
        for (std::uint8_t item : *known)
            if (mentioned.erase(item))
                out.push_back(item);
    // The leftovers come out in ascending number because std::set is ordered.
    out.insert(out.end(), mentioned.begin(), mentioned.end());
    return out;
}

// A linear search that returns the first matching entry when an item appears twice. The pointer
// points into r.items and stays valid only while that vector is unchanged.
const RecordedItem *recordedFate(const UnitRecord &r, std::uint8_t item) {
    const auto it = std::find_if(r.items.begin(), r.items.end(),
                                 [item](const RecordedItem &i) { return i.item == item; });
    return it == r.items.end() ? nullptr : &*it;
}

namespace {
// An absent value set gives nullopt; otherwise the result is what the set's at gives for the item.
std::optional<int> valueOf(const std::optional<ControllerValues> &v, std::uint8_t item) {
    return v ? v->at(item) : std::nullopt;
}

// An absent value becomes an empty string, which leaves its CSV field blank.
QString optionalNumber(const std::optional<int> &v) {
    return v ? QString::number(*v) : QString();
}
} // namespace

// Either the record lists the item among its differing items, or both a sent and a read-back value
// exist and are unequal. A missing side never counts: sent 230 with no read-back gives false.
bool recordItemDiffers(const UnitRecord &r, std::uint8_t item) {
    if (std::find(r.differing.begin(), r.differing.end(), item) != r.differing.end())
        return true;
    const auto sent = valueOf(r.sent, item);
    const auto back = valueOf(r.readBack, item);
    return sent && back && *sent != *back;
}

// Absent values print as an em dash rather than as an empty text.
QString recordValueText(std::uint8_t item, const std::optional<int> &v, Language l) {
    return v ? itemValueText(item, *v, l) : QStringLiteral("—");
}

// Twenty-two columns: fourteen for the record, then eight for the item. recordCsvRows must write
// its fields in exactly this order.
QString recordCsvHeader() {
    return csvLine({QStringLiteral("id"),        QStringLiteral("time"),
                    QStringLiteral("kind"),      QStringLiteral("result"),
                    QStringLiteral("host"),      QStringLiteral("user"),
                    QStringLiteral("program"),   QStringLiteral("program_version"),
                    QStringLiteral("port"),      QStringLiteral("port_location"),
                    QStringLiteral("serial"),    QStringLiteral("backup_path"),
                    QStringLiteral("file_name"), QStringLiteral("file_sha256"),
                    QStringLiteral("item"),      QStringLiteral("item_key"),
                    QStringLiteral("unit"),      QStringLiteral("before"),
                    QStringLiteral("sent"),      QStringLiteral("read_back"),
                    QStringLiteral("differs"),   QStringLiteral("fate")});
}

QStringList recordCsvRows(const UnitRecord &r) {
    // The fourteen record columns that start every row. The time uses the ISO form with its
    // offset, and kind and result use their machine names rather than the translated texts.
    const QStringList common{r.id,
                             isoTimeWithOffset(r.time),
                             recordKindName(r.kind),
                             recordResultName(r.result),
                             r.origin.host,
                             r.origin.user,
                             r.origin.program,
                             r.origin.programVersion,
                             r.port,
                             r.portLocation,
                             r.serial,
                             r.backupPath,
                             r.fileName,
                             r.fileSha256};
    const std::vector<std::uint8_t> items = recordItems(r);
    // A record that names no items still gives one row. QStringList(8) adds eight empty fields, so
    // the row has as many columns as the header.
    if (items.empty())
        return {csvLine(common + QStringList(8))};
    QStringList rows;
    for (std::uint8_t item : items) {
        // An item missing from the item table gets an empty key, but its unit still comes from
        // itemUnit.
        const ItemInfo *info = findItem(item);
        const RecordedItem *fate = recordedFate(r, item);
        // Differs is written as 1 or 0. Fate is blank when the write recorded nothing for the
        // item.
        rows << csvLine(
            common +
            QStringList{QString::number(item),
                        info ? QString::fromLatin1(info->key.data(), qsizetype(info->key.size()))
                             : QString(),
                        itemUnit(item), optionalNumber(valueOf(r.before, item)),
                        optionalNumber(valueOf(r.sent, item)),
                        optionalNumber(valueOf(r.readBack, item)),
                        recordItemDiffers(r, item) ? QStringLiteral("1") : QStringLiteral("0"),
                        fate ? itemFateName(fate->fate) : QString()});
    }
    return rows;
}

} // namespace qmx
