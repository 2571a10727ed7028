#pragma once
// Turns between processes at a shared folder: a regular file locked by the system (flock), so a
// holder that ends, however it ends, leaves no lock behind. Anything other than a regular file at
// the lock's path (a pipe, a folder, a device, a link) is refused at once, never waited on.

#include "file_access.h"

#include <QString>

#include <optional>

namespace qmx {

class TurnLock {
public:
    explicit TurnLock(QString path);
    ~TurnLock();
    TurnLock(const TurnLock &) = delete;
    TurnLock &operator=(const TurnLock &) = delete;

    struct Taken {
        std::optional<FileProblem> problem; // the lock's file is refused, or cannot be made
        bool held = false;                  // false with no problem: another held it throughout
    };
    // Waits at most `waitMs` for the turn.
    Taken take(int waitMs);
    void release();
    bool held() const { return m_fd >= 0 && m_held; }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace qmx
