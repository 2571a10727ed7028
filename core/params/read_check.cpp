/*
 * Turns a function 1, 3 or 5 reply into a value record and a verdict, checking every shown item
 * against its held range.
 */
#include "read_check.h"

#include "replies.h"

namespace qmx {

namespace {
// A 16-bit field the controller's signed values cannot fill.
constexpr int EmptyField = 0x8000;
} // namespace

ReplyValues decodeValues(Func f, std::span<const std::uint8_t> reply) {
    ReplyValues r;
    const ItemFields fields = decodeItemFields(reply, f);
    if (fields.check != ReplyCheck::Accepted) {
        // Only a wrong length counts as no reply; every other failed check becomes BadCrc.
        r.outcome =
            fields.check == ReplyCheck::WrongLength ? ReadOutcome::NoReply : ReadOutcome::BadCrc;
        return r;
    }
    r.outcome = ReadOutcome::Apply;
    for (int i = 0; i < int(fields.fields.size()); ++i) {
        const ItemInfo *row = itemOfReply(f, i);
        if (!row)
            continue;
        const int value = fields.fields[std::size_t(i)];
        // Stored before any check, so a Rejected reply still carries every placed item.
        r.values.items[row->item] = value;
        const bool empty = value >= EmptyField;
        r.emptyField = r.emptyField || empty;
        // After the first refusal later fields are still stored, but refused keeps the first item;
        // hidden items are stored unchecked.
        if (r.outcome == ReadOutcome::Rejected || row->control == Control::Hidden)
            continue;
        const auto [lo, hi] = heldRange(row->item);
        if (empty || value < lo || value > hi) {
            r.outcome = ReadOutcome::Rejected;
            r.refused = {row->item, empty ? std::nullopt : std::optional<int>(value), lo, hi};
        }
    }
    return r;
}

} // namespace qmx
