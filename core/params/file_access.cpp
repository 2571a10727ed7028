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

namespace {

struct OpenedFile {
    std::unique_ptr<QFile> file;
    std::optional<NotRegular> notRegular;
    QString error;
};

// The type is checked before opening: opening a pipe waits for a writer and would freeze the
// window, and opening a device can act on it. The open itself does not wait either, in case
// something else took the file's place in between, and the opened file is checked again.
// `create`: a missing file is made (with flags holding O_CREAT) rather than an error.
OpenedFile openRegular(const QString &path, int flags, QIODevice::OpenMode mode, bool create) {
    OpenedFile o;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (!create) {
            o.error = systemError();
            return o;
        }
    } else if (!S_ISREG(st.st_mode)) {
        o.notRegular = kindOf(st.st_mode);
        return o;
    }
    const int fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        o.error = systemError();
        return o;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        o.notRegular = kindOf(st.st_mode);
        ::close(fd);
        return o;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        o.error = file->errorString();
        return o;
    }
    o.file = std::move(file);
    return o;
}

} // namespace

FileRead readRegularFile(const QString &path, qint64 limit) {
    FileRead r;
    OpenedFile o = openRegular(path, O_RDONLY, QIODevice::ReadOnly, false);
    if (!o.file) {
        r.notRegular = o.notRegular;
        r.error = o.error;
        return r;
    }
    r.bytes = o.file->read(limit);
    if (o.file->error() != QFileDevice::NoError) {
        r.bytes.clear();
        r.error = o.file->errorString();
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
    if (const qint64 n = file.write(bytes); n != bytes.size()) {
        // A write cut short (a disk that filled up) tells its reason only when the rest is tried.
        if (n < 0 || file.write(bytes.mid(n)) != bytes.size() - n)
            return reason("incomplete write");
    }
    if (!file.flush())
        return reason("incomplete write");
    // A file system that reports lost writes only when they reach the disk (NFS, some full
    // disks) says so here. A file that cannot be synchronised at all (a device) has nothing
    // more to lose.
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return systemError();
    return {};
}

FileAppend openRegularForAppend(const QString &path) {
    OpenedFile o =
        openRegular(path, O_RDWR | O_APPEND | O_CREAT,
                    QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, true);
    return {std::move(o.file), o.notRegular, o.error};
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
