#include "output_file.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmx {

namespace {

// The longest part of the target's name a scratch file's name repeats: the rest of a name that
// long would make the scratch name longer than a file name may be.
constexpr qsizetype ScratchNameKept = 200;

FileProblem systemProblem(int error) {
    return FileProblem::system(systemReasonFor(error));
}

// An open that does not follow a link fails with ELOOP on one.
FileProblem openProblem(int error) {
    return error == ELOOP ? FileProblem::at(NotRegular::Link) : systemProblem(error);
}

// What stands at the path, judged for a write of `kind`. The path itself is examined (a link is
// a refusal, never followed), then the regular file's first bytes.
struct Target {
    std::optional<FileProblem> problem;
    bool exists = false;
    bool empty = false;
    bool ofKind = false; // exists and is of the kind (an empty file is of every kind)
    mode_t mode = 0;
};

Target examineTarget(const QString &path, const OutputKind &kind, Overwrite overwrite) {
    Target t;
    if (path.isEmpty()) {
        t.problem = FileProblem{FileFault::NoName, {}, {}, kind.kind};
        return t;
    }
    const PathState at = examinePath(path);
    if (!at.error.isEmpty() || at.notRegular) {
        t.problem = at.notRegular ? FileProblem::at(*at.notRegular) : FileProblem::system(at.error);
        return t;
    }
    if (!at.exists)
        return t;
    t.exists = true;
    // Opened without following a link and without waiting, in case something else took the
    // file's place since it was examined; what is read is then checked again.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        t.problem = openProblem(errno);
        return t;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        t.problem = FileProblem::system(file.errorString());
        return t;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        t.problem = FileProblem::at(NotRegular::Other);
        return t;
    }
    t.mode = st.st_mode;
    const QByteArray head = file.read(kind.headBytes);
    if (file.error() != QFileDevice::NoError) {
        t.problem = FileProblem::system(file.errorString());
        return t;
    }
    t.empty = head.isEmpty();
    t.ofKind = t.empty || kind.recognise(head);
    if (!t.ofKind && overwrite == Overwrite::SameKind)
        t.problem = FileProblem{FileFault::OtherKind, {}, {}, kind.kind};
    return t;
}

// The folder a path's file is in, as the path gives it, and the file's name.
std::pair<QString, QString> splitPath(const QString &path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// A new file of the caller's alone beside the target: made here, never one that was there.
struct Scratch {
    int fd = -1;
    QByteArray path;
    int error = 0;
};

Scratch makeScratch(const QString &target) {
    const auto [folder, name] = splitPath(target);
    Scratch s;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString candidate =
            folder + QStringLiteral("/.") + name.left(ScratchNameKept) + u'.' +
            QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16);
        s.path = QFile::encodeName(candidate);
        // The rights a new file gets from the user's umask, as any program's new file does.
        s.fd =
            ::open(s.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (s.fd >= 0 || errno != EEXIST)
            break;
    }
    s.error = s.fd < 0 ? errno : 0;
    return s;
}

// 0, or the errno of the first write that failed.
int writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

} // namespace

namespace {
bool isPdf(const QByteArray &head) {
    return head.startsWith("%PDF-");
}
} // namespace

OutputKind pdfKind() {
    return {FileKind::Pdf, 5, isPdf};
}

QByteArray firstLineOf(const QByteArray &head) {
    QByteArray first = head.left(head.indexOf('\n'));
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.startsWith("\xEF\xBB\xBF"))
        first.remove(0, 3);
    return first;
}

OutputCheck examineOutput(const QString &path, const OutputKind &kind, Overwrite overwrite) {
    const Target t = examineTarget(path, kind, overwrite);
    return {t.problem, t.exists && !t.problem, t.empty};
}

OutputCheck prepareOutput(const QString &path, const OutputKind &kind, Overwrite overwrite) {
    const Target t = examineTarget(path, kind, overwrite);
    if (t.problem)
        return {t.problem};
    const Scratch s = makeScratch(path);
    if (s.fd < 0)
        return {systemProblem(s.error), false};
    ::close(s.fd);
    ::unlink(s.path.constData());
    return {std::nullopt, t.exists, t.empty};
}

FileWrite writeOutput(const QString &path, const QByteArray &bytes, const OutputKind &kind,
                      Overwrite overwrite) {
    const Target before = examineTarget(path, kind, overwrite);
    if (before.problem)
        return {before.problem};
    Scratch s = makeScratch(path);
    if (s.fd < 0)
        return {systemProblem(s.error)};
    if (before.exists)
        ::fchmod(s.fd, before.mode & 07777); // the file keeps the rights it had
    // A file system that reports lost writes only when they reach the disk (NFS, a full disk)
    // says so at the synchronisation or the close.
    int error = writeAll(s.fd, bytes);
    if (error == 0 && ::fsync(s.fd) != 0)
        error = errno;
    if (::close(s.fd) != 0 && error == 0)
        error = errno;
    const auto abandon = [&s](const FileProblem &p) {
        ::unlink(s.path.constData());
        return FileWrite{p};
    };
    if (error != 0)
        return abandon(systemProblem(error));
    // What stands at the path is judged again at the last moment; the rename then replaces the
    // path itself, never what a link there would lead to.
    if (const Target now = examineTarget(path, kind, overwrite); now.problem)
        return abandon(*now.problem);
    if (::rename(s.path.constData(), QFile::encodeName(path).constData()) != 0)
        return abandon(systemProblem(errno));
    return {};
}

FileAppend openOutputForAppend(const QString &path, const OutputKind &kind, const QByteArray &start,
                               Overwrite overwrite) {
    FileAppend a;
    const Target t = examineTarget(path, kind, overwrite);
    if (t.problem) {
        a.problem = t.problem;
        return a;
    }
    if (!t.exists || t.empty || !t.ofKind) {
        if (const FileWrite w = writeOutput(path, start, kind, overwrite); !w.ok()) {
            a.problem = w.problem;
            return a;
        }
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        ::open(name.constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        a.problem = openProblem(errno);
        return a;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        a.problem = FileProblem::at(NotRegular::Other);
        return a;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        a.problem = FileProblem::system(file->errorString());
        return a;
    }
    // The file opened is the one judged: rows go only under a start of this kind.
    file->seek(0);
    const QByteArray head = file->read(kind.headBytes);
    if (!head.isEmpty() && !kind.recognise(head)) {
        a.problem = FileProblem{FileFault::OtherKind, {}, {}, kind.kind};
        return a;
    }
    if (const int error = head.isEmpty() ? writeAll(fd, start) : 0; error != 0) {
        a.problem = systemProblem(error);
        return a;
    }
    a.appends = t.exists && !t.empty && t.ofKind;
    a.file = std::move(file);
    return a;
}

} // namespace qmx
