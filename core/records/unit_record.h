#pragma once
// What the tool did to a unit, kept for good: one record per checked write, comparison with the
// controller and commissioning report, from the window and the command line alike. A record is
// data only; the windows and the command line put it into words.

#include "checked_write.h"
#include "controller_values.h"
#include "test_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx {

enum class RecordKind : std::uint8_t {
    Write,      // a checked write: the page, a file, a restore, the corrections, the command line
    Comparison, // a side (page, file, backup) compared with what the controller holds
    Report,     // a commissioning report saved
    Test,       // an end-of-line test plan run on the unit: see UnitRecord::test
};

// How it ended. The names in recordResultName are what scripts filter on: never rename them.
enum class RecordResult : std::uint8_t {
    Verified,    // write: the read-back holds every value sent
    Differs,     // write: the read-back holds other values; comparison: the sides differ
    NotVerified, // write: all written, the read-back got no usable answer
    Unchecked,   // write: all written, no read-back asked for
    EndedEarly,  // write: ended after something may have reached the controller; see items
    NotWritten,  // write: ended before any item's frame went out
    Same,        // comparison: no item differs
    NoAnswer,    // comparison or report: the controller gave no usable answer
    Saved,       // report: the file was written
    NotSaved,    // report: the file could not be written
    Passed,      // test: every step passed (some perhaps at the margin)
    Failed,      // test: a step failed
    Error,       // test: a step could not be judged (no reading, the port failed, no answer)
    // A test stopped before its end (Ctrl+C, abort) is EndedEarly, as a write is.
};

// What became of one item of a write.
enum class ItemFate : std::uint8_t {
    Written,         // its echo confirmed it
    SentUnconfirmed, // its frame went out, no echo confirmed it: the controller may hold it
    NotSent,         // its frame never went out
};

struct RecordedItem {
    std::uint8_t item = 0;
    ItemFate fate = ItemFate::NotSent;
    std::optional<int> value; // what was sent (Written, SentUnconfirmed)
    bool operator==(const RecordedItem &) const = default;
};

// Who made the record and where: the same for every record of one run of a program.
struct RecordOrigin {
    QString host;           // the machine's host name
    QString user;           // the operating-system user
    QString program;        // "qmx920", "qmx920-cli"
    QString programVersion; // "1.3"
    // This process: host and user from the system.
    static RecordOrigin ofThisProcess(const QString &program, const QString &version);
    bool operator==(const RecordOrigin &) const = default;
};

struct UnitRecord {
    QString id; // a UUID in its plain text form: unique across benches, so sending is idempotent
    QDateTime time; // when it ended, with its offset from UTC
    RecordOrigin origin;
    QString port;         // "COM5", or a device path the command line was given
    QString portLocation; // what the port maps to ("/dev/ttyUSB0", "rfc2217://10.0.0.7:4001")
    QString serial;       // the unit's serial from the operator; empty when not given
    RecordKind kind = RecordKind::Write;
    RecordResult result = RecordResult::NotWritten;
    // Write: what the controller held before (the backup's values), what was set out to be sent,
    // and what the read-back found. Comparison: `sent` is the side compared (what a write would
    // send), `readBack` the controller as read. Report: `readBack` is what the report shows.
    std::optional<ControllerValues> before, sent, readBack;
    std::vector<std::uint8_t> differing; // Differs: the items that differ, in item order
    std::vector<RecordedItem> items;     // write: each item's fate, in the write's order
    QString backupPath;                  // the backup file the write made, when it made one
    QString fileName;                    // the .Qcf written or compared, or the report's PDF
    QString fileSha256;                  // of fileName's bytes, lower-case hex; empty when none
    // Test: the plan's name and version and each step as it ran; fileName and fileSha256 are the
    // plan file's.
    std::optional<TestRecord> test;
    bool operator==(const UnitRecord &) const = default;
};

// The stable names of results and kinds ("verified", "differs", "not_verified", "unchecked",
// "ended_early", "not_written", "same", "no_answer", "saved", "not_saved", "passed", "failed",
// "error"; "write", "comparison", "report", "test"), and back; nullopt for a name that is none of
// them.
QString recordResultName(RecordResult r);
std::optional<RecordResult> recordResultFromName(const QString &name);
QString recordKindName(RecordKind k);
std::optional<RecordKind> recordKindFromName(const QString &name);
// An item's fate by its stable name: "written", "sent_unconfirmed", "not_sent".
QString itemFateName(ItemFate f);

// A fresh record of this moment: a new id, the time now, the origin given.
UnitRecord newRecord(RecordKind kind, const RecordOrigin &origin);

// The record of a checked write as it ended: the result, each item's fate, the values before,
// sent and read back, the backup's path. The port, serial and file are the caller's to set.
UnitRecord writeRecord(const CheckedWriteResult &result, const RecordOrigin &origin);

// The record as one JSON object with stable snake_case keys (values by the item table's keys),
// and back; nullopt, with the key at fault in `badKey`, for an object that is not one.
QJsonObject recordToJson(const UnitRecord &r);
std::optional<UnitRecord> recordFromJson(const QJsonObject &o, QString *badKey = nullptr);

// The SHA-256 of a file's bytes in lower-case hex; empty when it cannot be read.
QString fileSha256(const QString &path);

} // namespace qmx
