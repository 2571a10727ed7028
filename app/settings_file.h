#pragma once
// The operator's own settings files ($XDG_CONFIG_HOME/qmx920/qmx920-user.ini, report.ini): read
// and written only when a regular file stands at the path, or nothing yet, by the rule of the
// configuration files. The path is examined without opening it, so a pipe put there never
// blocks the window, and a folder or device there is refused rather than silently ignored.

#include "file_access.h"
#include "language.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

namespace qmx {

// $XDG_CONFIG_HOME/qmx920/<name>.ini (without XDG_CONFIG_HOME: ~/.config/qmx920/<name>.ini).
QString userSettingsPath(const QString &name);

// What stands at `path` when it is there and is not a regular file (also behind a link).
std::optional<NotRegular> settingsFileProblem(const QString &path);

// The settings file at `path`, or nullptr when something other than a regular file stands there.
std::unique_ptr<QSettings> openSettingsFile(const QString &path);

// After values were set (on `settings`, null when the file could not be opened): writes them out
// and says why they did not reach `path`, or empty when they did.
QString settingsNotSaved(QSettings *settings, const QString &path, Language l);

} // namespace qmx
