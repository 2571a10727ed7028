// The one door of every file the tool writes: what it refuses and leaves as it was, what --force
// changes, that a replacement is whole or not made, and the system's own reasons.

#include "output_file.h"
#include "scratch_mount.h"
#include "turn_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qmx;

Q_DECLARE_METATYPE(qmx::FileFault)
Q_DECLARE_METATYPE(qmx::NotRegular)

namespace {

bool isNotes(const QByteArray &head) {
    return head.startsWith("NOTES");
}
// A kind of the test's own: files that start with "NOTES".
const OutputKind Notes{FileKind::Configuration, 5, isNotes};

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList entries(const QString &dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct Snapshot {
    bool exists = false;
    ino_t inode = 0;
    mode_t mode = 0;
    QByteArray bytes;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_ino, st.st_mode, S_ISREG(st.st_mode) ? bytesOf(path) : QByteArray()};
}

// Makes what the row names at `path`; false when this system cannot (a device node needs root).
bool make(const QString &what, const QString &path, const QString &elsewhere) {
    const QByteArray p = QFile::encodeName(path);
    if (what == u"link to a file") {
        put(elsewhere, "NOTES of the link's target\n");
        return QFile::link(elsewhere, path);
    }
    if (what == u"dangling link")
        return QFile::link(elsewhere, path);
    if (what == u"pipe")
        return ::mkfifo(p.constData(), 0600) == 0;
    if (what == u"device")
        return ::mknod(p.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (what == u"folder")
        return QDir().mkdir(path);
    if (what == u"socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, p.constData(), sizeof a.sun_path - 1);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        ::close(fd);
        return bound;
    }
    if (what == u"other kind") {
        put(path, "a shopping list, not notes\n");
        return true;
    }
    return false;
}

} // namespace

class TestOutputFile : public QObject {
    Q_OBJECT

private slots:
    // What stands at the path and is not a file of the kind is refused, for a write and for an
    // append alike, and left exactly as it was, with nothing new beside it.
    void refusalsLeaveThePathAsItWas_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("append");
        QTest::addColumn<FileFault>("fault");
        QTest::addColumn<NotRegular>("notRegular");
        const std::pair<const char *, NotRegular> special[] = {
            {"link to a file", NotRegular::Link}, {"dangling link", NotRegular::Link},
            {"pipe", NotRegular::Pipe},           {"device", NotRegular::Device},
            {"folder", NotRegular::Folder},       {"socket", NotRegular::Socket}};
        for (const bool append : {false, true}) {
            const char *how = append ? "append" : "write";
            for (const auto &[what, kind] : special)
                QTest::addRow("%s over a %s", how, what)
                    << what << append << FileFault::NotRegular << kind;
            QTest::addRow("%s over a file of another kind", how)
                << "other kind" << append << FileFault::OtherKind << NotRegular::Other;
        }
    }
    void refusalsLeaveThePathAsItWas() {
        QFETCH(QString, what);
        QFETCH(bool, append);
        QFETCH(FileFault, fault);
        QFETCH(NotRegular, notRegular);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        if (!make(what, path, elsewhere))
            QSKIP(qPrintable(QStringLiteral("cannot make a %1 here (%2)")
                                 .arg(what, QString::fromLocal8Bit(std::strerror(errno)))));
        const Snapshot before = snapshot(path);
        const Snapshot target = snapshot(elsewhere);
        const QStringList beside = entries(dir.path());

        const std::optional<FileProblem> problem =
            append ? openOutputForAppend(path, Notes, "NOTES\n").problem
                   : writeOutput(path, "NOTES new\n", Notes).problem;
        QVERIFY(problem);
        QCOMPARE(problem->fault, fault);
        if (fault == FileFault::NotRegular)
            QCOMPARE(problem->notRegular, notRegular);
        QCOMPARE(snapshot(path), before);
        QCOMPARE(snapshot(elsewhere), target);
        QCOMPARE(entries(dir.path()), beside);
        // What a program checks before it starts work says the same.
        QCOMPARE(prepareOutput(path, Notes).problem, problem);
        QCOMPARE(entries(dir.path()), beside);
    }

    void noNameIsNoFile() {
        QCOMPARE(writeOutput(QString(), "NOTES\n", Notes).problem->fault, FileFault::NoName);
        QCOMPARE(openOutputForAppend(QString(), Notes, "NOTES\n").problem->fault,
                 FileFault::NoName);
        QCOMPARE(prepareOutput(QString(), Notes).problem->fault, FileFault::NoName);
    }

    // A file of the kind, an empty file and nothing at all are written without asking; a file of
    // another kind only when forced; what stands in the way otherwise is never forced.
    void whatIsReplaced_data() {
        QTest::addColumn<QByteArray>("held"); // empty: no file at all
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("replaced");
        QTest::addRow("nothing there") << QByteArray() << false << true;
        QTest::addRow("a file of the kind") << QByteArray("NOTES old\n") << false << true;
        QTest::addRow("an empty file") << QByteArray("\0", 0) << false << true;
        QTest::addRow("another kind") << QByteArray("other\n") << false << false;
        QTest::addRow("another kind, forced") << QByteArray("other\n") << true << true;
    }
    void whatIsReplaced() {
        QFETCH(QByteArray, held);
        QFETCH(bool, force);
        QFETCH(bool, replaced);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        if (!held.isNull())
            put(path, held);
        const FileWrite w = writeOutput(path, "NOTES new\n", Notes,
                                        force ? Overwrite::AnyFile : Overwrite::SameKind);
        QCOMPARE(w.ok(), replaced);
        QCOMPARE(bytesOf(path), replaced ? QByteArray("NOTES new\n") : held);
        QCOMPARE(entries(dir.path()), QStringList{"notes.txt"});
    }

    void forceNeverWritesThroughALinkOrIntoAPipe_data() {
        QTest::addColumn<QString>("what");
        QTest::addRow("link") << "link to a file";
        QTest::addRow("dangling link") << "dangling link";
        QTest::addRow("pipe") << "pipe";
        QTest::addRow("folder") << "folder";
    }
    void forceNeverWritesThroughALinkOrIntoAPipe() {
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(make(what, path, elsewhere));
        const Snapshot before = snapshot(path);
        const Snapshot target = snapshot(elsewhere);
        QCOMPARE(writeOutput(path, "NOTES\n", Notes, Overwrite::AnyFile).problem->fault,
                 FileFault::NotRegular);
        QCOMPARE(openOutputForAppend(path, Notes, "NOTES\n", Overwrite::AnyFile).problem->fault,
                 FileFault::NotRegular);
        QCOMPARE(snapshot(path), before);
        QCOMPARE(snapshot(elsewhere), target);
    }

    // The new bytes take the path's place in one step: a reader of the old file reads it whole,
    // the replacement keeps the old file's rights, and no scratch file stays behind.
    void aReplacementIsWholeOrNotMade() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.txt"));
        const QByteArray old = "NOTES " + QByteArray(100000, 'o') + "\n";
        put(path, old);
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const Snapshot before = snapshot(path);
        QFile reader(path);
        QVERIFY(reader.open(QIODevice::ReadOnly));
        const QByteArray next = "NOTES " + QByteArray(100000, 'n') + "\n";
        QVERIFY(writeOutput(path, next, Notes).ok());
        QCOMPARE(reader.readAll(), old);
        const Snapshot after = snapshot(path);
        QVERIFY(after.inode != before.inode);
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.bytes, next);
        QCOMPARE(entries(dir.path()), QStringList{"notes.txt"});
    }

    // A disk that fills up during the write keeps the old file as it was and the new one
    // unmade, and says why in the system's words.
    void aFullDiskKeepsTheOldFile_data() {
        QTest::addColumn<bool>("existing");
        QTest::addRow("over a file") << true;
        QTest::addRow("a new file") << false;
    }
    void aFullDiskKeepsTheOldFile() {
        QFETCH(bool, existing);
        test::ScratchMount disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.why()));
        const QString path = disk.filePath(QStringLiteral("notes.txt"));
        if (existing)
            put(path, "NOTES old\n");
        QVERIFY(disk.fill());
        const FileWrite w = writeOutput(path, "NOTES " + QByteArray(8192, 'n'), Notes);
        QVERIFY(!w.ok());
        QCOMPARE(w.problem->systemError, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(bytesOf(path), existing ? QByteArray("NOTES old\n") : QByteArray());
        const QStringList left =
            existing ? QStringList{"filler", "notes.txt"} : QStringList{"filler"};
        QCOMPARE(entries(disk.path()), left);
    }

    // The reason is the system's own: a read-only file system is not a missing file.
    void theSystemsReasonIsNamed_data() {
        QTest::addColumn<QString>("place"); // where the file is to go
        QTest::addColumn<int>("error");
        QTest::addRow("read-only file system") << "read-only" << EROFS;
        QTest::addRow("missing folder") << "missing" << ENOENT;
        QTest::addRow("a file as the folder") << "file" << ENOTDIR;
    }
    void theSystemsReasonIsNamed() {
        QFETCH(QString, place);
        QFETCH(int, error);
        QTemporaryDir dir;
        test::ScratchMount readOnly(test::ScratchMount::Access::ReadOnly);
        QString path = dir.filePath(QStringLiteral("no/such/notes.txt"));
        if (place == u"read-only") {
            if (!readOnly.mounted())
                QSKIP(qPrintable(readOnly.why()));
            path = readOnly.filePath(QStringLiteral("notes.txt"));
        } else if (place == u"file") {
            put(dir.filePath(QStringLiteral("plain")), "x");
            path = dir.filePath(QStringLiteral("plain/notes.txt"));
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        for (const auto &problem : {writeOutput(path, "NOTES\n", Notes).problem,
                                    openOutputForAppend(path, Notes, "NOTES\n").problem,
                                    prepareOutput(path, Notes).problem}) {
            QVERIFY(problem);
            QCOMPARE(problem->fault, FileFault::System);
            QCOMPARE(problem->systemError, reason);
        }
    }

    // An append goes on under a file of the kind; a new or empty file, or one forced, starts
    // with the given start.
    void appendsGoUnderTheStart_data() {
        QTest::addColumn<QByteArray>("held"); // null: no file
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("appends");
        QTest::addColumn<QByteArray>("result");
        QTest::addRow("new file") << QByteArray() << false << false << QByteArray("NOTES\nrow\n");
        QTest::addRow("empty file")
            << QByteArray("\0", 0) << false << false << QByteArray("NOTES\nrow\n");
        QTest::addRow("file of the kind")
            << QByteArray("NOTES\nold\n") << false << true << QByteArray("NOTES\nold\nrow\n");
        QTest::addRow("another kind, forced")
            << QByteArray("other\n") << true << false << QByteArray("NOTES\nrow\n");
    }
    void appendsGoUnderTheStart() {
        QFETCH(QByteArray, held);
        QFETCH(bool, force);
        QFETCH(bool, appends);
        QFETCH(QByteArray, result);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        if (!held.isNull())
            put(path, held);
        FileAppend a = openOutputForAppend(path, Notes, "NOTES\n",
                                           force ? Overwrite::AnyFile : Overwrite::SameKind);
        QVERIFY(a.ok());
        QCOMPARE(a.appends, appends);
        QCOMPARE(a.file->write("row\n"), 4);
        a.file.reset();
        QCOMPARE(bytesOf(path), result);
        QCOMPARE(entries(dir.path()), QStringList{"log.txt"});
    }

    // A lock's file that is not a regular file is refused at once, never waited on: a pipe
    // would hold every writer for ever, a folder for the whole wait.
    void aLockThatIsNoFileIsRefusedAtOnce_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<NotRegular>("kind");
        QTest::addRow("pipe") << "pipe" << NotRegular::Pipe;
        QTest::addRow("folder") << "folder" << NotRegular::Folder;
        QTest::addRow("link") << "dangling link" << NotRegular::Link;
    }
    void aLockThatIsNoFileIsRefusedAtOnce() {
        QFETCH(QString, what);
        QFETCH(NotRegular, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".lock"));
        QVERIFY(make(what, path, dir.filePath(QStringLiteral("elsewhere"))));
        TurnLock lock(path);
        QElapsedTimer t;
        t.start();
        const TurnLock::Taken taken = lock.take(10000);
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!taken.held);
        QVERIFY(taken.problem);
        QCOMPARE(taken.problem->notRegular, kind);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
    }

    // One holder at a time, also within one process; the turn comes once the holder lets go, and
    // a wait that runs out says so rather than taking the turn.
    void oneHolderAtATime() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".lock"));
        TurnLock first(path);
        QVERIFY(first.take(0).held);
        TurnLock second(path);
        const TurnLock::Taken waited = second.take(50);
        QVERIFY(!waited.problem);
        QVERIFY(!waited.held);
        first.release();
        QVERIFY(second.take(0).held);
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_output_file.moc"
