#pragma once
// What an operation of the command line found on one port, typed. The operations
// (port_operations.h) only run and fill these in; verdictOf decides the status, the result and
// the reason once; the two printers (result_text.h, result_json.h) only put a result into lines
// and keys, so that what a person reads and what a script reads cannot disagree.
//
// A new operation adds its outcome type to PortOutcome, a case to verdictOf and one to each
// printer.

#include "checked_write.h"
#include "cli_request.h"
#include "controller_values.h"
#include "file_access.h"
#include "item_values.h"
#include "link.h"
#include "port_access.h"
#include "recorder.h"
#include "status.h"
#include "unit_record.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qmx::cli {

// Why a port gave no result of its operation.
struct PortFailure {
    enum class Kind {
        NotMapped,     // a COM number that no device stands for
        AccessRefused, // the device is there, this user may not open it: access
        NotOpened,     // the port did not open: error
        NoReply,       // a request got no usable reply: function, fault
        PortFailed,    // the port failed while in use: error (Ending: the call was interrupted)
    };
    Kind kind = Kind::NoReply;
    std::optional<PortError> error;
    std::optional<PortAccessProblem> access;
    Func function = Func::ReadOptions;
    ReadFault fault = ReadFault::NoReply;
    QString device; // where the port leads; NotMapped: the link that would map it

    static PortFailure noReply(Func f, ReadFault fault) {
        PortFailure p;
        p.function = f;
        p.fault = fault;
        return p;
    }
    static PortFailure portFailed(const PortError &e) {
        PortFailure p;
        p.kind = Kind::PortFailed;
        p.error = e;
        return p;
    }
};

struct ReadOutcome {
    std::optional<PortFailure> failure;
    ControllerValues values;              // every item read, as held
    std::vector<std::uint8_t> shown;      // the items shown, in order
    std::vector<HeldOutOfRange> outside;  // of those shown, in order
    std::optional<TransferStatus> status; // the status reply at the end; nullopt: none usable
    QString file;                         // -o's file for this port ("-": standard output)
    bool saved = false;                   // the file holds the values
    std::optional<FileProblem> notSaved;  // why it could not be written
};

struct WriteOutcome {
    CheckedWriteResult write;
    bool interrupted = false; // Ctrl+C or SIGTERM ended it, not the controller or the port
    int tries = 0;            // the tries an item had before the write stopped at it
};

// write --dry-run: the frames the write would send, in order.
struct DryRunFrame {
    std::optional<Func> read;        // a read request; otherwise an item's write
    std::uint8_t item = 0;           // a write's item
    std::optional<quint16> value;    // nullopt: the controller's own, which only the read tells
    std::vector<std::uint8_t> frame; // empty when the value is not known
};
struct DryRunOutcome {
    std::vector<DryRunFrame> frames;
    int items = 0; // the items the write would send
};

struct DiffOutcome {
    std::optional<PortFailure> failure;
    QString file;           // as given
    ControllerValues items; // the file's
    ControllerValues held;  // what the controller holds
    std::vector<Difference> differences;
};

struct CommandOutcome {
    std::optional<PortFailure> failure;
    QString word; // as given
    bool confirmed = false;
};

struct ReportOutcome {
    std::optional<PortFailure> failure;
    UnitHeader header;
    QString file; // "-": standard output
    bool saved = false;
    std::optional<FileProblem> notSaved;
};

// How a monitor ended on one port; each tick is a ReadingRow of its own.
struct MonitorOutcome {
    int ticks = 0;
    int silent = 0;   // ticks without any reply
    int partial = 0;  // ticks that lacked a reading they asked for
    int portLost = 0; // ticks the lost port cut short (it is reopened when it returns)
};

using PortOutcome = std::variant<PortFailure, ReadOutcome, WriteOutcome, DryRunOutcome, DiffOutcome,
                                 CommandOutcome, ReportOutcome, MonitorOutcome>;

struct PortReport {
    QString port; // "COM3", or the device as given
    Operation operation = Operation::Read;
    PortOutcome outcome;
    QByteArray standardOutput; // -o -: the file's bytes
    // What the records keep of a write, a diff that reached the port, or a report. The caller
    // fills in who made it, the port's location, the serial and the file given.
    std::optional<UnitRecord> record;
    QString recordId;               // the record made, once it is on this machine's disk
    std::optional<Kept> recordKept; // where it is then; nullopt: no record was made
};

// One port of `ports`: what stands behind its number. Nothing is sent to any controller.
struct PortListEntry {
    enum class State {
        Opens,       // the device is there and opened (and was closed again)
        Absent,      // no device at the path
        Refused,     // the device is there, this user may not open it: access
        DoesNotOpen, // the device is there and did not open: error, when known
        Reachable,   // a network port that took a connection
        Unreachable, // a network port that did not: error
    };
    int number = 0;
    QString device; // the device or network location the number stands for
    State state = State::Absent;
    std::optional<PortError> error;
    std::optional<PortAccessProblem> access;
};

// How an operation ended, for the exit status and for scripts: the status, the result's word,
// and why it did not go well (nullptr when it did).
struct Verdict {
    Status status = Status::Ok;
    const char *result = "ok";
    const char *reason = nullptr;
};
Verdict verdictOf(const PortReport &r);

// The words scripts read for why a port failed (JSON "reason").
const char *reasonName(ReadFault fault);
const char *reasonName(PortError::Kind kind);

// The command's word, as the call gives it ("read").
const char *operationName(Operation op);

} // namespace qmx::cli
