#include "settings_file.h"

#include "refusal_text.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>

namespace qmx {

namespace {
// A settings file is a few lines; nothing longer is taken for one.
constexpr qint64 SettingsLimit = qint64(256) * 1024;

bool isSettingsFile(const QByteArray &head) {
    QList<QByteArray> lines = head.split('\n');
    if (lines.size() > 1 && !head.endsWith('\n'))
        lines.removeLast(); // cut off where the head ends
    return std::all_of(lines.begin(), lines.end(), [](const QByteArray &raw) {
        const QByteArray line = raw.trimmed();
        return line.isEmpty() || line.startsWith('[') || line.startsWith(';') ||
               line.startsWith('#') || line.contains('=');
    });
}
} // namespace

QString userSettingsPath(const QString &name) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qmx920/") + name + QStringLiteral(".ini");
}

std::optional<NotRegular> settingsFileProblem(const QString &path) {
    // Read through a link, as the operator may keep the file elsewhere: only what it leads to
    // counts here.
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

OutputKind settingsFileKind() {
    return {FileKind::Settings, 4096, isSettingsFile};
}

namespace detail {
SettingsCopy::SettingsCopy(const QString &target)
    : m_copyPath(m_folder.filePath(QFileInfo(target).fileName())) {
    const FileRead r = readRegularFile(target, SettingsLimit);
    if (!r.ok() || r.bytes.isEmpty() || !m_folder.isValid())
        return;
    QFile copy(m_copyPath);
    if (copy.open(QIODevice::WriteOnly) && copy.write(r.bytes) == r.bytes.size())
        m_written = r.bytes;
}
} // namespace detail

SettingsFile::SettingsFile(const QString &path)
    : SettingsCopy(path), QSettings(m_copyPath, QSettings::IniFormat), m_path(path) {}

SettingsFile::~SettingsFile() {
    save();
}

std::optional<FileProblem> SettingsFile::save() {
    sync();
    const FileRead copy = readRegularFile(m_copyPath, SettingsLimit);
    if (status() != QSettings::NoError || (!copy.ok() && QFileInfo::exists(m_copyPath)))
        return copy.problem().value_or(FileProblem::at(NotRegular::Other));
    if (!copy.ok() || copy.bytes == m_written)
        return std::nullopt; // nothing set, or nothing new
    if (const QString why = makeFolder(QFileInfo(m_path).path()); !why.isEmpty())
        return FileProblem::system(why);
    const FileWrite w = writeOutput(m_path, copy.bytes, settingsFileKind());
    if (w.ok())
        m_written = copy.bytes;
    return w.problem;
}

bool SettingsFile::event(QEvent *e) {
    // QSettings saves what was set a moment later, in an event of its own: the file follows.
    const bool handled = QSettings::event(e);
    if (e->type() == QEvent::UpdateRequest)
        save();
    return handled;
}

std::unique_ptr<QSettings> openSettingsFile(const QString &path) {
    if (settingsFileProblem(path))
        return nullptr;
    return std::make_unique<SettingsFile>(path);
}

QString settingsNotSaved(QSettings *settings, const QString &path, Language l) {
    if (const auto problem = settingsFileProblem(path))
        return notRegularText(*problem, l);
    if (!settings)
        return notRegularText(NotRegular::Other, l);
    if (auto *file = dynamic_cast<SettingsFile *>(settings)) {
        const auto problem = file->save();
        return problem ? fileProblemText(*problem, l) : QString();
    }
    // Settings a caller made itself write their own file.
    settings->sync();
    return settings->status() == QSettings::NoError ? QString()
                                                    : notRegularText(NotRegular::Other, l);
}

} // namespace qmx
