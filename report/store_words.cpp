/*
 * Turns a store problem into one message in the asked language, and gives each fault a fixed
 * machine name. what picks a sentence by fault and fills it with the problem's detail, converting
 * the separators when the detail starts with a slash. Settings faults go to settingsText, which
 * adds the line number and the reason as each sentence needs. storeProblemText then adds the
 * reason in a sentence of its own when saysReason finds that it adds something.
 */
#include "store_words.h"

#include "report_texts.h"

#include <QDir>

namespace qmx {

namespace {

// file is the detail after separator conversion. line is used only by the faults whose sentence
// names a line.
QString settingsText(const StoreProblem &p, const QString &file, Language l) {
    const QString line = QString::number(p.line);
    switch (p.settings) {
    case SettingsFault::NotAFile:
        return text(ReportText::SettingsNotAFile, l).arg(file);
    case SettingsFault::Unreadable:
        return text(ReportText::SettingsUnreadable, l).arg(file);
    case SettingsFault::BadLine:
        // A bad line with no reason was not key and value at all; with a reason, the reason is the
        // key that was not known.
        return p.reason.isEmpty()
                   ? text(ReportText::SettingsNotKeyValue, l).arg(file, line)
                   : text(ReportText::SettingsUnknownKey, l).arg(file, line, p.reason);
    case SettingsFault::Repeated:
        return text(ReportText::SettingsRepeated, l).arg(file, line, p.reason);
    case SettingsFault::BadValue:
        return text(ReportText::SettingsBadValue, l).arg(file, line, p.reason);
    case SettingsFault::Missing:
        return text(ReportText::SettingsMissing, l).arg(file, p.reason);
    case SettingsFault::Password:
        // A positive line number means the password was found on a line of the file; otherwise it
        // came from the options.
        return p.line > 0 ? text(ReportText::SettingsPasswordLine, l).arg(file, line)
                          : text(ReportText::SettingsPasswordOptions, l).arg(file);
    case SettingsFault::BadOptions:
    // BadOptions, None and any unlisted value all give the bad-options sentence.
    case SettingsFault::None:
        break;
    }
    return text(ReportText::SettingsBadOptions, l).arg(file);
}

QString what(const StoreProblem &p, Language l) {
    // Paths as the operator's system writes them.
    const QString detail =
        p.detail.startsWith(u'/') ? QDir::toNativeSeparators(p.detail) : p.detail;
    switch (p.fault) {
    case StoreFault::NoDriver:
        return text(ReportText::StoreNoDriver, l).arg(detail);
    case StoreFault::CannotOpen:
        return text(ReportText::StoreCannotOpen, l).arg(detail);
    case StoreFault::Damaged:
        return text(ReportText::StoreDamaged, l).arg(detail);
    case StoreFault::Locked:
        return text(ReportText::StoreLocked, l).arg(detail);
    case StoreFault::NewerSchema:
        // Names both the schema version found in the store and the one this build knows.
        return text(ReportText::StoreNewerSchema, l)
            .arg(detail, QString::number(p.schemaVersion),
                 QString::number(RecordStore::SchemaVersion));
    case StoreFault::DiskFull:
        return text(ReportText::StoreDiskFull, l).arg(detail);
    case StoreFault::Unreachable:
        return text(ReportText::StoreUnreachable, l).arg(detail);
    case StoreFault::LoginRefused:
        return text(ReportText::StoreLoginRefused, l).arg(detail);
    case StoreFault::NoDatabase:
        return text(ReportText::StoreNoDatabase, l).arg(detail);
    case StoreFault::BadSettings:
        return settingsText(p, detail, l);
    case StoreFault::QueryFailed:
        break;
    }
    // The database's words are all there is to say.
    return text(ReportText::StoreQueryFailed, l).arg(p.reason.isEmpty() ? detail : p.reason);
}

// The reason is said apart where it is more than the key the sentence already names.
bool saysReason(const StoreProblem &p) {
    // Without a reason there is nothing to add. For a failed query, the reason already forms the
    // message itself.
    if (p.reason.isEmpty() || p.fault == StoreFault::QueryFailed)
        return false;
    // Among settings faults, only Unreadable and BadOptions have their reason said apart. The
    // others either name it in their sentence or are said without it.
    if (p.fault != StoreFault::BadSettings)
        return true;
    return p.settings == SettingsFault::Unreadable || p.settings == SettingsFault::BadOptions;
}

} // namespace

QString storeProblemText(const StoreProblem &p, Language l) {
    QString said = what(p, l);
    // A server's words may run over several lines; the message stays one.
    return saysReason(p) ? text(ReportText::StoreReason, l).arg(said, p.reason.simplified()) : said;
}

// Any unlisted value falls through to query_failed, the same as QueryFailed itself.
const char *storeFaultName(StoreFault fault) {
    switch (fault) {
    case StoreFault::NoDriver:
        return "no_driver";
    case StoreFault::CannotOpen:
        return "cannot_open";
    case StoreFault::Damaged:
        return "damaged";
    case StoreFault::Locked:
        return "locked";
    case StoreFault::NewerSchema:
        return "newer_schema";
    case StoreFault::DiskFull:
        return "disk_full";
    case StoreFault::Unreachable:
        return "unreachable";
    case StoreFault::LoginRefused:
        return "login_refused";
    case StoreFault::NoDatabase:
        return "no_database";
    case StoreFault::BadSettings:
        return "bad_settings";
    case StoreFault::QueryFailed:
        break;
    }
    return "query_failed";
}

} // namespace qmx
