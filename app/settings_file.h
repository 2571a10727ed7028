#pragma once
// The operator's own settings files ($XDG_CONFIG_HOME/qmx920/qmx920-user.ini, report.ini,
// windows.ini): read when a regular file stands at the path, or nothing yet, by the rule of the
// configuration files, and written only through the one door of every file the tool writes. The
// path is examined without opening it, so a pipe put there never blocks the window, and a folder
// or device there is refused rather than silently ignored.

#include "file_access.h"
#include "language.h"
#include "output_file.h"

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace qmx {

// $XDG_CONFIG_HOME/qmx920/<name>.ini (without XDG_CONFIG_HOME: ~/.config/qmx920/<name>.ini).
QString userSettingsPath(const QString &name);

// What stands at `path` when it is there and is not a regular file (also behind a link).
std::optional<NotRegular> settingsFileProblem(const QString &path);

// An INI file as QSettings writes it: sections, keys with values, blank and comment lines.
OutputKind settingsFileKind();

namespace detail {
// The private copy a SettingsFile's QSettings works on, made before it.
class SettingsCopy {
protected:
    explicit SettingsCopy(const QString &target);
    QTemporaryDir m_folder;
    QString m_copyPath;
    QByteArray m_written; // what the target holds as far as this object knows
};
} // namespace detail

// Settings kept in a private copy of the file and written to the file itself only through
// writeOutput, after each of QSettings' own saves and at the end: never through a link that
// stands at the path, never over a file that is not a settings file.
class SettingsFile : private detail::SettingsCopy, public QSettings {
public:
    explicit SettingsFile(const QString &path);
    ~SettingsFile() override;
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    // Writes what was set to the file: why not, or nullopt when it holds it now.
    std::optional<FileProblem> save();
    const QString &path() const { return m_path; }

protected:
    bool event(QEvent *e) override;

private:
    QString m_path;
};

// The settings file at `path`, or nullptr when something other than a regular file stands there.
std::unique_ptr<QSettings> openSettingsFile(const QString &path);

// After values were set (on `settings`, null when the file could not be opened): writes them out
// and says why they did not reach `path`, or empty when they did.
QString settingsNotSaved(QSettings *settings, const QString &path, Language l);

} // namespace qmx
