/*
 * Puts refusals of values, files, configuration files and backups into words for both languages.
 * Each function turns a refusal's fault into a text key and fills it with the fields that fault
 * carries. Item names come from itemName, and file trouble goes through fileProblemText, so every
 * message names items and files the same way. The titles follow the messages' language, except
 * where the wrong-header message forces Chinese.
 */
#include "refusal_text.h"

#include "common_texts.h"
#include "item_words.h"

namespace qmx {

namespace {

// A field's characters as a message can show them: line ends, other control characters and bytes
// beyond ASCII written out, so that a file cut short shows where its line ended.
QString visible(const QString &chars) {
    QString out;
    for (QChar c : chars) {
        // For example, "12\r\n" shows as 12\r\n written out, and a byte 0xE3 as \xe3; a character
        // above 0xff is kept as it is.
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0xff))
            // Bytes of a file beyond ASCII (full-width digits saved as UTF-8, say) are shown as
            // bytes: a field may hold half a character, which as text would read as noise.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString num(long long v) {
    return QString::number(v);
}

} // namespace

QString valueRefusalText(const ValueRefusal &r, Language l) {
    return text(CommonText::ValueRefused, l)
        .arg(itemName(r.item, l), r.shown, num(r.lo), num(r.hi));
}

// Other, and any value outside the enum, fall to the last text.
QString notRegularText(NotRegular kind, Language l) {
    switch (kind) {
    case NotRegular::Folder:
        return text(CommonText::NotRegularFolder, l);
    case NotRegular::Pipe:
        return text(CommonText::NotRegularPipe, l);
    case NotRegular::Device:
        return text(CommonText::NotRegularDevice, l);
    case NotRegular::Socket:
        return text(CommonText::NotRegularSocket, l);
    case NotRegular::Link:
        return text(CommonText::NotRegularLink, l);
    case NotRegular::Other:
        break;
    }
    return text(CommonText::NotRegularOther, l);
}

// Settings, and any value outside the enum, fall to the last text.
QString fileKindText(FileKind kind, Language l) {
    switch (kind) {
    case FileKind::Configuration:
        return text(CommonText::FileKindConfiguration, l);
    case FileKind::Pdf:
        return text(CommonText::FileKindPdf, l);
    case FileKind::ReadingsLog:
        return text(CommonText::FileKindReadingsLog, l);
    case FileKind::RecordsExport:
        return text(CommonText::FileKindRecordsExport, l);
    case FileKind::WireLogExport:
        return text(CommonText::FileKindWireLogExport, l);
    case FileKind::Backup:
        return text(CommonText::FileKindBackup, l);
    case FileKind::BackupOrder:
        return text(CommonText::FileKindBackupOrder, l);
    case FileKind::WaitingRecord:
        return text(CommonText::FileKindWaitingRecord, l);
    case FileKind::Settings:
        break;
    }
    return text(CommonText::FileKindSettings, l);
}

QString fileProblemText(const FileProblem &p, Language l) {
    switch (p.fault) {
    case FileFault::NotRegular:
        return notRegularText(p.notRegular, l);
    case FileFault::OtherKind:
        return text(CommonText::FileOtherKind, l).arg(fileKindText(p.kind, l));
    case FileFault::NoName:
        return text(CommonText::FileNoName, l);
    case FileFault::System:
        break;
    }
    // A system fault is shown in the system's own words, as stored.
    return p.systemError;
}

QString configLoadText(const ConfigLoadRefusal &r, Language l) {
    const QString field = num(r.field);
    switch (r.fault) {
    case ConfigFault::WrongHeader:
        // The one message of the file that is Chinese in both languages.
        return text(CommonText::ConfigWrongFile, l);
    case ConfigFault::TooShort:
        return text(CommonText::ConfigTooShort, l).arg(field, itemName(r.item, l));
    case ConfigFault::NotFiveDigits:
        // Only this fault shows its characters through visible; the out-of-range text below shows
        // them as they are.
        return text(CommonText::ConfigNotFiveDigits, l)
            .arg(field, itemName(r.item, l), visible(r.characters));
    case ConfigFault::OutOfRange:
        break;
    }
    return text(CommonText::ConfigOutOfRange, l)
        .arg(field, itemName(r.item, l), r.characters, num(r.lo), num(r.hi));
}

QString configLoadTitle(const ConfigLoadRefusal &r, Language l) {
    // The wrong-header title is always Chinese, to match its message.
    return text(CommonText::ConfigErrorTitle,
                r.fault == ConfigFault::WrongHeader ? Language::Chinese : l);
}

QString configFileLoadText(const QString &fileName, const ConfigFileLoad &load, Language l) {
    // A file that could not be read is reported before any refusal; with neither, the text is
    // empty.
    if (load.problem)
        return text(CommonText::ConfigCannotRead, l)
            .arg(fileName, fileProblemText(*load.problem, l));
    return load.refusal ? configLoadText(*load.refusal, l) : QString();
}

// Without a refusal, the title is in the chosen language.
QString configFileLoadTitle(const ConfigFileLoad &load, Language l) {
    return load.refusal ? configLoadTitle(*load.refusal, l) : text(CommonText::ConfigErrorTitle, l);
}

QString configSaveText(std::uint8_t item, const QString &shown, Language l) {
    // A saved field takes 0 up to ConfigFieldMax, and the message says so.
    return text(CommonText::ConfigSaveRefused, l)
        .arg(itemName(item, l), shown, QStringLiteral("0"), num(ConfigFieldMax));
}

QString configSaveText(const ConfigSaveRefusal &r, Language l) {
    // A refusal without a value shows an empty value.
    return configSaveText(r.item, r.value ? num(*r.value) : QString(), l);
}

QString configNotSavedText(const QString &fileName, const FileProblem &p, Language l) {
    return text(CommonText::ConfigCannotSave, l).arg(fileName, fileProblemText(p, l));
}

QString backupProblemText(const BackupProblem &p, Language l) {
    switch (p.fault) {
    case BackupFault::RemovedByPruning:
        return text(CommonText::BackupRemovedByPruning, l);
    // The sentence that gives a reason is used only when a reason is present.
    case BackupFault::FolderNotMade:
        return p.reason.isEmpty()
                   ? text(CommonText::BackupFolderNotMade, l).arg(p.detail)
                   : text(CommonText::BackupFolderNotMadeBecause, l).arg(p.detail, p.reason);
    case BackupFault::NotRegular:
        return text(CommonText::BackupNotRegular, l);
    case BackupFault::LockRefused:
        return text(CommonText::BackupLockRefused, l)
            .arg(p.detail, p.file ? fileProblemText(*p.file, l) : QString());
    case BackupFault::System:
        // A file problem is preferred over the bare detail.
        return p.file ? fileProblemText(*p.file, l) : p.detail;
    case BackupFault::NotJson:
        // The parser's detail is returned without any sentence around it.
        return p.detail;
    case BackupFault::TooLarge:
        return text(CommonText::BackupTooLarge, l);
    case BackupFault::NotOurs:
        return text(CommonText::BackupNotOurs, l);
    case BackupFault::NoTime:
        return text(CommonText::BackupNoTime, l);
    case BackupFault::BadItem:
        return text(CommonText::BackupBadItem, l);
    case BackupFault::MissingItem:
        return text(CommonText::BackupMissingItem, l).arg(p.item);
    case BackupFault::BadVersion:
        break;
    }
    return text(CommonText::BackupBadVersion, l);
}

} // namespace qmx
