#pragma once
// A configuration file by name: read and checked, or written completely. The window's buttons and
// the command line both go through here.

#include "config_file.h"
#include "file_access.h"
#include "output_file.h"

#include <QString>

#include <optional>

namespace qmx {

// Only the first bytes of a file can matter; a huge file picked by mistake is not read whole.
constexpr qint64 ConfigReadLimit = 4096;

struct ConfigFileLoad {
    std::optional<ControllerValues> values;   // every field can be applied
    std::optional<FileProblem> problem;       // otherwise: the file could not be read
    std::optional<ConfigLoadRefusal> refusal; // or a field is at fault
    QByteArray bytes;                         // what was read, for a record of the file
};

ConfigFileLoad loadConfigFile(const QString &fileName);

// A configuration file, recognised by the start of its header.
OutputKind configFileKind();

// Writes the 85 characters and the line end; nullopt on success, otherwise why not (the old file,
// if any, is left as it was).
std::optional<FileProblem> saveConfigFile(const QString &fileName, const QString &configText,
                                          Overwrite overwrite = Overwrite::SameKind);

} // namespace qmx
