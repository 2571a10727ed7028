#include "turn_lock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmx {

namespace {
// How often a lock another process holds is tried again: a turn lasts milliseconds.
constexpr int RetryMs = 5;
} // namespace

TurnLock::TurnLock(QString path) : m_path(std::move(path)) {}

TurnLock::~TurnLock() {
    release();
}

TurnLock::Taken TurnLock::take(int waitMs) {
    release();
    Taken t;
    // Examined before opening: opening a device can act on it.
    const PathState at = examinePath(m_path);
    if (at.notRegular || !at.error.isEmpty()) {
        t.problem = at.notRegular ? FileProblem::at(*at.notRegular) : FileProblem::system(at.error);
        return t;
    }
    // Neither a link followed nor a pipe waited on, should one have taken the file's place since.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        t.problem = errno == ELOOP ? FileProblem::at(NotRegular::Link)
                                   : FileProblem::system(systemReasonFor(errno));
        return t;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        t.problem = FileProblem::at(S_ISFIFO(st.st_mode) ? NotRegular::Pipe : NotRegular::Other);
        return t;
    }
    m_fd = fd;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            t.held = true;
            return t;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            t.problem = FileProblem::system(systemReasonFor(errno));
            release();
            return t;
        }
        if (deadline.hasExpired())
            return t;
        QThread::msleep(RetryMs);
    }
}

void TurnLock::release() {
    if (m_fd < 0)
        return;
    // Closing the file ends the lock.
    ::close(m_fd);
    m_fd = -1;
    m_held = false;
}

} // namespace qmx
