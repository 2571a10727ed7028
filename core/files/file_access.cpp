#include "file_access.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qmx {

namespace {

NotRegular kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return NotRegular::Folder;
    if (S_ISFIFO(mode))
        return NotRegular::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return NotRegular::Device;
    if (S_ISSOCK(mode))
        return NotRegular::Socket;
    if (S_ISLNK(mode))
        return NotRegular::Link;
    return NotRegular::Other;
}

} // namespace

QString systemReasonFor(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<FileProblem> FileRead::problem() const {
    if (notRegular)
        return FileProblem::at(*notRegular);
    if (!error.isEmpty())
        return FileProblem::system(error);
    return std::nullopt;
}

PathState examinePath(const QString &path) {
    PathState s;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno != ENOENT)
            s.error = systemReasonFor(errno);
        return s;
    }
    s.exists = true;
    if (!S_ISREG(st.st_mode))
        s.notRegular = kindOf(st.st_mode);
    return s;
}

QString makeFolder(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? QString() : systemReasonFor(ENOTDIR);
    // The folders above first; the system's reason for the first that cannot be made.
    if (const qsizetype slash = path.lastIndexOf(u'/'); slash > 0)
        if (QString above = makeFolder(path.left(slash)); !above.isEmpty())
            return above;
    if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
        return systemReasonFor(errno);
    return {};
}

FileRead readRegularFile(const QString &path, qint64 limit) {
    // The type is checked before opening: opening a pipe waits for a writer and would freeze the
    // window, and opening a device can act on it. The open itself does not wait either, in case
    // something else took the file's place in between, and the opened file is checked again.
    FileRead r;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        r.error = systemReasonFor(errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.notRegular = kindOf(st.st_mode);
        return r;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = systemReasonFor(errno);
        return r;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.notRegular = kindOf(st.st_mode);
        ::close(fd);
        return r;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        r.error = file.errorString();
        return r;
    }
    r.bytes = file.read(limit);
    if (file.error() != QFileDevice::NoError) {
        r.bytes.clear();
        r.error = file.errorString();
    }
    return r;
}

QString portAsFileName(const QString &port) {
    QString part = port;
    if (part.startsWith(QLatin1String("/dev/")))
        part.remove(0, 5);
    for (QChar &c : part)
        if (c == u'/' || c == u'\\' || c == u':')
            c = u'_';
    return part;
}

} // namespace qmx
