/*
 * Checks how the program explains a serial port it may not open. diagnosePortAccess picks a remedy
 * from the device's mode and group and the user's membership. showPortAccessWarning and
 * portAccessText turn the problems into one message, in English or Chinese. Other tests follow the
 * problems through the in-memory port's scan and a failed port change, read the PID from serial
 * lock files, and open pseudo-terminals for real. The last test changes a terminal's owner and
 * mode, then lets a forked child, dropped from root to user 65534 when needed, report both the
 * kernel's refusal and the program's diagnosis over a pipe.
 */
#include "memory_port.h"
#include "port_access.h"
#include "port_map.h"
#include "port_selection.h"
#include "prompts.h"
#include "serial_port.h"
#include "test_prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace qmx;

// Lets AccessRemedy be used as a test data column type.
Q_DECLARE_METATYPE(qmx::AccessRemedy)

namespace {

// Builds the problem the tests expect, always for user alice, with dialout as the default group.
PortAccessProblem refused(int number, const QString &device, AccessRemedy remedy,
                          const QString &group = QStringLiteral("dialout")) {
    return {number, device, group, QStringLiteral("alice"), remedy};
}

} // namespace

class PortAccessTest : public QObject {
    Q_OBJECT
private slots:
    void diagnosis_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("mayReadWrite");
        QTest::addColumn<bool>("groupMayReadWrite");
        QTest::addColumn<bool>("systemGroup");
        QTest::addColumn<bool>("inGroupNow");
        QTest::addColumn<bool>("listed");
        // Each row is one state of the device and the user; -1 marks rows where no problem is
        // diagnosed.
        QTest::addColumn<int>("remedy"); // -1: no problem
        const int none = -1;
        const int join = int(AccessRemedy::JoinGroup);
        const int again = int(AccessRemedy::LogInAgain);
        const int admin = int(AccessRemedy::AskAdministrator);
        // The rows without a problem: the user may read and write, the device is absent, or the
        // platform cannot tell.
        QTest::addRow("usable") << true << true << true << true << false << true << true << none;
        QTest::addRow("missing") << true << false << false << true << false << false << false
                                 << none;
        QTest::addRow("platform cannot tell")
            << false << true << false << true << false << false << false << none;
        // The user is neither in the group now nor listed in it, so joining the group is the fix.
        QTest::addRow("not in the group")
            << true << true << false << true << false << false << false << join;
        // The user is listed in the group but it is not among the current session's groups, so
        // logging in again is enough.
        QTest::addRow("added, session older")
            << true << true << false << true << false << false << true << again;
        // When the group itself lacks read and write, joining it cannot help, so the administrator
        // is asked.
        QTest::addRow("group may not read and write")
            << true << true << false << false << false << false << false << admin;
        // A user already in the group and still refused also needs the administrator.
        QTest::addRow("in the group and still refused")
            << true << true << false << true << false << true << true << admin;
        // For a privileged system group the fix is the administrator rather than joining, even
        // though the user is outside the group.
        QTest::addRow("the system's group")
            << true << true << false << true << true << false << false << admin;
    }
    void diagnosis() {
        QFETCH(bool, known);
        QFETCH(bool, exists);
        QFETCH(bool, mayReadWrite);
        QFETCH(bool, groupMayReadWrite);
        QFETCH(bool, systemGroup);
        QFETCH(bool, inGroupNow);
        QFETCH(bool, listed);
        QFETCH(int, remedy);
        const DeviceAccess access{.known = known,
                                  .exists = exists,
                                  .mayReadWrite = mayReadWrite,
                                  .group = QStringLiteral("dialout"),
                                  .groupMayReadWrite = groupMayReadWrite,
                                  .privilegedGroup = systemGroup,
                                  .inGroupNow = inGroupNow,
                                  .listedInGroup = listed,
                                  .user = QStringLiteral("alice")};
        const auto problem = diagnosePortAccess(5, QStringLiteral("/dev/ttyUSB0"), access);
        if (remedy < 0) {
            QVERIFY(!problem);
            return;
        }
        QVERIFY(problem);
        // The problem must match field by field, including user alice and group dialout taken from
        // the access record.
        QCOMPARE(*problem, refused(5, QStringLiteral("/dev/ttyUSB0"), AccessRemedy(remedy)));
    }

    void textNamesThePortAndTheFix_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<AccessRemedy>("remedy");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QString>("title");
        const QString en = QStringLiteral("Serial port permission");
        const QString zh = QStringLiteral("串口权限");
        // Through languageOfFlag, flag 1 gives English and flag 0 gives Chinese.
        QTest::addRow("join, en") << 1 << AccessRemedy::JoinGroup
                                  << QStringList{"COM5 (/dev/ttyUSB0)",
                                                 "user alice may not open it", "\"dialout\"",
                                                 "log out and log in again",
                                                 "sudo usermod -aG dialout alice"}
                                  << en;
        QTest::addRow("join, zh") << 0 << AccessRemedy::JoinGroup
                                  << QStringList{"串口 COM5（/dev/ttyUSB0）", "用户 alice 无权打开",
                                                 "“dialout”", "注销并重新登录",
                                                 "sudo usermod -aG dialout alice"}
                                  << zh;
        QTest::addRow("log in again, en")
            << 1 << AccessRemedy::LogInAgain
            << QStringList{"COM5 (/dev/ttyUSB0)", "already in the group \"dialout\"",
                           "log out and log in again"}
            << en;
        QTest::addRow("log in again, zh")
            << 0 << AccessRemedy::LogInAgain
            << QStringList{"串口 COM5（/dev/ttyUSB0）", "已加入组“dialout”", "注销并重新登录"}
            << zh;
        QTest::addRow("administrator, en")
            << 1 << AccessRemedy::AskAdministrator
            << QStringList{"COM5 (/dev/ttyUSB0)", "ask the administrator", "mode 0660"} << en;
        QTest::addRow("administrator, zh")
            << 0 << AccessRemedy::AskAdministrator
            << QStringList{"串口 COM5（/dev/ttyUSB0）", "请管理员", "权限 0660"} << zh;
    }
    void textNamesThePortAndTheFix() {
        QFETCH(int, lang);
        QFETCH(AccessRemedy, remedy);
        QFETCH(QStringList, fragments);
        QFETCH(QString, title);
        TestPrompter prompter;
        showPortAccessWarning(prompter, languageOfFlag(std::uint8_t(lang)),
                              {refused(5, QStringLiteral("/dev/ttyUSB0"), remedy)});
        // All problems go into one message, shown as information with only an OK button.
        QCOMPARE(prompter.messages().size(), 1);
        const auto &m = prompter.messages().first();
        QCOMPARE(m.title, title);
        QCOMPARE(m.icon, PromptIcon::Information);
        QCOMPARE(m.buttons, PromptButtons::Ok);
        for (const QString &f : fragments)
            QVERIFY2(m.text.contains(f), qPrintable(m.text + " lacks " + f));
        // The fix shown is the one diagnosed, not another.
        QCOMPARE(m.text.contains(u"usermod"), remedy == AccessRemedy::JoinGroup);
    }

    void noProblemNoMessage() {
        TestPrompter prompter;
        // An empty list shows no message at all.
        showPortAccessWarning(prompter, Language::English, {});
        QVERIFY(prompter.messages().isEmpty());
    }

    void eachFixFollowsItsPorts() {
        // Problems are grouped by fix: COM5 and COM12 share one block with a single usermod
        // command, while COM1, in group root and needing the administrator, forms its own block.
        const QString text =
            portAccessText({refused(1, QStringLiteral("/dev/ttyS0"), AccessRemedy::AskAdministrator,
                                    QStringLiteral("root")),
                            refused(5, QStringLiteral("/dev/ttyUSB0"), AccessRemedy::JoinGroup),
                            refused(12, QStringLiteral("/dev/ttyUSB7"), AccessRemedy::JoinGroup)},
                           Language::English);
        // Blocks are separated by one blank line, and each port in a block is on its own line.
        const QStringList blocks = text.split(QStringLiteral("\n\n"));
        QCOMPARE(blocks.size(), 2);
        QVERIFY(blocks[0].startsWith(u"COM1 (/dev/ttyS0)"));
        QVERIFY(blocks[0].contains(u"ask the administrator"));
        QVERIFY(!blocks[0].contains(u"COM5"));
        QVERIFY(blocks[1].startsWith(u"COM5 (/dev/ttyUSB0)"));
        QVERIFY(blocks[1].contains(u"\nCOM12 (/dev/ttyUSB7)"));
        QCOMPARE(blocks[1].count(u"sudo usermod -aG dialout alice"), 1);
        // No join command is offered for the root group.
        QVERIFY(!text.contains(u"usermod -aG root"));
    }

    void scanListsRefusedPortsInOrder() {
        MemoryPort port;
        port.setAvailable({1});
        // Refusals are registered out of order; the scan must report them by ascending port
        // number.
        port.refuseAccess(refused(12, QStringLiteral("/dev/ttyUSB7"), AccessRemedy::JoinGroup));
        port.refuseAccess(refused(5, QStringLiteral("/dev/ttyUSB0"), AccessRemedy::LogInAgain));
        port.refuseAccess(refused(18, QStringLiteral("/dev/ttyX"), AccessRemedy::JoinGroup));
        const auto problems = accessProblems(port);
        QCOMPARE(problems.size(), 2); // COM18 lies outside the scan
        QCOMPARE(problems[0].number, 5);
        QCOMPARE(problems[1].number, 12);
    }

    void portChangeExplainsARefusedPort_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("explained");
        QTest::addRow("refused") << "COM3" << true;
        QTest::addRow("missing") << "COM4" << false;
        QTest::addRow("placeholder") << "none" << false;
    }
    // The failed change says why only for the port that is there and refused; the window shows
    // it after its usual warning.
    void portChangeExplainsARefusedPort() {
        QFETCH(QString, entry);
        QFETCH(bool, explained);
        MemoryPort port;
        port.setAvailable({1});
        port.refuseAccess(refused(3, QStringLiteral("/dev/ttyS2"), AccessRemedy::JoinGroup));
        std::uint8_t no = 0;
        // COM1 is opened first, so the checks below show that a failed change leaves the port
        // closed rather than still on COM1.
        QVERIFY(portChange(port, QStringLiteral("COM1"), no));
        QVERIFY(!portChange(port, entry, no));
        QVERIFY(!port.isOpen());
        // "none" yields no number, so there is no problem to look up for it.
        const auto number = portNumberOf(entry);
        const auto problem = number ? port.accessProblem(*number) : std::nullopt;
        QCOMPARE(problem.has_value(), explained);
        if (explained)
            QVERIFY(portAccessText({*problem}, Language::English).contains(u"COM3 (/dev/ttyS2)"));
    }

    // A real device whose mode refuses this user: the diagnosis of the real port, and the
    // kernel's own refusal to confirm it. Root may open anything, so a child that has dropped to
    // the unprivileged user 65534 does the looking when the test runs as root.
    void lockFilePidReadsTheFirstLine_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<qint64>("pid"); // -1: none
        // Only the first line counts, and leading blanks, as in the padded UUCP format, are
        // skipped.
        QTest::addRow("Qt lock file") << QByteArray("1234\nqmx920-cli\nhost\n") << qint64(1234);
        QTest::addRow("UUCP lock file") << QByteArray("      4321\n") << qint64(4321);
        QTest::addRow("empty") << QByteArray() << qint64(-1);
        // A first line that is not a number gives no PID, even when a later line is one.
        QTest::addRow("not a number") << QByteArray("holder\n1234\n") << qint64(-1);
        // Zero and negative numbers are not taken as process IDs.
        QTest::addRow("zero") << QByteArray("0\n") << qint64(-1);
        QTest::addRow("negative") << QByteArray("-5\n") << qint64(-1);
    }

    void lockFilePidReadsTheFirstLine() {
        QFETCH(QByteArray, contents);
        QFETCH(qint64, pid);
        QCOMPARE(lockFilePid(contents).value_or(-1), pid);
    }

    // The lock file is named after the device, also when a link of the port map names it.
    void lockHolderFollowsTheLinkToTheDevice() {
        // A pseudo-terminal provides a real device path under /dev.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString device = QString::fromLocal8Bit(ptsname(master));
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("locks"))));
        // COM1 here is a symbolic link to the device, as a port map entry is.
        const QString link = dir.filePath(QStringLiteral("COM1"));
        QVERIFY(QFile::link(device, link));
        const QStringList locks{dir.filePath(QStringLiteral("locks"))};
        // There is no lock file yet, so there is no holder.
        QVERIFY(!lockHolder(link, locks));
        // The lock name drops the leading "/dev/" (five characters) and turns any further slash
        // into an underscore: /dev/pts/3 becomes LCK..pts_3.
        QFile lock(locks.front() + QStringLiteral("/LCK..") + device.mid(5).replace(u'/', u'_'));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("  2468\n");
        lock.close();
        // The link and the device itself lead to the same lock file and the same holder.
        QCOMPARE(lockHolder(link, locks), std::optional<qint64>(2468));
        QCOMPARE(lockHolder(device, locks), std::optional<qint64>(2468));
        ::close(master);
    }

    // A second open of a port this process holds is refused as busy, naming this process where
    // the serial library left a lock file.
    void secondOpenIsBusyAndNamesTheHolder() {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
        const QString device = QString::fromLocal8Bit(ptsname(master));
        SerialPort first, second;
        first.open(PortDevice::at(device), ControllerLine);
        std::optional<PortError> refused;
        try {
            second.open(PortDevice::at(device), ControllerLine);
        } catch (const PortError &e) {
            refused = e;
        }
        QVERIFY(refused);
        QCOMPARE(refused->kind(), PortError::Kind::Busy);
        // Whether a lock file exists depends on the serial library; a holder PID is required only
        // when one exists, and it must then be this process.
        if (lockHolder(device))
            QCOMPARE(*refused->holderPid(), qint64(QCoreApplication::applicationPid()));
        else
            QVERIFY(!refused->holderPid());
        first.close();
        ::close(master);
    }

    void ptyWhoseModeRefusesTheUser() {
#ifndef Q_OS_UNIX
        QSKIP("Device modes and groups exist only on POSIX systems.");
#else
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master));
        const bool root = ::geteuid() == 0;
        // Root's child is neither owner nor in the group, so the group's rights do not reach it:
        // joining the group is the fix. A plain user owns the terminal and may hold its group
        // (devpts without a tty group), so the owner's bits, and then the group's, are cleared.
        const QByteArray slavePath = QFile::encodeName(slave);
        if (root) {
            // The terminal's group may be root's own (devpts without gid=5): give it to "tty".
            const group *tty = ::getgrnam("tty");
            // Falls back to group id 5 when no group named tty is found.
            QVERIFY(::chown(slavePath.constData(), 0, tty ? tty->gr_gid : 5) == 0);
        }
        // Whether the test's user already holds the terminal's group decides both the mode and the
        // expected fix.
        const bool userHoldsGroup = !root && deviceAccessOf(slave).inGroupNow;
        // Root's child falls under "other", so 0660 refuses it. A user holding the group gets
        // 0000. Otherwise 0060 leaves rights only to a group the user lacks.
        const mode_t mode = root ? 0660 : userHoldsGroup ? 0000 : 0060;
        const AccessRemedy remedy =
            userHoldsGroup ? AccessRemedy::AskAdministrator : AccessRemedy::JoinGroup;
        QVERIFY(::chmod(slavePath.constData(), mode) == 0);
        // Read after the chown, so the expected group is the one the device has now.
        const QString group = QFileInfo(slave).group();

        // COM9 links to the terminal in a port map that the unprivileged child can read.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("qmx920/ports")));
        // Owner gets rwx, group and others r-x, so the child, running as another user, can reach
        // the port map.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        for (const QString &d :
             {QString(), QStringLiteral("/qmx920"), QStringLiteral("/qmx920/ports")})
            QVERIFY(QFile::setPermissions(data.path() + d, open));
        QVERIFY(QFile::link(slave, data.path() + QStringLiteral("/qmx920/ports/COM9")));
        // The child inherits this through fork and finds COM9 in the port map under it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));

        int pipeFds[2];
        QVERIFY(::pipe(pipeFds) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Supplementary groups go first and the group id before the user id, because after
            // setuid the process may no longer change either; exit code 3 tells the parent the
            // drop failed.
            if (root &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(3);
            QByteArray report;
            {
                // A raw open shows whether the kernel itself refuses; only EACCES counts as a
                // refusal.
                const int fd = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
                const bool kernelRefused = fd < 0 && errno == EACCES;
                if (fd >= 0)
                    ::close(fd);
                SerialPort port;
                bool openFailed = false;
                try {
                    // COM9 resolves through the port map to the terminal.
                    port.open(PortDevice::com(9), ControllerLine);
                } catch (const PortError &) {
                    openFailed = true;
                }
                const auto problem = port.accessProblem(9);
                // Seven fields joined by "|"; the parent splits them in the same order.
                report = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                             .arg(int(kernelRefused))
                             .arg(int(openFailed))
                             .arg(int(bool(problem)))
                             .arg(problem ? problem->number : 0)
                             .arg(problem ? problem->device : QString())
                             .arg(problem ? problem->group : QString())
                             .arg(problem ? int(problem->remedy) : -1)
                             .toUtf8();
            }
            // _exit skips the atexit handlers and Qt teardown inherited from the parent, which
            // must not run a second time in the forked copy.
            [[maybe_unused]] const auto n = ::write(pipeFds[1], report.constData(), report.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        QByteArray report;
        char buf[256];
        // Reads until the child's end of the pipe closes at its exit.
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            report.append(buf, n);
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(master);
        // Unset before any skip or failure can end the test.
        qunsetenv("XDG_DATA_HOME");
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
            QSKIP("Cannot drop from root to the unprivileged user 65534 here.");
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const QStringList f = QString::fromUtf8(report).split(u'|');
        QCOMPARE(f.size(), 7);
        // The kernel allowed the open, so this process has rights beyond its user and the
        // remaining checks would prove nothing.
        if (f[0] != u"1")
            QSKIP("This process may open any device (a capability beyond its user), so no mode "
                  "can refuse it.");
        QCOMPARE(f[1], QStringLiteral("1")); // the real port failed to open
        QCOMPARE(f[2], QStringLiteral("1")); // and says why
        QCOMPARE(f[3], QStringLiteral("9"));
        // The problem names the terminal itself, not the COM9 link that led to it.
        QCOMPARE(f[4], slave);
        QCOMPARE(f[5], group);
        QCOMPARE(f[6].toInt(), int(remedy));
#endif
    }
};

QTEST_GUILESS_MAIN(PortAccessTest)
#include "test_port_access.moc"
