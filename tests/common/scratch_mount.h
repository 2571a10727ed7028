#pragma once
// A small tmpfs mounted for one test: filled to its last byte, the next write finds the disk full;
// mounted read-only, every write meets "Read-only file system". Mounting needs root (or the right
// to mount), as here and in CI; a test without it skips with why().

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace qmx::test {

class ScratchMount {
public:
    enum class Access { ReadWrite, ReadOnly };
    explicit ScratchMount(Access access = Access::ReadWrite) {
        const QByteArray at = QFile::encodeName(m_dir.path());
        const unsigned long flags =
            MS_NOSUID | MS_NODEV | (access == Access::ReadOnly ? MS_RDONLY : 0);
        if (!m_dir.isValid())
            m_why = QStringLiteral("no temporary folder");
        else if (::mount("tmpfs", at.constData(), "tmpfs", flags, "size=64k,mode=0700") != 0)
            m_why = QStringLiteral("cannot mount a tmpfs here (%1); this test needs root")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            m_mounted = true;
    }
    ~ScratchMount() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Takes every free byte; true when the last write failed for want of space.
    bool fill() {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        for (const qsizetype chunk : {4096, 1}) {
            const QByteArray bytes(chunk, 'x');
            while (filler.write(bytes) == chunk) {
            }
        }
        return filler.error() != QFileDevice::NoError;
    }

private:
    QTemporaryDir m_dir;
    QString m_why;
    bool m_mounted = false;
};

} // namespace qmx::test
