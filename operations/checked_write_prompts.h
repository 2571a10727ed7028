#pragma once
// The operator's side of a checked write, the same for the parameter write and the correction
// writes: the questions asked on the way, and one message saying how the write ended when it did
// not end complete, with the offer to put the backup back after an early end.

#include "checked_write.h"
#include "controls.h"
#include "held.h"
#include "item_values.h"
#include "language.h"
#include "prompter.h"

#include <QDateTime>
#include <QTime>

#include <set>

namespace qmx {

class UnitRecording;

// What the controller was last seen to hold, from any read of it (the page's read, a write's
// read-back, a comparison's or the report's read), and on which connection of the port: the
// trends draw its limits.
struct HeldByController {
    Connection on = 0;       // the connection it was read on; after it, another unit may answer
    ControllerValues values; // the items read, each as last read
    QDateTime at;            // the last read's time

    // Adds what a read found on connection `readOn`.
    void note(Connection readOn, const ControllerValues &read, const QDateTime &when);
    // The item's value when it was read on the connection `now`.
    std::optional<int> value(Connection now, std::uint8_t item) const;
};

// What every checked write of the window takes from outside the operation.
struct WriteContext {
    BackupStore store;                  // where the backups go
    QString port;                       // "COM3": the port the writes go to
    const Port *line = nullptr;         // that port: what was learnt on another connection goes
    Held<quint8> version;               // from the last status reply on this connection
    bool verify = true;                 // "Verify after writing"
    HeldByController held;              // what reads of the controller found
    UnitRecording *recording = nullptr; // where each write is recorded; none: not recorded

    Connection connection() const { return line ? line->connection() : 0; }
    // Every read of the controller tells `held` through here, so that each read is noted the
    // same way (connection and time) wherever it was made.
    void noteRead(const ControllerValues &read,
                  const QDateTime &when = QDateTime::currentDateTime());
    // What the controller was read to hold of the item on the connection open now.
    std::optional<int> heldValue(std::uint8_t item) const { return held.value(connection(), item); }
    void noteVersion(quint8 v);
    // The version the controller gave on the connection open now, when it gave one.
    std::optional<quint8> versionNow() const;
};

// What a read-back told of the items written: a verified write's values, or the values found
// where they differ; an early end or a write without read-back tells nothing.
std::optional<ControllerValues> readBackValues(const CheckedWriteResult &r);

// Backup always, named with the unit's serial and what made it; read-back as the operator set
// it.
CheckedWriteOptions writeOptions(WriteContext &c, BackupMadeBy madeBy);
// Write without a backup? (Cancel unless the operator says otherwise), and Retry or Cancel after
// three unconfirmed tries.
CheckedWriteHooks promptingHooks(Prompter &p, Language l);

// The texts of the messages below.
QString differencesText(const std::vector<Difference> &d, Language l);
// Why the write ended early and which items were written and confirmed and which were not.
QString earlyEndText(const CheckedWriteResult &r, Language l);
// What the controller holds now of the items that went out, after an early end; empty when that
// was not asked.
QString heldNowText(const CheckedWriteResult &r, Language l);

// What a write leaves on the page where its progress was shown, with the time, until the next
// write or read: written and verified, written without a read-back, a read-back that found other
// values, a write that ended early (how many items were confirmed, sent unconfirmed and not sent,
// and how putting the backup back ended when it was tried), or nothing sent.
struct OutcomeNote {
    QString text;
    NoteTone tone = NoteTone::Done;
    QString detail; // the whole story, for the note's tooltip; empty when the note says it all
};
OutcomeNote outcomeNote(const CheckedWriteResult &r, Language l, const QTime &now,
                        const std::optional<CheckedWriteResult> &restore = std::nullopt);
// Shows the outcome's note on `label`.
void showOutcomeNote(QLabel *label, const CheckedWriteResult &r, Language l,
                     const std::optional<CheckedWriteResult> &restore = std::nullopt);

// Tells the operator how the write ended, unless it ended complete, the operator ended it before
// anything was sent, or the program is ending. After an early end, when the backup was read and
// the port is still open, offers to write the backup's values of the write's items back, checked
// the same way, and tells how that ended; that write's result, when it ran. `used` and `steps`
// are what the write ran with; the putting back is recorded in `recording` when given.
std::optional<CheckedWriteResult> reportWrite(Link &link, Prompter &p, Language l,
                                              const CheckedWriteOptions &used,
                                              const CheckedWriteSteps &steps,
                                              const CheckedWriteResult &r,
                                              UnitRecording *recording = nullptr);

} // namespace qmx
