#pragma once
// The words for what the core refuses: a value a write cannot send, a configuration file or field
// that cannot be loaded or saved, a path that is not a regular file, a backup that cannot be kept
// or read. The windows and the command line say them alike.

#include "backup_store.h"
#include "config_io.h"
#include "file_access.h"
#include "language.h"
#include "write_plan.h"

#include <QString>

#include <optional>

namespace qmx {

// "Cannot write: 2# abnormal delay holds "abc", which is not a whole number from 1 to 30."
QString valueRefusalText(const ValueRefusal &r, Language l);

// Why a path that is there is not taken as a file.
QString notRegularText(NotRegular kind, Language l);
// "configuration file", "PDF document", ...
QString fileKindText(FileKind kind, Language l);
// Why a file was not read or written: what stands at the path, or the system's reason.
QString fileProblemText(const FileProblem &p, Language l);

// A configuration file's field, or the file, at fault; and the title of its message (the file
// that is not one of this tool's has a Chinese title in both languages).
QString configLoadText(const ConfigLoadRefusal &r, Language l);
QString configLoadTitle(const ConfigLoadRefusal &r, Language l);
// A file by name that could not be read or whose field is at fault.
QString configFileLoadText(const QString &fileName, const ConfigFileLoad &load, Language l);
QString configFileLoadTitle(const ConfigFileLoad &load, Language l);
// A value of the page that no field can hold: the item and its characters.
QString configSaveText(std::uint8_t item, const QString &shown, Language l);
QString configSaveText(const ConfigSaveRefusal &r, Language l);
QString configNotSavedText(const QString &fileName, const FileProblem &p, Language l);

QString backupProblemText(const BackupProblem &p, Language l);

} // namespace qmx
