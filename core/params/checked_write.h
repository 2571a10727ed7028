#pragma once
// A write the operator can trust, as the window and the command line both run it: what the
// controller holds is read and kept as a backup first, each item's value is taken and checked at
// its turn and written with its echo confirmed, and the controller is read back afterwards and
// compared with what was sent. Only a write whose read-back matches counts as complete.

#include "backup_store.h"
#include "controller_values.h"
#include "link.h"
#include "write_plan.h"

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace qmx {

struct CheckedWriteSteps {
    std::vector<std::uint8_t> items; // in the order they go out
    // The value of items[i] as it stands when its turn comes, checked at the edge that holds it
    // (the page's box, the file's record); a refusal stops the write.
    std::function<TakenValue(std::size_t i)> take;
};

// The steps that send `items` in that order, each with its number from `values`; an item not
// among them is given none (the write keeps it as the controller holds it, or refuses).
CheckedWriteSteps valueSteps(std::vector<std::uint8_t> items, ControllerValues values);

struct CheckedWriteOptions {
    bool backup = true;            // read and store what the controller holds before the write
    bool backupCorrections = true; // the backup reads the six corrections too (function 5)
    bool verify = true;            // read the controller back afterwards and compare
    // Items sent as the backup read found them rather than as take() gives them (the hidden items
    // of a page never read from this controller). They need the read before the write.
    std::set<std::uint8_t> fromController;
    // Where the backup goes; none: it is read but not kept. It is kept only once the write's
    // first frame is about to go out: a write that sends nothing leaves no backup behind.
    BackupStore *store = nullptr;
    QString port;                  // "COM3", for the backup
    std::optional<quint8> version; // the controller's software version times ten, when known
    QString serial;                // the unit's serial, for the backup; empty: none given
    BackupMadeBy madeBy = BackupMadeBy::Unknown;
};

// Why a write has no backup: the read that got no usable answer, or the file that could not be
// kept (where, and the system's reason).
struct BackupFailure {
    std::optional<Func> readFailedAt;
    QString folder;
    BackupProblem saveProblem; // why the file could not be kept, when the read went well
};

// An item to send as the controller holds it whose held number it cannot take: what the read
// before the write found (nullopt: that read got no usable answer).
struct UnknownItem {
    std::uint8_t item = 0;
    std::optional<int> held;
    bool operator==(const UnknownItem &) const = default;
};

struct CheckedWriteHooks {
    // Why there is no backup, just before writeWithoutBackup is asked.
    std::function<void(const BackupFailure &)> backupFailed;
    // The backup read got no usable answer, or its file could not be kept: write without one?
    // The default answer is no.
    std::function<bool()> writeWithoutBackup;
    // Three tries of an item went unconfirmed: try three more?
    std::function<bool()> retryAfterFailures;
    // An item was confirmed: its position in `items`, and the value sent.
    std::function<void(std::size_t i, quint16 value)> confirmed;
    // Items of fromController whose held numbers they cannot take (or that the read did not
    // reach, after the operator chose to write without a backup): the values to send for them,
    // or nullopt to send nothing. None: nothing is sent.
    std::function<std::optional<ControllerValues>(const std::vector<UnknownItem> &items)>
        valuesForUnknown;
    // Every item went out and was confirmed, before the read-back.
    std::function<void()> allWritten;
};

// The hooks of a write that nobody is there to answer (the command line, a test plan): no write
// without its backup, `retries` more series of tries after the first, nothing sent for items 1
// and 3 the controller holds no valid number for, and the settle before the read-back after the
// last item.
CheckedWriteHooks unattendedHooks(Link &link, int retries);

enum class WriteEnd {
    Verified,    // written, and the controller holds every value sent
    Differs,     // written, but the controller holds other values: see differences
    NotVerified, // written; the read-back got no usable answer
    Unchecked,   // written; no read-back was asked for
    Refused,     // stopped at a value that cannot be sent: see refusal
    Cancelled,   // the operator gave up after unconfirmed tries
    NoBackup,    // the backup read failed, or was not kept, and the operator chose not to write
    PortFailed,  // the port went away or was never open
    NeedsValues, // items to send as held hold numbers they cannot take: see neededItems
};

struct CheckedWriteResult {
    WriteEnd end = WriteEnd::Cancelled;
    // The connection of the port the write ran on: its backup belongs to it, and every item went
    // out on it. Whoever answers on a later one may be another unit.
    Connection on = 0;
    std::optional<Backup> backup; // what the controller held before, when it was read
    QString backupPath; // where it was kept; empty when not kept (also when nothing went out)
    std::optional<BackupProblem> backupProblem; // why it could not be kept
    Func backupFailedAt = Func::ReadOptions;    // NoBackup, or a write without backup: which read
    ReadFault backupFault = ReadFault::NoReply; // and what came instead of its reply
    ControllerValues written;                   // confirmed
    std::vector<std::uint8_t> notWritten;       // the rest, in order
    // Of notWritten, the item whose frame went out at least once without an echo that confirmed
    // it, with the value sent: the controller may hold it or not.
    std::optional<std::pair<std::uint8_t, quint16>> sentNotConfirmed;
    // After an early end with a frame sent but not confirmed, while the line still answers: what
    // the controller holds now of the write's items (read once more); nullopt when that read got
    // no answer.
    std::optional<ControllerValues> heldAfterEnd;
    bool heldAfterEndAsked = false;           // that read was tried
    std::vector<Difference> differences;      // Differs
    std::optional<ControllerValues> readBack; // what the read-back found (Verified, Differs)
    std::optional<ValueRefusal> refusal;      // Refused
    std::vector<std::uint8_t> neededItems;    // NeedsValues
    // Cancelled: the last echo of the item the write stopped at (Differs: other bytes came back).
    EchoResult stopEcho = EchoResult::NoEcho;
    // NotVerified: the read-back request without a usable answer, and what came instead.
    Func readBackFailedAt = Func::ReadOptions;
    ReadFault readBackFault = ReadFault::NoReply;
    std::optional<PortError> portError; // PortFailed: what the port said
    bool complete() const { return end == WriteEnd::Verified || end == WriteEnd::Unchecked; }
    // A frame of an item reached the line: something may have changed in the controller.
    bool sentAnything() const { return !written.items.empty() || sentNotConfirmed.has_value(); }
    // The items confirmed, in the order they went out.
    std::vector<std::uint8_t> writtenItems() const { return inWriteOrder(written); }
    // The items whose frame went out, confirmed or not, in order.
    std::vector<std::uint8_t> wentOut() const;
    // The items whose frame never went out, in order.
    std::vector<std::uint8_t> notSent() const;
};

CheckedWriteResult runCheckedWrite(Link &link, const CheckedWriteSteps &steps,
                                   const CheckedWriteOptions &options,
                                   const CheckedWriteHooks &hooks);

// After a write that ended early with a frame sent but not confirmed, reads what the controller
// holds now of the write's items into r.heldAfterEnd, when the port is open and the program is
// not ending.
void readHeldAfterEarlyEnd(Link &link, const CheckedWriteSteps &steps, CheckedWriteResult &r);

// The steps that put a backup's values back: the parameter items (and the corrections when it
// holds them), in the write's order.
CheckedWriteSteps restoreSteps(const Backup &backup, bool withCorrections);
// The same for the given items only (those the backup holds), in the given order: what a write
// that ended early had set out to change.
CheckedWriteSteps restoreItems(const Backup &backup, const std::vector<std::uint8_t> &items);

} // namespace qmx
