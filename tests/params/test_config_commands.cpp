/*
 * Runs the parameter page's load and save commands end to end through a FormRig, and checks three
 * things afterwards: the page state, the prompter's messages and what is left on disk. The helpers
 * write and read raw bytes and push the page away from its factory values. The load and save
 * helpers queue a file answer on the prompter before clicking the button, because the click opens
 * the dialog that consumes that answer. The failure cases cover wrong headers, fields the page
 * cannot take, cancelled dialogs, missing files, unwritable targets, a full disk, a file of
 * another kind, and pipes or device nodes reached directly or through a link. PipeRescue runs a
 * background thread so that a load blocking on a pipe fails the test instead of hanging it.
 */
#include "config_commands.h"
#include "file_access.h"
#include "form_rig.h"
#include "scratch_mount.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace qmx;
using P = ScrollParam;

namespace {
// This is the exact text a save writes for a fresh page, without the "\r\n" that saved files end
// with. It is a ten-character header followed by fifteen five-character fields.
const QByteArray WorkedExample =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000";

// Field k, counted from 1, starts at 5*k+5, just after the ten header characters. For k = 8 the
// start is 45, so characters 45 to 49 are replaced. A replacement that is not five bytes long
// would shift every later field.
QByteArray withField(int k, const QByteArray &five) {
    QByteArray t = WorkedExample;
    t.replace(5 * k + 5, 5, five);
    return t;
}

// On failure these checks return only from this helper, so the calling test keeps running, but the
// failure is still recorded.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened yields a marker rather than an empty array. That way it never
// compares equal to real content, even empty content.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A page far from the file's values: the maximum set and every carried value changed.
void moveAwayFromDefaults(FormRig &rig) {
    rig.control<QPushButton>("Max_Command")->click();
    rig.page().setAcIndex(0);
    rig.page().setCheck1(CheckChecked);
    // Priority and generator contact are not stored in the file. Loads therefore leave these two
    // as set here, and the load tests expect exactly that.
    rig.page().setPriority(Priority::NoMain);
    rig.page().setGenContact(GenContact::NormallyOpen);
    // One correction box is changed so that the tests can see whether a load overwrites the boxes.
    rig.control<QLineEdit>("volt2b_corr")->setText(QStringLiteral("100"));
}

// The answer must be queued before the click, since the click opens the dialog that takes it. The
// cancelled-dialog test passes an empty path as the answer.
void load(FormRig &rig, const QString &path) {
    rig.prompter.answerFile(path);
    rig.control<QPushButton>("Load_Protect_Command")->click();
}

void save(FormRig &rig, const QString &path) {
    rig.prompter.answerFile(path);
    rig.control<QPushButton>("Save_Protect_Command")->click();
}

// This is the system's text for an errno value in the local 8-bit encoding, matched against the
// reason a save message quotes. For example, ENOSPC gives the full-disk reason.
QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Hidden and system entries are listed too, so pipes, device nodes, links and any temporary file a
// save left behind all show up in the comparisons.
QStringList entries(const QString &dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                               QDir::NoDotAndDotDot);
}

using FullFileSystem = qmx::test::ScratchMount;

// A load that opened a pipe would wait for a writer for ever. After a few seconds this opens the
// pipe for writing, so that such a fault fails the test instead of hanging it.
class PipeRescue {
public:
    // An empty path starts no thread. In that case wasNeeded returns false and finish does
    // nothing.
    explicit PipeRescue(const QString &fifo) {
        if (fifo.isEmpty())
            return;
        // The path is encoded on the constructing thread and captured by value. The lambda reads
        // members only under m_mutex, apart from the open.
        m_thread = std::thread([this, path = QFile::encodeName(fifo)] {
            std::unique_lock lock(m_mutex);
            // The predicate form returns true when finish set m_done before the three seconds ran
            // out. That means the guarded call ended without blocking, so nothing is opened.
            if (m_cv.wait_for(lock, std::chrono::seconds(3), [this] { return m_done; }))
                return;
            // This is written under the lock and read only after the join in wasNeeded, so the
            // read sees it.
            m_needed = true;
            // Succeeds only when someone has the pipe open for reading.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            // A failed open is ignored: with no reader there is nothing to release.
            if (fd >= 0)
                ::close(fd);
        });
    }
    // The destructor joins, so the thread never outlives the mutex, condition and flags it uses.
    ~PipeRescue() { finish(); }
    // It joins first, so the answer is final, whether the thread timed out or was woken.
    bool wasNeeded() {
        finish();
        return m_needed;
    }

private:
    // Calling this a second time returns at once, because a joined thread is no longer joinable.
    void finish() {
        if (!m_thread.joinable())
            return;
        {
            // m_done is set under the mutex so that the waiting predicate cannot miss it between
            // its check and its sleep.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    // m_done is set by finish; it tells the thread that the guarded call has returned.
    bool m_done = false;
    // m_needed becomes true only when the wait timed out and the thread had to open the pipe.
    bool m_needed = false;
    std::thread m_thread;
};
} // namespace

class ConfigCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // A fresh page holds the factory values, so a save with no changes must give the worked
    // example plus CRLF. The save dialog must get one filter and no message may be shown.
    void savingRightAfterStartGivesTheWorkedExample() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain name"));
        FormRig rig;
        save(rig, path);
        QCOMPARE(readFile(path), WorkedExample + "\r\n");
        QCOMPARE(rig.prompter.dialogFilters(), QStringList{"Config Files (*.Qcf)|*.Qcf"});
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    // The second row changes characters 8 to 10, which a load does not check. It also has no line
    // end.
    void loadingRestoresTheFileValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("worked example") << WorkedExample + "\r\n";
        QTest::addRow("other header characters 8 to 10")
            << QByteArray(WorkedExample).replace(7, 3, "XYZ");
    }
    void loadingRestoresTheFileValues() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.Qcf"));
        writeFile(path, content);
        FormRig rig;
        const PageState factory = rig.state();
        moveAwayFromDefaults(rig);
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(QStringLiteral("12"));
        // The position already equals the file's value of 5 for this field while the box shows
        // "12". The final display check therefore shows whether the load rewrites the text even
        // when the position does not change.
        rig.page().setPosition(P::Abnormal2, 5); // a typed text at the loaded position
        // These are the box texts before the load. The load must leave them exactly as they are.
        const QStringList boxes = rig.state().corrections;
        load(rig, path);
        QCOMPARE(rig.prompter.messages().size(), 1); // the notice on the corrections
        PageState expected = factory;
        expected.priority = Priority::NoMain; // not in the file
        expected.gen = GenContact::NormallyOpen;
        expected.corrections = boxes; // the file's corrections are not applied
        // Everything except the three parts patched above must equal the factory state. So each
        // value the file holds overwrote what moveAwayFromDefaults set.
        QVERIFY(rig.state() == expected);
        QCOMPARE(rig.page().display(P::Abnormal2), QStringLiteral("5"));
    }

    void savedPageLoadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mine.Qcf"));
        FormRig rig;
        moveAwayFromDefaults(rig);
        rig.page().setPosition(P::OverVolt, 280);
        rig.page().setCheck1(CheckGrey);
        rig.control<QLineEdit>("volt1a_corr")->setText(QStringLiteral("7"));
        const PageState saved = rig.state();
        save(rig, path);
        // Restoring between the save and the load ensures the loaded values come from the file and
        // not from the page as it was.
        rig.control<QPushButton>("Restore_Command")->click();
        // The two boxes changed earlier are reset by hand so that all six read 220 before the
        // load. A taken file value such as 7 or 100 would then show.
        for (const char *box : {"volt1a_corr", "volt2b_corr"})
            rig.control<QLineEdit>(box)->setText(QStringLiteral("220"));
        load(rig, path);
        QCOMPARE(rig.prompter.messages().size(), 1);
        PageState expected = saved;
        expected.priority = Priority::Source1; // restored by the defaults, not in the file
        expected.corrections = QStringList(6, QStringLiteral("220")); // the boxes keep theirs
        QVERIFY(rig.state() == expected);
    }

    // Corrections are one unit's calibration: a file, perhaps of another unit, never fills the
    // boxes, and the load says so.
    void loadLeavesTheCorrectionBoxes_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addRow("English") << 1 << "Load config"
                                 << "The configuration was loaded into the parameter page. The "
                                    "six voltage corrections in the file were not applied; the "
                                    "correction boxes keep their values.";
        QTest::addRow("Chinese") << 0 << "载入配置"
                                 << "配置已载入参数页面。文件中的六个电压修正值未被采用，"
                                    "修正值框保持原值。";
    }
    void loadLeavesTheCorrectionBoxes() {
        QFETCH(int, lang);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other unit.Qcf"));
        // The six corrections differ from the boxes' own values. Field 7 holds 30 and field 8
        // holds 1, and the position checks below read these back.
        writeFile(path, "QMX9200000002310021900230001990020500240" // corrections of another unit
                        "000300000100060002640017200001000010000000000\r\n");
        // The flag picks the language: the data rows use 0 for Chinese and 1 for English.
        FormRig rig{static_cast<std::uint8_t>(lang)};
        const QStringList own = {"221", "218", "225", "219", "220", "222"};
        const char *names[] = {"volt1a_corr", "volt1b_corr", "volt1c_corr",
                               "volt2a_corr", "volt2b_corr", "volt2c_corr"};
        for (int i = 0; i < 6; ++i)
            rig.control<QLineEdit>(names[i])->setText(own[i]);
        load(rig, path);
        // All six boxes keep their own texts, although the file's parameters were applied.
        QCOMPARE(rig.state().corrections, own);
        QCOMPARE(rig.page().position(P::Abnormal1), 30); // the parameters were loaded
        QCOMPARE(rig.page().position(P::Abnormal2), 1);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const auto &m = rig.prompter.messages().first();
        QCOMPARE(m.text, text);
        QCOMPARE(m.title, title);
        QCOMPARE(m.icon, PromptIcon::Information);
        QCOMPARE(m.buttons, PromptButtons::Ok);
    }

    void wrongHeaderShowsTheFileMessage() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other.Qcf"));
        writeFile(path, QByteArray(WorkedExample).replace(0, 7, "QMX9300"));
        FormRig rig; // English
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        load(rig, path);
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const auto &m = rig.prompter.messages().first();
        // The wrong-file notice is a fixed Chinese text, trailing blanks included, even on this
        // English page. The other load messages follow the language.
        QCOMPARE(m.text, QStringLiteral("载入错误的文件！        "));
        QCOMPARE(m.title, QStringLiteral("错误"));
        QCOMPARE(m.icon, PromptIcon::Information);
        QCOMPARE(m.buttons, PromptButtons::Ok);
    }

    void fileThePageCannotTakeChangesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        // 40 characters hold the header and fields 1 to 6, so field 7 is the first missing field.
        QTest::addRow("short file") << WorkedExample.left(40) << "too short, field 7 ";
        QTest::addRow("field 8 of 00099") << withField(8, "00099") << "field 8 (2# abnormal delay)";
        QTest::addRow("field of 70000") << withField(11, "70000") << "field 11 (under voltage)";
        QTest::addRow("negative correction")
            << withField(4, "-0001") << "field 4 (2# A Correction)";
    }
    void fileThePageCannotTakeChangesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.Qcf"));
        writeFile(path, content);
        FormRig rig;
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        load(rig, path);
        // The whole file is checked before anything is applied, so a refusal leaves the page
        // exactly as it was.
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing was changed")), qPrintable(text));
    }

    void cancelledDialogsDoNothing() {
        QTemporaryDir dir;
        FormRig rig;
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        save(rig, QString());
        load(rig, QString());
        QVERIFY(rig.state() == before);
        QVERIFY(rig.prompter.messages().isEmpty());
        // Both dialogs did open, as the two recorded filters show. Only their empty answers made
        // the commands stop.
        QCOMPARE(rig.prompter.dialogFilters().size(), 2);
        // The empty temporary directory shows the cancelled save created nothing there.
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void missingFileIsReported() {
        QTemporaryDir dir;
        FormRig rig;
        const PageState before = rig.state();
        load(rig, dir.filePath(QStringLiteral("absent.Qcf")));
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QVERIFY2(rig.prompter.messages().first().text.contains(QStringLiteral("Cannot read")),
                 qPrintable(rig.prompter.messages().first().text));
    }

    void failedSaveLeavesTheOldFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        QTest::addRow("path is a folder") << "folder"
                                          << "Cannot save the configuration file";
        QTest::addRow("missing folder") << "missing"
                                        << "Cannot save the configuration file";
        QTest::addRow("read-only folder") << "readonly"
                                          << "Cannot save the configuration file";
        QTest::addRow("correction not a number") << "box"
                                                 << "1# A Correction";
    }
    void failedSaveLeavesTheOldFile() {
        QFETCH(QString, how);
        QFETCH(QString, says);
        // Root ignores directory permissions, so the read-only case cannot fail for root and is
        // skipped.
        if (how == "readonly" && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old.Qcf"));
        // The file begins with the ten header characters but holds no fields. The checks below
        // prove these bytes survive every failed save.
        writeFile(old, "QMX9200000 the operator's old file");
        QString target = old;
        if (how == "folder") {
            target = dir.filePath(QStringLiteral("sub.Qcf"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.Qcf")));
        } else if (how == "missing") {
            target = dir.filePath(QStringLiteral("nowhere/new.Qcf"));
        } else if (how == "readonly") {
            // Owner read and search only: nothing can be created or renamed inside, including any
            // temporary file. The old file keeps its own write bit.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        FormRig rig;
        // A box that is not a number must be refused before any file is touched. The message then
        // names the box.
        if (how == "box")
            rig.control<QLineEdit>("volt1a_corr")->setText(QStringLiteral("abc"));
        save(rig, target);
        // Write permission is given back before the checks, and so that QTemporaryDir can remove
        // the directory at scope end.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(old), QByteArray("QMX9200000 the operator's old file"));
        // Only old.Qcf may be among the files: no temporary, partial or new file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.Qcf"});
        // In the folder case the directory named like the target must still be there.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub.Qcf"))).isDir() || how != "folder");
        QCOMPARE(rig.prompter.messages().size(), 1);
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(says), qPrintable(text));
    }

    // On a full disk the buffered write succeeds and only the flush fails; the save must not
    // then replace the old file with an empty one, nor leave an empty new file.
    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<bool>("existing");
        QTest::addRow("over an existing file") << true;
        QTest::addRow("new file") << false;
    }
    void fullDiskKeepsTheOldFile() {
        QFETCH(bool, existing);
        FullFileSystem fs;
        // The scratch file system may be unavailable here. The test is then skipped with the
        // reason it gives.
        if (!fs.mounted())
            QSKIP(qPrintable(fs.why()));
        const QString path = fs.filePath(QStringLiteral("set.Qcf"));
        // Field 7 is changed to 30, so this content differs from what a fresh page saves. A save
        // that got through would fail the comparison below.
        const QByteArray old = withField(7, "00030") + "\r\n";
        if (existing)
            writeFile(path, old);
        // After the fill, the save's buffered write cannot reach the disk.
        QVERIFY(fs.fill());
        FormRig rig;
        save(rig, path);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(QStringLiteral("Cannot save the configuration file")),
                 qPrintable(text));
        // The message quotes the system's own full-disk reason.
        QVERIFY2(text.contains(systemReason(ENOSPC)), qPrintable(text));
        if (existing)
            QCOMPARE(readFile(path), old);
        // Apart from the filler entry, only the old file may remain: no temporary file and no
        // empty new file.
        const QStringList left =
            existing ? QStringList{"filler", "set.Qcf"} : QStringList{"filler"};
        QCOMPARE(entries(fs.path()), left);
    }

    // A file of another kind where the page is to be saved: the operator is asked, and only a
    // yes (the command line's --force) replaces it.
    void savingOverAnotherKindAsks_data() {
        QTest::addColumn<bool>("yes");
        QTest::addRow("no") << false;
        QTest::addRow("yes") << true;
    }
    void savingOverAnotherKindAsks() {
        QFETCH(bool, yes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.Qcf"));
        writeFile(path, "the bench's own notes\n");
        FormRig rig;
        // The answer is queued for the question: Ok allows the replacement, Cancel keeps the file.
        rig.prompter.answer(yes ? PromptAnswer::Ok : PromptAnswer::Cancel);
        save(rig, path);
        QCOMPARE(rig.prompter.messages().size(), 1);
        // The one message is the question itself. No further notice follows either answer.
        QCOMPARE(rig.prompter.messages().first().buttons, PromptButtons::OkCancel);
        QCOMPARE(rig.prompter.messages().first().text,
                 QStringLiteral("\"%1\" is not a configuration file written by this tool. "
                                "Replace it? What it holds will be lost.")
                     .arg(QDir::toNativeSeparators(path)));
        // With yes the file holds what a fresh page saves. With no it keeps the notes byte for
        // byte.
        QCOMPARE(readFile(path),
                 yes ? WorkedExample + "\r\n" : QByteArray("the bench's own notes\n"));
        // No temporary file is left beside the target in either case.
        QCOMPARE(entries(dir.path()), QStringList{"notes.Qcf"});
    }

    // A pipe or a device node, also behind a link, is neither read nor replaced; loading a pipe
    // does not wait for a writer, and saving over a link is refused as a link.
    void specialFilesAreLeftAlone_data() {
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<bool>("saving");
        for (const bool fifo : {true, false})
            for (const bool link : {false, true})
                for (const bool saving : {false, true})
                    QTest::addRow("%s %s%s", saving ? "save over" : "load",
                                  link ? "a link to " : "", fifo ? "a FIFO" : "a device node")
                        << fifo << link << saving;
    }
    void specialFilesAreLeftAlone() {
        QFETCH(bool, fifo);
        QFETCH(bool, throughLink);
        QFETCH(bool, saving);
        QTemporaryDir dir;
        const QString node = dir.filePath(QStringLiteral("special.Qcf"));
        const QByteArray nodePath = QFile::encodeName(node);
        if (fifo)
            QCOMPARE(::mkfifo(nodePath.constData(), 0600), 0);
        else if (::mknod(nodePath.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0) // as /dev/null
            QSKIP(qPrintable(QStringLiteral("cannot make a device node here (%1); this needs root")
                                 .arg(systemReason(errno))));
        QString target = node;
        if (throughLink) {
            target = dir.filePath(QStringLiteral("link.Qcf"));
            QVERIFY(QFile::link(node, target));
        }
        FormRig rig;
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        {
            // Only loads from a pipe are guarded. Saves and device nodes get an empty path and no
            // thread.
            PipeRescue rescue(fifo && !saving ? node : QString());
            if (saving)
                save(rig, target);
            else
                load(rig, target);
            // This joins the thread. It reports true only if the load was still blocked after
            // three seconds, when the thread's open released it.
            QVERIFY2(!rescue.wasNeeded(), "the load waited on the pipe");
        }
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(saving ? QStringLiteral("Cannot save the configuration file")
                                      : QStringLiteral("Cannot read the configuration file")),
                 qPrintable(text));
        // A save never goes through a link, whatever it leads to; a load reads what it leads to.
        const QString why = saving && throughLink ? QStringLiteral("it is a symbolic link")
                            : fifo ? QStringLiteral("it is a named pipe (FIFO), not a regular file")
                                   : QStringLiteral("it is a device, not a regular file");
        QVERIFY2(text.contains(why), qPrintable(text));
        struct stat st {};
        // lstat examines the node itself rather than what a link leads to. It must still be a pipe
        // or character device, not replaced by a regular file.
        QCOMPARE(::lstat(nodePath.constData(), &st), 0);
        QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
        if (throughLink)
            QVERIFY(QFileInfo(target).isSymLink());
        const QStringList left =
            throughLink ? QStringList{"link.Qcf", "special.Qcf"} : QStringList{"special.Qcf"};
        // Nothing else may appear in the directory, such as a temporary file from the save.
        QCOMPARE(entries(dir.path()), left);
    }
};

// These tests click real buttons in a FormRig, so a full application object is created.
QTEST_MAIN(ConfigCommandsTest)
#include "test_config_commands.moc"
