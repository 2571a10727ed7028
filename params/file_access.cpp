#include "file_access.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
    return NotRegular::Other;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FileRead readRegularFile(const QString &path, qint64 limit) {
    FileRead r;
    const QByteArray name = QFile::encodeName(path);
    // The type is checked before opening: opening a pipe waits for a writer and would freeze the
    // window, and opening a device can act on it. The open itself does not wait either, in case
    // something else took the file's place in between, and the opened file is checked again.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        r.error = systemError();
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.notRegular = kindOf(st.st_mode);
        return r;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.error = systemError();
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

QString writeCompletely(QFileDevice &file, const QByteArray &bytes) {
    const auto reason = [&file](const char *fallback) {
        const QString why = file.errorString();
        return why.isEmpty() || file.error() == QFileDevice::NoError ? QString::fromLatin1(fallback)
                                                                     : why;
    };
    // QSaveFile buffers small writes and on this Qt commits even when the later flush failed,
    // so the flush is made and checked here.
    if (file.write(bytes) != bytes.size())
        return reason("incomplete write");
    if (!file.flush())
        return reason("incomplete write");
    // A file system that reports lost writes only when they reach the disk (NFS, some full
    // disks) says so here. A file that cannot be synchronised at all (a device) has nothing
    // more to lose.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return systemError();
    return {};
}

FileWrite saveRegularFile(const QString &path, const QByteArray &bytes) {
    FileWrite w;
    // A pipe or a device (also behind a link) would be replaced by a regular file.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        w.notRegular = kindOf(st.st_mode);
        return w;
    }
    // The old file is replaced only once the new one is complete on disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        w.error = file.errorString();
    else
        w.error = writeCompletely(file, bytes);
    if (w.error.isEmpty() && !file.commit())
        w.error = file.errorString();
    if (!w.error.isEmpty())
        file.cancelWriting();
    return w;
}

} // namespace qmx
