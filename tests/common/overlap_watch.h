#pragma once
// Two exchanges on the line at once, judged from the link's own record of its exchanges: a frame
// sent while the wait of the one before is still open. Each frame sent opens a wait; its answer,
// its no-reply or the loss of the port (each naming that frame and when it went) closes it. Bytes
// dropped as late belong to no wait. No clock of another process is consulted, so a loaded
// machine cannot make it see an overlap that was not there.

#include "link.h"

#include <QObject>
#include <QStringList>

class OverlapWatch : public QObject {
public:
    explicit OverlapWatch(qmx::Link &link) {
        connect(&link, &qmx::Link::wire, this, &OverlapWatch::seen);
    }

    int overlaps() const { return int(m_found.size()); }
    // Each overlap: the frame whose wait was open, and the frame sent into it, with their times.
    const QStringList &found() const { return m_found; }

private:
    void seen(const qmx::WireEvent &e) {
        if (e.sent) {
            if (m_open)
                m_found << QStringLiteral("%1 sent at %2 ms into the wait of %3 sent at %4 ms")
                               .arg(hex(e.bytes))
                               .arg(e.atMs)
                               .arg(hex(m_openFrame))
                               .arg(m_openAt);
            m_open = true;
            m_openFrame = e.bytes;
            m_openAt = e.atMs;
            return;
        }
        if (e.fate == qmx::RxFate::Late)
            return;
        if (m_open && e.request == m_openFrame && e.requestAtMs == m_openAt)
            m_open = false;
    }
    static QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')).toUpper(); }

    bool m_open = false;
    QByteArray m_openFrame;
    qint64 m_openAt = -1;
    QStringList m_found;
};
