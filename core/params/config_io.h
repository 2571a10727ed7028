#pragma once
// A configuration file by name: read and checked, or written completely. The window's buttons and
// the command line both go through here; the reasons come in the operator's language.

#include "config_file.h"
#include "file_access.h"

#include <QString>

#include <optional>

namespace qmx {

// Only the first bytes of a file can matter; a huge file picked by mistake is not read whole.
constexpr qint64 ConfigReadLimit = 4096;

struct ConfigFileLoad {
    std::optional<ConfigValues> values; // every field can be applied
    QString message;                    // otherwise why not: the file, or the field at fault
    QString title;
};

ConfigFileLoad loadConfigFile(const QString &fileName, Language lang);

// Writes the 85 characters and the line end; empty on success, otherwise why not (the old file,
// if any, is left as it was).
QString saveConfigFile(const QString &fileName, const QString &configText, Language lang);

// Why a path that is there is not taken as a file.
QString notRegularReason(NotRegular kind, Language lang);

} // namespace qmx
