/*
 * Turns each port's typed outcome into a Verdict of exit status, result name and reason name, and
 * gives the fixed names for read faults, port errors and operations. verdictOf visits the outcome
 * variant and calls the overload for whatever it holds. Outcomes that carry a PortFailure hand it
 * to the failure overload before anything else is judged, and every reason comes from the
 * reasonName tables.
 */
#include "port_results.h"

namespace qmx::cli {

// NoReply, and any value outside the listed cases, falls out of the switch to "no_reply".
const char *reasonName(ReadFault fault) {
    switch (fault) {
    case ReadFault::WrongCrc:
        return "wrong_crc";
    case ReadFault::WrongLength:
        return "wrong_length";
    case ReadFault::WrongAddressOrFunction:
        return "wrong_address_or_function";
    case ReadFault::Late:
        return "late";
    case ReadFault::NoReply:
        break;
    }
    return "no_reply";
}

// Lost and Closed share "port_lost". Failed, and any value not listed, ends as "port_failed".
const char *reasonName(PortError::Kind kind) {
    switch (kind) {
    case PortError::Kind::Missing:
        return "port_missing";
    case PortError::Kind::Busy:
        return "port_busy";
    case PortError::Kind::Permission:
        return "permission";
    case PortError::Kind::Lost:
    case PortError::Kind::Closed:
        return "port_lost";
    case PortError::Kind::Ending:
        return "interrupted";
    case PortError::Kind::HostUnknown:
        return "host_unknown";
    case PortError::Kind::Refused:
        return "connection_refused";
    case PortError::Kind::NoAnswer:
        return "host_unreachable";
    case PortError::Kind::ClosedAtOnce:
        return "connection_closed";
    case PortError::Kind::NotRfc2217:
        return "not_rfc2217";
    case PortError::Kind::Failed:
        break;
    }
    return "port_failed";
}

// A value matching no case gives an empty name, not null.
const char *operationName(Operation op) {
    switch (op) {
    case Operation::Ports:
        return "ports";
    case Operation::Read:
        return "read";
    case Operation::Write:
        return "write";
    case Operation::Diff:
        return "diff";
    case Operation::Monitor:
        return "monitor";
    case Operation::Command:
        return "command";
    case Operation::Report:
        return "report";
    case Operation::History:
        return "history";
    case Operation::Test:
        return "test";
    }
    return "";
}

namespace {

// An Ok verdict carries a null reason; only the failing ones name one.
constexpr Verdict ok(const char *result) {
    return {Status::Ok, result, nullptr};
}

Verdict verdict(const PortFailure &f) {
    switch (f.kind) {
    case PortFailure::Kind::NotMapped:
        return {Status::NoReply, "port_missing", "port_missing"};
    case PortFailure::Kind::AccessRefused:
        return {Status::NoReply, "port_refused", "permission"};
    case PortFailure::Kind::NotOpened: {
        // A NotOpened failure without an error counts as Failed. For example, Permission gives
        // result "port_refused" with reason "permission", while Busy gives "port_busy" for both.
        const PortError::Kind kind = f.error ? f.error->kind() : PortError::Kind::Failed;
        // The result names why the port did not open; "port_refused" stays this user's.
        const char *reason = reasonName(kind);
        return {Status::NoReply, kind == PortError::Kind::Permission ? "port_refused" : reason,
                reason};
    }
    case PortFailure::Kind::NoReply:
        return {Status::NoReply, "no_reply", reasonName(f.fault)};
    case PortFailure::Kind::PortFailed: {
        // Only Ending becomes "interrupted". Any other kind keeps the result "port_failed" and its
        // own reason, so Lost gives reason "port_lost".
        const PortError::Kind kind = f.error ? f.error->kind() : PortError::Kind::Failed;
        return {Status::NoReply, kind == PortError::Kind::Ending ? "interrupted" : "port_failed",
                reasonName(kind)};
    }
    }
    return {Status::NoReply, "port_failed", "port_failed"};
}

// The checks run in order: failure, then values held out of range, then the unsaved file. A read
// that fails reports its failure even if other fields are set.
Verdict verdict(const ReadOutcome &r) {
    if (r.failure)
        return verdict(*r.failure);
    if (!r.outside.empty())
        return {Status::Differs, "out_of_range", "out_of_range"};
    if (r.notSaved)
        return {Status::Unsaved, "not_saved", "not_saved"};
    return ok("ok");
}

Verdict verdict(const WriteOutcome &o) {
    const CheckedWriteResult &w = o.write;
    // Ctrl+C or SIGTERM, not the controller or the port, ended what had not ended by itself.
    const bool cut = w.end == WriteEnd::Cancelled || w.end == WriteEnd::PortFailed ||
                     w.end == WriteEnd::NotVerified || w.end == WriteEnd::NoBackup;
    // This check comes before the switch. A write that ended PortFailed while the link was shut
    // down reports "interrupted", not "port_failed".
    if (o.interrupted && cut)
        return {Status::NoReply, "interrupted", "interrupted"};
    switch (w.end) {
    case WriteEnd::Verified:
        return ok("verified");
    case WriteEnd::Unchecked:
        return ok("unchecked");
    case WriteEnd::Differs:
        return {Status::Differs, "differs", "read_back_differs"};
    case WriteEnd::NotVerified:
        return {Status::NoReply, "not_verified", reasonName(w.readBackFault)};
    case WriteEnd::Refused:
        // Exit status 2 promises that no write frame went out.
        return {w.sentAnything() ? Status::NoReply : Status::Usage, "refused", "value_refused"};
    case WriteEnd::Cancelled:
        return {Status::NoReply, "not_confirmed",
                w.stopEcho == EchoResult::Differs ? "wrong_echo" : "no_reply"};
    case WriteEnd::NoBackup:
        // Backup was asked for and its read succeeded, but keeping it failed: the status is
        // Unsaved. Otherwise the backup read itself got no usable reply, and its fault names the
        // reason.
        if (w.backup && w.backupProblem)
            return {Status::Unsaved, "backup_not_kept", "backup_not_kept"};
        return {Status::NoReply, "no_reply", reasonName(w.backupFault)};
    case WriteEnd::NeedsValues:
        return {Status::Usage, "values_needed", "out_of_range"};
    case WriteEnd::PortFailed:
        return {Status::NoReply, "port_failed",
                reasonName(w.portError ? w.portError->kind() : PortError::Kind::Failed)};
    }
    return {Status::NoReply, "port_failed", "port_failed"};
}

Verdict verdict(const DryRunOutcome &) {
    return ok("dry_run");
}

Verdict verdict(const DiffOutcome &d) {
    if (d.failure)
        return verdict(*d.failure);
    // A diff that differs has no reason name, only the result "differs".
    return d.differences.empty() ? ok("same") : Verdict{Status::Differs, "differs", nullptr};
}

Verdict verdict(const CommandOutcome &c) {
    if (c.failure)
        return verdict(*c.failure);
    // An unconfirmed switching command with no failure is still NoReply, so it never passes as Ok.
    return c.confirmed ? ok("confirmed")
                       : Verdict{Status::NoReply, "not_confirmed", "not_confirmed"};
}

Verdict verdict(const ReportOutcome &r) {
    if (r.failure)
        return verdict(*r.failure);
    if (r.notSaved)
        return {Status::Unsaved, "not_saved", "not_saved"};
    return ok("ok");
}

Verdict verdict(const MonitorOutcome &m) {
    // A tick that lacked any reading it asked for is a fault, not a quiet gap: a controller that
    // never answers the status poll must not pass as a good one.
    if (m.silent > 0)
        return {Status::NoReply, "no_reply", "no_reply"};
    // Silent is checked first, so a run with both silent and partial ticks reports "no_reply".
    if (m.partial > 0)
        return {Status::NoReply, "partial", "partial"};
    return ok("ok");
}

} // namespace

Verdict verdictOf(const PortReport &r) {
    // The generic lambda resolves at compile time to the verdict overload for each alternative of
    // the outcome variant.
    return std::visit([](const auto &o) { return verdict(o); }, r.outcome);
}

} // namespace qmx::cli
