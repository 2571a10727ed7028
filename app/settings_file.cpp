#include "settings_file.h"

#include "refusal_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace qmx {

QString userSettingsPath(const QString &name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qmx920/") + name + QStringLiteral(".ini");
}

std::optional<NotRegular> settingsFileProblem(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt; // nothing there yet, or a regular file
    if (S_ISDIR(st.st_mode))
        return NotRegular::Folder;
    if (S_ISFIFO(st.st_mode))
        return NotRegular::Pipe;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return NotRegular::Device;
    if (S_ISSOCK(st.st_mode))
        return NotRegular::Socket;
    return NotRegular::Other;
}

std::unique_ptr<QSettings> openSettingsFile(const QString &path) {
    if (settingsFileProblem(path))
        return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString settingsNotSaved(QSettings *settings, const QString &path, Language l) {
    if (const auto problem = settingsFileProblem(path))
        return notRegularText(*problem, l);
    if (!settings)
        return notRegularText(NotRegular::Other, l);
    settings->sync();
    if (settings->status() == QSettings::NoError)
        return {};
    // QSettings gives no reason of its own: the system's comes from trying the file itself.
    QDir().mkpath(QFileInfo(path).path());
    QFile probe(path);
    if (!probe.open(QIODevice::Append))
        return probe.errorString();
    return notRegularText(NotRegular::Other, l);
}

} // namespace qmx
