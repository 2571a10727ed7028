/*
 * Turns a StoreProblem into one message for the window or the command line. The helper what()
 * picks the sentence for the fault and fills in its detail. storeProblemText then adds the
 * database's or the system's reason after it, unless what() has already put that reason in.
 */
#include "store_words.h"

#include "common_texts.h"

#include <QDir>

namespace qmx {

namespace {
// A detail that starts with "/" is taken as a path and shown with the system's separators. Any
// other detail is passed on unchanged.
QString what(const StoreProblem &p, Language l) {
    // Paths as the operator's system writes them.
    const QString detail =
        p.detail.startsWith(u'/') ? QDir::toNativeSeparators(p.detail) : p.detail;
    switch (p.fault) {
    case StoreFault::NoDriver:
        return text(CommonText::StoreNoDriver, l).arg(detail);
    case StoreFault::CannotOpen:
        return text(CommonText::StoreCannotOpen, l).arg(detail);
    case StoreFault::Damaged:
        return text(CommonText::StoreDamaged, l).arg(detail);
    case StoreFault::Locked:
        return text(CommonText::StoreLocked, l).arg(detail);
    case StoreFault::NewerSchema:
        // The sentence holds three things: the detail, the schema version found in the store, and
        // RecordStore::SchemaVersion, which is the version this code reads.
        return text(CommonText::StoreNewerSchema, l)
            .arg(detail, QString::number(p.schemaVersion),
                 QString::number(RecordStore::SchemaVersion));
    case StoreFault::DiskFull:
        return text(CommonText::StoreDiskFull, l).arg(detail);
    case StoreFault::Unreachable:
        return text(CommonText::StoreUnreachable, l).arg(detail);
    case StoreFault::LoginRefused:
        return text(CommonText::StoreLoginRefused, l).arg(detail);
    case StoreFault::NoDatabase:
        return text(CommonText::StoreNoDatabase, l).arg(detail);
    case StoreFault::BadSettings:
        // The reason is the key of the line at fault: said with its line.
        return p.line > 0 ? text(CommonText::StoreBadSettings, l)
                                .arg(detail, QString::number(p.line), p.reason)
                          : text(CommonText::StoreBadSettingsFile, l).arg(detail);
    // QueryFailed, and any fault value not named above, falls through to the shared return below.
    // That return gives the reason in place of the detail whenever there is a reason.
    case StoreFault::QueryFailed:
        break;
    }
    // The database's words are all there is to say.
    return text(CommonText::StoreQueryFailed, l).arg(p.reason.isEmpty() ? detail : p.reason);
}
} // namespace

QString storeProblemText(const StoreProblem &p, Language l) {
    QString said = what(p, l);
    // The reason is appended only where what() left it out. QueryFailed already used it, and
    // BadSettings with a line number quoted it. For example, a Locked fault with the reason "busy"
    // gives the StoreReason text, with the Locked sentence as %1 and "busy" as %2.
    if (p.reason.isEmpty() || p.fault == StoreFault::QueryFailed ||
        (p.fault == StoreFault::BadSettings && p.line > 0))
        return said;
    return text(CommonText::StoreReason, l).arg(said, p.reason);
}

} // namespace qmx
