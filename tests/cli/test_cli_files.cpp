// qmx920-cli's files and ports end to end: what -o and --csv refuse to write over, --force, and
// one device reached by two names. COM10 and COM11 of the fixture are this test's alone, so that
// "nothing was sent" is judged by their simulators' logs.

#include "cli_process.h"
#include "reading_row.h"
#include "scratch_mount.h"
#include "serial_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace qmx;
using namespace qmx::test;

namespace {

constexpr int Com = 10;     // read, reported and watched here
constexpr int HeldCom = 11; // held by this test while the program tries it
// A whole configuration line as a read saves it; the report and monitor rows put it where their
// own output belongs, as a file of another kind.
constexpr char QcfLine[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000\r\n";

// Only the monitor's CSV header line, enough to make a read's output path hold a file of another
// kind.
QByteArray readingsLog() {
    return csvHeader().toUtf8() + "\n";
}

// QVERIFY and QCOMPARE return from this helper only, so the caller goes on after a failed write;
// the test is still recorded as failed.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The command that writes `output`: a read's .Qcf, a report's PDF or a monitor's CSV log.
QStringList writing(const QString &command, const QString &output) {
    // The monitor writes through --csv, and --count 1 keeps its run to one tick; read and report
    // write through -o.
    if (command == u"monitor")
        return {command, "--com", QString::number(Com), "--count", "1", "--csv", output};
    return {command, "--com", QString::number(Com), "-o", output};
}

} // namespace

class TestCliFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // m_dir lives as long as the test object, so the files of all slots share it; each row picks
    // its own name, as in "read-forced".
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // What stands at the output's path and is not a file of the kind written is left as it was:
    // exit 2 before the first frame, the path and the reason named.
    void refusedOutputsAreLeftAlone_data() {
        // Each row names the command, what stands at the output path before the run, and a text
        // the error stream must contain.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("reason");
        for (const char *command : {"read", "report", "monitor"}) {
            QTest::addRow("%s, link to a file", command) << command << "link"
                                                         << "it is a symbolic link";
            QTest::addRow("%s, dangling link", command) << command << "dangling link"
                                                        << "it is a symbolic link";
            QTest::addRow("%s, other kind", command) << command << "other kind"
                                                     << "--force";
        }
        // Pipes are tried only with read and monitor, a device only with read and a folder only
        // with report.
        QTest::addRow("read, named pipe") << "read"
                                          << "pipe"
                                          << "named pipe";
        QTest::addRow("monitor, named pipe") << "monitor"
                                             << "pipe"
                                             << "named pipe";
        QTest::addRow("read, device") << "read"
                                      << "device"
                                      << "it is a device";
        QTest::addRow("report, folder") << "report"
                                        << "folder"
                                        << "it is a folder";
        QTest::addRow("read, read-only file system") << "read"
                                                     << "read-only"
                                                     << "Read-only file system";
        QTest::addRow("monitor, read-only file system") << "monitor"
                                                        << "read-only"
                                                        << "Read-only file system";
    }
    void refusedOutputsAreLeftAlone() {
        QFETCH(QString, command);
        QFETCH(QString, what);
        QFETCH(QString, reason);
        // A fresh folder per row, so the entry count at the end sees only this row's files.
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("out"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        const QByteArray held = "the operator's own file\n";
        // Built for every row but used only by the read-only rows, which skip with its own reason
        // when it is not mounted.
        ScratchMount readOnly(ScratchMount::Access::ReadOnly);
        QString target = output;
        if (what == u"link") {
            writeFile(elsewhere, held);
            QVERIFY(QFile::link(elsewhere, output));
        } else if (what == u"dangling link") {
            QVERIFY(QFile::link(elsewhere, output));
        } else if (what == u"other kind") {
            // Each command's file where another command's belongs.
            writeFile(output, command == u"read" ? readingsLog() : QByteArray(QcfLine));
        } else if (what == u"pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
        } else if (what == u"device") {
            // Making a character device node needs privilege; without it the row skips rather than
            // fails.
            if (::mknod(QFile::encodeName(output).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("cannot make a device node here; this needs root");
        } else if (what == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
        } else if (what == u"read-only") {
            if (!readOnly.mounted())
                QSKIP(qPrintable(readOnly.why()));
            target = readOnly.filePath(QStringLiteral("out"));
        }
        // lstat looks at a link itself, so the dangling link is found too; only the read-only
        // target must be absent before the run.
        struct stat before {};
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &before) == 0,
                 what != u"read-only");
        // A pipe is never opened here: reading it would wait for a writer.
        const auto bytesOf = [](const QString &p) {
            return QFileInfo(p).isFile() ? fileBytes(p) : QByteArray();
        };
        const QByteArray bytesBefore = bytesOf(target);
        // The simulator's RX count before the run; an equal count afterwards shows the refusal
        // came before any frame went out on COM10.
        const int frames = framesReceived(Com);

        const Run r = cli(writing(command, target));
        // Exit status 2, with the path and the reason both on the error stream.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(target), qPrintable(r.err));
        QVERIFY2(r.err.contains(reason), qPrintable(r.err));
        QCOMPARE(framesReceived(Com), frames);
        struct stat after {};
        // On the read-only mount nothing may appear at the target, so the other checks do not
        // apply.
        if (what == u"read-only") {
            QVERIFY(::lstat(QFile::encodeName(target).constData(), &after) != 0);
            return;
        }
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &after), 0);
        // The same inode and mode show the entry was neither replaced by a rename nor made anew.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(bytesOf(target), bytesBefore);
        // Only the link row made the file behind the link, and it must keep its bytes; in the
        // dangling-link row nothing may be created through the link.
        QCOMPARE(fileBytes(elsewhere), what == u"link" ? held : QByteArray());
        QCOMPARE(QFileInfo::exists(elsewhere), what == u"link");
        // The link row holds "out" and "elsewhere", every other row only "out"; one more entry
        // would be a scratch file left behind.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .size(),
            what == u"link" ? 2 : 1); // no scratch file left beside it
    }

    // --force replaces a file of another kind; a file of the kind written needs no --force.
    void forceReplacesAFileOfAnotherKind_data() {
        QTest::addColumn<QString>("command");
        // The start of a correct output: a read's configuration text, a PDF header, or the CSV
        // header.
        QTest::addColumn<QByteArray>("start"); // what the new file starts with
        QTest::addRow("read") << "read" << QByteArray("QMX920");
        QTest::addRow("report") << "report" << QByteArray("%PDF-");
        QTest::addRow("monitor") << "monitor" << csvHeader().toUtf8();
    }
    void forceReplacesAFileOfAnotherKind() {
        QFETCH(QString, command);
        QFETCH(QByteArray, start);
        const QString output = path(command + QStringLiteral("-forced"));
        writeFile(output, "notes of the bench, not a file of this tool\n");
        // The first run overwrites the bench's notes only because of --force.
        Run r = cli(writing(command, output) << QStringLiteral("--force"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(fileBytes(output).startsWith(start), fileBytes(output).left(40).constData());
        QVERIFY(!fileBytes(output).contains("notes of the bench"));
        // The second run writes over the tool's own file of this kind, which needs no --force.
        r = cli(writing(command, output));
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY(fileBytes(output).startsWith(start));
    }

    // An empty name is no file: refused, never reported as saved.
    void emptyOutputNameIsRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addRow("read -o") << "read";
        QTest::addRow("report -o") << "report";
        QTest::addRow("monitor --csv") << "monitor";
    }
    void emptyOutputNameIsRefused() {
        QFETCH(QString, command);
        const int frames = framesReceived(Com);
        // An empty QString goes in as the value of -o or --csv.
        const Run r = cli(writing(command, QString()));
        QCOMPARE(r.exitCode, 2);
        // Nothing on standard output may read as a saved result.
        QVERIFY2(!r.out.contains(QStringLiteral(" ok")), qPrintable(r.out));
        QVERIFY2(!r.err.isEmpty(), "refused without a word");
        QCOMPARE(framesReceived(Com), frames);
    }

    // Two names that lead to one device in one call are refused before anything is sent, both
    // names said.
    void twoNamesOfOneDeviceAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        const QString com = QStringLiteral("COM%1").arg(Com);
        // COM10 by number and the pseudo-terminal its link points at.
        QTest::addRow("a COM and its device")
            << QStringList{"read", "--com", QString::number(Com), "--port", deviceOf(Com)} << com
            << deviceOf(Com);
        // Both names in one --port, separated by a comma: the port map's link and its device.
        QTest::addRow("a link and its device")
            << QStringList{"read", "--port", comLink(Com) + u',' + deviceOf(Com)} << comLink(Com)
            << deviceOf(Com);
        // The same host and port under two schemes count as one converter.
        QTest::addRow("one converter by two schemes")
            << QStringList{"read", "--port", "tcp://127.0.0.1:9,rfc2217://127.0.0.1:9"}
            << "tcp://127.0.0.1:9"
            << "rfc2217://127.0.0.1:9";
        // before the plan is even read
        QTest::addRow("a test's units")
            << QStringList{"test",   "no-such-plan.yaml", "--com", QString::number(Com),
                           "--port", deviceOf(Com)}
            << com << deviceOf(Com);
    }
    void twoNamesOfOneDeviceAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, first);
        QFETCH(QString, second);
        // The fixture's COM10 link must lead to a pseudo-terminal, or the rows above compare wrong
        // names.
        QVERIFY2(deviceOf(Com).startsWith(QStringLiteral("/dev/pts/")), qPrintable(deviceOf(Com)));
        const int frames = framesReceived(Com);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(first) && r.err.contains(second), qPrintable(r.err));
        QCOMPARE(framesReceived(Com), frames);
    }

    // A device this test holds under one name is busy under any other, and the holder named.
    void aDeviceHeldUnderAnotherNameIsBusy_data() {
        QTest::addColumn<QString>("heldAs");
        QTest::addColumn<QStringList>("triedAs");
        QTest::addRow("held by its link, tried as COM")
            << comLink(HeldCom) << QStringList{"--com", QString::number(HeldCom)};
        QTest::addRow("held by its device, tried by its link")
            << deviceOf(HeldCom) << QStringList{"--port", comLink(HeldCom)};
    }
    void aDeviceHeldUnderAnotherNameIsBusy() {
        QFETCH(QString, heldAs);
        QFETCH(QStringList, triedAs);
        // This process holds the device under one name while the program tries another; it stays
        // open until the run has ended.
        SerialPort holder;
        holder.open(PortDevice::at(heldAs), ControllerLine);
        const int frames = framesReceived(HeldCom);
        const Run r = cli(QStringList{"read", "--json"} << triedAs);
        holder.close();
        // Exit 3, and the JSON names the reason and the holder, whose pid is this test's own.
        QCOMPARE(r.exitCode, 3);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("reason")).toString(), QStringLiteral("port_busy"));
        QCOMPARE(o.value(QStringLiteral("pid")).toVariant().toLongLong(),
                 QCoreApplication::applicationPid());
        QVERIFY2(o.value(QStringLiteral("message"))
                     .toString()
                     .contains(QStringLiteral("in use by another program (process %1)")
                                   .arg(QCoreApplication::applicationPid())),
                 qPrintable(r.out));
        // A busy port is met before anything goes out on COM11.
        QCOMPARE(framesReceived(HeldCom), frames);
    }
};

QTEST_GUILESS_MAIN(TestCliFiles)
#include "test_cli_files.moc"
