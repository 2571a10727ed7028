// qmx920-cli end to end: the program against simulators on pseudo-terminals (a CTest fixture),
// COM1 to COM4 answering, COM5 keeping item 9 ten below what it echoes, COM6 silent, COM7 blank,
// COM8 silent to the status poll only, COM9 spoiling every write's echo.

#include "cli_process.h"
#include "config_file.h"
#include "password.h"
#include "port_map.h"
#include "reading_row.h"
#include "serial_port.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>

using namespace qmx;
using namespace qmx::test;

namespace {

constexpr char FactoryFile[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000";

// The simulator's state file: item1 to item19 and the rest, as numbers.
QMap<QString, int> state(int com) {
    QMap<QString, int> out;
    QFile f(simDir(com) + QStringLiteral("/state"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0)
                out.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 1).toInt());
    return out;
}

// The text of a PDF file as pdftotext lays it out, each line's blanks simplified.
QStringList pdfLines(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        lines << line.simplified();
    return lines;
}

QList<QJsonObject> jsonLines(const QString &text) {
    QList<QJsonObject> out;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
        if (e.error != QJsonParseError::NoError || !d.isObject())
            return {}; // a line that is not JSON
        out << d.object();
    }
    return out;
}

// The factory file with fields (1 to 15) replaced.
QByteArray configFile(const QList<std::pair<int, int>> &fields) {
    QByteArray text(FactoryFile);
    for (const auto &[k, value] : fields)
        text.replace(5 * k + 5, 5, QByteArray::number(value).rightJustified(5, '0'));
    return text + "\r\n";
}

// A serial no other call of any run has used: its records are this test's alone.
QString freshSerial(const QString &tag) {
    return QStringLiteral("SN-%1-%2").arg(tag, QUuid::createUuid().toString(QUuid::Id128).left(12));
}

// The records history finds for a serial, as its JSON lines; empty when history fails.
QList<QJsonObject> recordsOf(const QString &serial) {
    const Run r = cli({"history", "--serial", serial, "--json"});
    return r.exitCode == 0 ? jsonLines(r.out) : QList<QJsonObject>{};
}

QString sha256Of(const QString &path) {
    return QString::fromLatin1(
        QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex());
}

} // namespace

class TestCliPty : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path(name);
    }

private slots:
    // The records of earlier runs stay out of this one's: the fixture's folder outlives a run.
    void initTestCase() {
        const QString records =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/qmx920/records.sqlite");
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(records + QLatin1String(suffix));
    }

    // A file -o cannot write is known before the first frame: exit 2, nothing on the wire.
    void unwritableOutputSendsNothing_data() {
        QTest::addColumn<QString>("output");
        QTest::addRow("missing folder") << path(QStringLiteral("no/such/folder/u.Qcf"));
        QTest::addRow("a folder") << m_dir.path();
    }
    void unwritableOutputSendsNothing() {
        QFETCH(QString, output);
        const int before = framesReceived(1);
        const Run r = cli({QStringLiteral("read"), QStringLiteral("--com"), QStringLiteral("1"),
                           QStringLiteral("-o"), output});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(output), qPrintable(r.err));
        QCOMPARE(framesReceived(1), before);
    }

    // Exit status 2 means that no write frame went out: a blank unit that needs items 1 and 3,
    // on a bench where another unit was written, makes the call's status 3; its own stays 2.
    void blankUnitBesideAWrittenOne() {
        const QString file = write(QStringLiteral("beside.Qcf"), configFile({}));
        const Run r = cli({"write", "--com", "2,7", file, "--json"});
        QCOMPARE(r.exitCode, 3);
        const QList<QJsonObject> ports = jsonLines(r.out);
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports[0].value("result").toString(), QStringLiteral("verified"));
        QCOMPARE(ports[1].value("result").toString(), QStringLiteral("values_needed"));
        QCOMPARE(ports[1].value("status").toInt(), 2);
        const QList<QJsonObject> err = jsonLines(r.err);
        QVERIFY2(!err.isEmpty(), qPrintable(r.err));
        QCOMPARE(err.last().value("status").toInt(), 3);
        QCOMPARE(state(7).value(QStringLiteral("item9")), 65535); // nothing written there
    }

    // A blank unit (all 0xFF) is read and shown (exit 1), diffed, refused a write that does not
    // give items 1 and 3 (exit 2, nothing written), programmed with them, and then reads back
    // the file's values.
    void blankUnitIsProgrammed() {
        const QString file = write(QStringLiteral("blank.Qcf"), configFile({}));
        const QString com = QStringLiteral("7");
        Run r = cli({QStringLiteral("read"), QStringLiteral("--com"), com});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(
                     QStringLiteral("COM7 item 10 under voltage: holds 65535, outside 50–300")),
                 qPrintable(r.out));
        r = cli({QStringLiteral("diff"), QStringLiteral("--com"), com, file});
        QCOMPARE(r.exitCode, 1);
        r = cli({QStringLiteral("write"), QStringLiteral("--com"), com, file});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2((r.out + r.err).contains(QStringLiteral("--set 1=3,3=1")), qPrintable(r.out));
        QCOMPARE(state(7).value(QStringLiteral("item9")), 65535);
        r = cli({QStringLiteral("write"), QStringLiteral("--com"), com, QStringLiteral("--set"),
                 QStringLiteral("1=3,generator_contact=1"), file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        r = cli({QStringLiteral("diff"), QStringLiteral("--com"), com, file});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(state(7).value(QStringLiteral("item1")), 3);
        QCOMPARE(state(7).value(QStringLiteral("item3")), 1);
    }

    // A silent controller is named as such for scripts, and its read carries the status reply's
    // named fields otherwise.
    void jsonNamesTheReason() {
        Run r = cli({QStringLiteral("read"), QStringLiteral("--com"), QStringLiteral("6"),
                     QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 3);
        QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("reason")).toString(), QStringLiteral("no_reply"));
        QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("no_reply"));

        r = cli({QStringLiteral("read"), QStringLiteral("--com"), QStringLiteral("2"),
                 QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QVERIFY(o.value(QStringLiteral("controller_status"))
                    .toObject()
                    .contains(QStringLiteral("main_source")));
    }

    // A port another program holds is named as in use, with the holder where its lock file
    // names it, for people and for scripts.
    void busyPortIsNamedInUse() {
        qmx::SerialPort holder;
        holder.open(qmx::PortDevice::com(2), qmx::ControllerLine);
        const std::optional<qint64> pid = qmx::lockHolder(qmx::deviceForCom(2));
        const Run r = cli({QStringLiteral("read"), QStringLiteral("--com"), QStringLiteral("2"),
                           QStringLiteral("--json")});
        holder.close();
        QCOMPARE(r.exitCode, 3);
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("reason")).toString(), QStringLiteral("port_busy"));
        QCOMPARE(o.value(QStringLiteral("result")).toString(), QStringLiteral("port_busy"));
        const QString expected =
            pid ? QStringLiteral("COM2 is in use by another program (process %1)").arg(*pid)
                : QStringLiteral("COM2 is in use by another program");
        QCOMPARE(o.value(QStringLiteral("message")).toString(), expected);
        QCOMPARE(o.value(QStringLiteral("pid")).toVariant().toLongLong(), pid.value_or(0));
    }

    // The file a read saves holds exactly what the controller holds.
    void readEqualsTheControllersState() {
        const Run r = cli({"read", "--com", "1", "-o", path("read.Qcf")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out,
                 QStringLiteral("COM1 ok: read 17 values, saved to %1\n").arg(path("read.Qcf")));
        const QMap<QString, int> s = state(1);
        ControllerValues v;
        for (int item : {2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18})
            v.items[std::uint8_t(item)] = s.value(QStringLiteral("item%1").arg(item));
        v.items[19] = s.value("item19") > 0 ? 1 : 0;
        QCOMPARE(fileBytes(path("read.Qcf")), configText(v).text.toLatin1() + "\r\n");
    }

    void writeThenReadGivesTheSameFile() {
        const QByteArray wanted = configFile({{7, 12}, {10, 250}, {12, 0}, {14, 25}, {15, 1}});
        const Run w = cli({"write", "--com", "2", write("wanted.Qcf", wanted)});
        QCOMPARE(w.exitCode, 0);
        QVERIFY2(w.out.startsWith(QStringLiteral("COM2 ok: wrote 11 items, verified\n")),
                 qPrintable(w.out));
        QVERIFY2(w.out.contains(QStringLiteral("COM2 backup: ")), qPrintable(w.out));
        const Run r = cli({"read", "--com", "2", "-o", path("back.Qcf")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(fileBytes(path("back.Qcf")), wanted);
    }

    void controllerThatStoresLessExits1() {
        const Run w = cli({"write", "--com", "5", write("factory.Qcf", configFile({}))});
        QCOMPARE(w.exitCode, 1);
        QVERIFY2(w.out.contains(QStringLiteral(
                     "COM5 item 9 over voltage: sent 264 V, the controller holds 254 V\n")),
                 qPrintable(w.out));
    }

    // A controller that never answers ends every command with 3, after the design's own wait
    // and not much later.
    void silentControllerExits3_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("waitMs"); // the waits the command runs into
        QTest::addRow("read") << QStringList{"read", "--com", "6"} << 400;
        QTest::addRow("write") << QStringList{"write", "--com", "6", "FILE"} << 400;
        QTest::addRow("diff") << QStringList{"diff", "--com", "6", "FILE"} << 400;
        QTest::addRow("monitor") << QStringList{"monitor", "--com", "6", "--count", "1"}
                                 << 4 * 400 + 200 + 200;
        QTest::addRow("command") << QStringList{"command", "--com", "6", "auto"} << 1500 + 500;
    }
    void silentControllerExits3() {
        QFETCH(QStringList, args);
        QFETCH(int, waitMs);
        args.replaceInStrings(QStringLiteral("FILE"), write("factory.Qcf", configFile({})));
        const int before = framesReceived(6);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.ms >= waitMs - 20 && r.ms < waitMs + 5000, qPrintable(QString::number(r.ms)));
        QVERIFY2((r.out + r.err).contains(QStringLiteral("COM6: ")) ||
                     r.out.startsWith(QStringLiteral("COM6 error: ")),
                 qPrintable(r.out + r.err));
        QVERIFY(framesReceived(6) > before);
        QCOMPARE(state(6).value("item9"), 264); // nothing written
    }

    // A file that does not load sends nothing: the message names the field.
    void badFieldSendsNothing() {
        const int before = framesReceived(1);
        const Run r = cli({"write", "--com", "1", write("bad.Qcf", configFile({{8, 99}}))});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("field 8 (2# abnormal delay) reads \"00099\"")),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(framesReceived(1), before);
    }

    // Four controllers in one call, one JSON object each, in port order; a silent fifth makes
    // the call's status 3 without holding back the others' results.
    void fourControllersInOneCall() {
        Run r = cli({"read", "--com", "1-4", "--json"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8()).object();
            QCOMPARE(o.value("port").toString(), QStringLiteral("COM%1").arg(i + 1));
            QCOMPARE(o.value("status").toInt(), 0);
            QCOMPARE(o.value("items").toArray().size(), 11);
            QCOMPARE(o.value("corrections").toArray().size(), 6);
        }
        r = cli({"read", "--com", "6,1-4"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.startsWith(QStringLiteral("COM6 error: no usable reply to function 1")),
                 qPrintable(r.out));
        for (int com = 1; com <= 4; ++com)
            QVERIFY(r.out.contains(QStringLiteral("\nCOM%1 ok: read 17 values\n").arg(com)));
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QStringLiteral("COM")), qPrintable(line));
    }

    // The corrections go out only for the holder of the window's correction password.
    void correctionsNeedThePassword() {
        QDir().mkpath(QFileInfo(QStringLiteral(QMX_CLI_PASSWORD_SETTINGS)).path());
        const auto record = makePasswordRecord(QStringLiteral("s3cret"));
        QVERIFY(record);
        QFile settings(QStringLiteral(QMX_CLI_PASSWORD_SETTINGS));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[login]\npassword=\"" + record->toString().toLatin1() + "\"\n");
        settings.close();
        const QString file = write("corr.Qcf", configFile({{1, 231}, {6, 229}}));
        const QStringList args{"write", "--com", "3", file, "--corrections"};

        const int before = framesReceived(3);
        Run r = cli(args, "wrong\n", QStringLiteral(QMX_CLI_TEST_PASSWORD));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("Wrong password")), qPrintable(r.err));
        QCOMPARE(framesReceived(3), before);

        r = cli(args, "s3cret\n", QStringLiteral(QMX_CLI_TEST_PASSWORD));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("COM3 ok: wrote 17 items, verified")),
                 qPrintable(r.out));
        QCOMPARE(state(3).value("item11"), 231);
        QCOMPARE(state(3).value("item16"), 229);
    }

    // CSV rows are appended under one header.
    void monitorAppendsCsv() {
        const QString csv = path("log.csv");
        for (int run = 0; run < 2; ++run) {
            const Run r = cli({"monitor", "--com", "1,2", "--count", "2", "--csv", csv});
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.out.count(u'\n'), 4);
        }
        const QList<QByteArray> rows = fileBytes(csv).split('\n');
        QCOMPARE(rows.size(), 1 + 8 + 1); // the header, eight rows, the last line end
        QVERIFY(rows[0].startsWith("time,port,ua1"));
        for (int i = 1; i <= 8; ++i)
            QVERIFY2(rows[i].contains(",COM1,") || rows[i].contains(",COM2,"), rows[i].constData());
    }

    // A file of other columns (an older log, someone's table) is refused untouched.
    void monitorRefusesACsvOfOtherColumns() {
        const QByteArray old = "time,port,ua1,lamps,version\n2026-01-01T00:00:00.000,COM1,220,"
                               "Shape5,1.2\n";
        const QString csv = write("old.csv", old);
        const int before = framesReceived(1);
        const Run r = cli({"monitor", "--com", "1", "--count", "1", "--csv", csv});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("is not a CSV log of this tool")),
                 qPrintable(r.err));
        QCOMPARE(fileBytes(csv), old);
        QCOMPARE(framesReceived(1), before);
    }

    // --csv takes only its own log, as the window's log does: anything else is refused before
    // the first frame and left as it was, a pipe without waiting on it; a log whose last row was
    // cut off gets the new rows on lines of their own.
    void monitorCsvTakesOnlyItsOwnLog_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const QString cannot = QStringLiteral("Cannot open the CSV file \"%1\": ");
        QTest::addRow("configuration file") << "file" << QByteArray(FactoryFile) + "\r\n"
                                            << QStringLiteral("is not a CSV log of this tool");
        QTest::addRow("other CSV") << "file" << QByteArray("name,value\nx,1\n")
                                   << QStringLiteral("is not a CSV log of this tool");
        QTest::addRow("pipe") << "pipe" << QByteArray()
                              << cannot + QStringLiteral("it is a named pipe");
        QTest::addRow("folder") << "folder" << QByteArray()
                                << cannot + QStringLiteral("it is a folder");
        QTest::addRow("device") << "device" << QByteArray()
                                << cannot + QStringLiteral("it is a device");
        QTest::addRow("cut last row")
            << "file" << (csvHeader().toUtf8() + "\n2026-01-01T00:00:00.000+08:00,COM1,2")
            << QString();
    }
    void monitorCsvTakesOnlyItsOwnLog() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QString csv = dir.filePath(QStringLiteral("log.csv"));
        if (kind == u"file")
            csv = write(QStringLiteral("csv-%1.csv").arg(QTest::currentDataTag()), content);
        else if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(csv).constData(), 0600), 0);
        else if (kind == u"folder")
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log.csv")));
        else if (kind == u"device")
            csv = QStringLiteral("/dev/null");
        const int before = framesReceived(1);
        const Run r = cli({"monitor", "--com", "1", "--count", "1", "--csv", csv});
        if (!refusal.isEmpty()) {
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.contains(refusal.contains(u'%') ? refusal.arg(csv) : refusal),
                     qPrintable(r.err));
            QCOMPARE(framesReceived(1), before);
            if (kind == u"file")
                QCOMPARE(fileBytes(csv), content);
            return;
        }
        QCOMPARE(r.exitCode, 0);
        const QByteArray after = fileBytes(csv);
        QVERIFY(after.startsWith(content + '\n'));
        const QList<QByteArray> rows = after.mid(content.size() + 1).split('\n');
        QCOMPARE(rows.size(), 2); // one row and the last line end
        QVERIFY2(rows[0].contains(",COM1,") && rows[0].count(',') == csvHeader().count(u','),
                 rows[0].constData());
    }

    // A controller that answers everything but the status poll: every tick is partial, the
    // status 3, and the summary counts them. Every JSON row has the CSV's keys, null where no
    // reading came, and its time with the offset from UTC.
    void monitorCountsPartialTicks() {
        const Run r = cli({"monitor", "--com", "8", "--count", "2", "--json"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(QStringLiteral("COM8: 2 ticks, 0 of them without any reply, 2 "
                                               "partial")),
                 qPrintable(r.err));
        const QStringList lines = r.out.trimmed().split(u'\n');
        QCOMPARE(lines.size(), 2);
        const QStringList header = csvHeader().split(u',');
        const QRegularExpression isoWithOffset(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
        for (const QString &line : lines) {
            const QJsonObject row = QJsonDocument::fromJson(line.toUtf8()).object();
            QStringList keys = row.keys();
            QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
                     QSet<QString>(header.begin(), header.end()));
            QVERIFY(row.value(QStringLiteral("main_source")).isNull());
            QVERIFY(row.value(QStringLiteral("version")).isNull());
            QVERIFY(row.value(QStringLiteral("ua1")).isDouble());
            const QString time = row.value(QStringLiteral("time")).toString();
            QVERIFY2(isoWithOffset.match(time).hasMatch(), qPrintable(time));
        }
    }

    // Rows for scripts name the status by its fields, with the CSV header's keys in JSON too.
    void monitorRowsNameTheStatus() {
        const Run json = cli({"monitor", "--com", "2", "--count", "1", "--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonObject row = QJsonDocument::fromJson(json.out.toUtf8()).object();
        const Run csv = cli({"monitor", "--com", "2", "--count", "1", "--csv", "-"});
        QCOMPARE(csv.exitCode, 0);
        const QStringList lines = csv.out.trimmed().split(u'\n');
        QCOMPARE(lines.size(), 2);
        const QStringList header = lines[0].split(u',');
        QCOMPARE(header, csvHeader().split(u','));
        const QStringList keys = row.keys();
        QCOMPARE(QSet<QString>(header.begin(), header.end()),
                 QSet<QString>(keys.begin(), keys.end()));
        const QStringList values = lines[1].split(u',');
        const std::pair<const char *, QStringList> fields[] = {
            {"main_source", {"source_1", "source_2", "none"}},
            {"mode", {"automatic", "manual"}},
            {"source1_state", {"under_voltage", "normal", "over_voltage", "phase_loss", "unknown"}},
            {"source2_state", {"under_voltage", "normal", "over_voltage", "phase_loss", "unknown"}},
            {"switch1", {"closed", "open"}},
            {"switch2", {"closed", "open"}},
            {"generator_start", {"on", "off"}}};
        for (const auto &[key, allowed] : fields) {
            const QString k = QString::fromLatin1(key);
            QVERIFY2(allowed.contains(row.value(k).toString()), key);
            QVERIFY2(allowed.contains(values.value(header.indexOf(k))), key);
        }
        QVERIFY(row.value(QStringLiteral("normal_delay1")).isDouble());
        QVERIFY(!json.out.contains(QStringLiteral("Shape")) && !csv.out.contains(u"Shape"));
    }

    // Stopped from outside (Ctrl+C, SIGTERM), a monitor ends at once with whole rows only.
    void monitorStopsOnASignal() {
        const QString csv = path("signal.csv");
        QProcess p;
        p.start(QStringLiteral(QMX_CLI), {"monitor", "--com", "1", "--csv", csv, "--lang", "en"});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(fileBytes(csv).count('\n') >= 3, 10000); // the header, two rows
        QElapsedTimer t;
        t.start();
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QByteArray text = fileBytes(csv);
        QVERIFY(text.endsWith('\n'));
        for (const QByteArray &row : text.trimmed().split('\n'))
            QCOMPARE(row.count(','), csvHeader().count(u',')); // 27 columns
        QVERIFY(p.readAllStandardError().contains("COM1: "));
    }

    // The window's report without a window: on a bench reached over ssh there is no display and
    // no platform chosen. One PDF per port; a silent controller gets none and makes the status 3.
    void reportWithoutADisplay() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext is missing: scripts/setup.sh installs poppler-utils");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
        const QString pdf = path("unit-{com}.pdf");
        // One serial per unit: from a units file, as a bench of several units gives them.
        const QString units = write("report-units.csv", "com,serial,site,engineer\n"
                                                        "COM4,QMX-0042,,\nCOM6,QMX-0043,,\n");
        const Run r = cli({"report", "--com", "4,6", "-o", pdf, "--site", "Substation 3", "--units",
                           units, "--engineer", "Li Wei"},
                          {}, QStringLiteral(QMX_CLI), env);
        QCOMPARE(r.exitCode, 3);
        const QString com4 = path("unit-COM4.pdf");
        QVERIFY2(r.out.startsWith(
                     QStringLiteral("COM4 ok: commissioning report saved to %1\n").arg(com4)),
                 qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("COM6 error: no usable reply to function 1")),
                 qPrintable(r.out));
        QVERIFY(!QFileInfo::exists(path("unit-COM6.pdf")));

        const QStringList lines = pdfLines(com4);
        for (const char *line : {"Serial port: COM4", "Site: Substation 3", "Unit serial: QMX-0042",
                                 "Engineer: Li Wei"})
            QVERIFY2(lines.contains(QLatin1String(line)), qPrintable(lines.join(u'\n')));
        // The values are the controller's own.
        const QMap<QString, int> s = state(4);
        const auto holds = [&lines](const QString &start) {
            return std::any_of(lines.begin(), lines.end(),
                               [&start](const QString &l) { return l.startsWith(start); });
        };
        QVERIFY2(holds(QStringLiteral("9 over voltage %1 V").arg(s.value("item9"))),
                 qPrintable(lines.join(u'\n')));
        QVERIFY2(holds(QStringLiteral("16 2# C Correction %1 V").arg(s.value("item16"))),
                 qPrintable(lines.join(u'\n')));
    }

    // A dry run prints every frame the write would send and sends none, not even the backup's
    // reads: the port is never opened.
    void dryRunSendsNothing() {
        const int before = framesReceived(1);
        const QMap<QString, int> held = state(1);
        Run r =
            cli({"write", "--com", "1", "--dry-run", "--set", "1=3,10=250", "-"}, configFile({}));
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral(
                     "COM1 write item 1 Priority Select = 3: 01 02 00 01 00 03 CB 69\n")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("COM1 write item 10 under voltage = 250: ")),
                 qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("COM1 write item 3 Gens start state = the "
                                               "controller's own value")),
                 qPrintable(r.out));
        QVERIFY(r.out.indexOf(QStringLiteral("read function 1")) <
                r.out.indexOf(QStringLiteral("write item 1 ")));
        // A write that could not be sent says why, with 2.
        r = cli({"write", "--com", "1", "--dry-run", "--set", "10=400", "-"}, configFile({}));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("400")), qPrintable(r.err));
        QCOMPARE(framesReceived(1), before);
        QCOMPARE(state(1), held);
    }

    // A device named by its path, as a bench names an adapter that may be renumbered on replug:
    // the output and the JSON name the device.
    void portByDevicePath() {
        const QString device = deviceOf(2);
        QVERIFY2(device.startsWith(QStringLiteral("/dev/pts/")), qPrintable(device));
        Run r = cli({"read", "--port", device, "--json", "--items", "9,10"});
        QCOMPARE(r.exitCode, 0);
        const QList<QJsonObject> lines = jsonLines(r.out);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("port").toString(), device);
        const QJsonArray items = lines[0].value("items").toArray();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].toObject().value("item").toInt(), 9);
        QCOMPARE(items[0].toObject().value("value").toInt(), state(2).value("item9"));
        QCOMPARE(items[1].toObject().value("item").toInt(), 10);
        r = cli({"read", "--port", device, "--items", "10"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(device + QStringLiteral(" ok: read 1 value\n")),
                 qPrintable(r.out));
        r = cli({"read", "--port", path("no-such-tty")});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(path("no-such-tty")), qPrintable(r.err));
    }

    // "-" is standard input for the file of a write or a diff and standard output for -o.
    void standardInputAndOutput() {
        const QByteArray wanted = configFile({{7, 15}, {10, 240}});
        Run r = cli({"write", "--com", "3", "--no-backup", "-"}, wanted);
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        r = cli({"diff", "--com", "3", "-"}, wanted);
        QCOMPARE(r.exitCode, 0);
        r = cli({"read", "--com", "3", "-o", "-"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(cli({"read", "--com", "3", "-o", path("stdout.Qcf")}).exitCode == 0);
        QCOMPARE(r.out.toLatin1(), fileBytes(path("stdout.Qcf")));
        // Fields 7 to 15 are the parameters written (1 to 6, the corrections, were not).
        QCOMPARE(r.out.mid(40, 45), QString::fromLatin1(wanted.mid(40, 45)));
        QVERIFY2(r.err.startsWith(QStringLiteral("COM3 ok: read 17 values")), qPrintable(r.err));
        // Another kind of file on standard input, refused in the call's language.
        const int before = framesReceived(3);
        r = cli({"diff", "--com", "3", "-"}, "not a configuration\n");
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("Wrong file")) && !r.err.contains(u"载入"),
                 qPrintable(r.err));
        QCOMPARE(framesReceived(3), before);
    }

    // Each unit's report carries its own header, from {com} or from a units file; a units file
    // with a bad line sends nothing.
    void perUnitReportHeaders() {
        const QString units = write("units.csv", "com,serial,site,engineer\r\n"
                                                 "COM1,QMX-1001,\"Line 2, bay 1\",Li Wei\r\n"
                                                 "2,QMX-1002,,Wang Fang\r\n");
        Run r = cli({"report", "--com", "1,2", "-o", path("r-{com}.pdf"), "--units", units,
                     "--site", "Line 2"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        const auto has = [](const QStringList &lines, const char *line) {
            return lines.contains(QLatin1String(line));
        };
        QStringList one = pdfLines(path("r-COM1.pdf")), two = pdfLines(path("r-COM2.pdf"));
        QVERIFY2(has(one, "Unit serial: QMX-1001") && has(one, "Site: Line 2, bay 1") &&
                     has(one, "Engineer: Li Wei"),
                 qPrintable(one.join(u'\n')));
        QVERIFY2(has(two, "Unit serial: QMX-1002") && has(two, "Site: Line 2") &&
                     has(two, "Engineer: Wang Fang"),
                 qPrintable(two.join(u'\n')));

        r = cli({"report", "--com", "1", "-o", path("s-{com}.pdf"), "--serial", "QMX-{com}"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(pdfLines(path("s-COM1.pdf")).contains(QStringLiteral("Unit serial: QMX-COM1")));

        const int before = framesReceived(1);
        const QString bad = write("bad-units.csv", "com,serial,site,engineer\nCOM1,QMX-1,A\n");
        r = cli({"report", "--com", "1", "-o", path("t-{com}.pdf"), "--units", bad});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("line 2")), qPrintable(r.err));
        QCOMPARE(framesReceived(1), before);
    }

    // The exit statuses, each with what went to the wire: 2 sends nothing.
    void exitStatuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("com");         // whose frames are counted
        QTest::addColumn<bool>("framesSent"); // whether any went out
        QTest::addRow("0 all good") << QStringList{"read", "--com", "4"} << 0 << 4 << true;
        QTest::addRow("1 read-back differs")
            << QStringList{"write", "--com", "5", "--no-backup", "FILE"} << 1 << 5 << true;
        QTest::addRow("2 unwritable -o")
            << QStringList{"read", "--com", "4", "-o", "/nonexistent/dir/u.Qcf"} << 2 << 4 << false;
        QTest::addRow("2 reply wait too short")
            << QStringList{"read", "--com", "4", "--reply-wait", "100"} << 2 << 4 << false;
        QTest::addRow("2 bad units file")
            << QStringList{"report", "--com", "4", "-o", "x.pdf", "--units", "/nonexistent.csv"}
            << 2 << 4 << false;
        QTest::addRow("2 a device that cannot be one")
            << QStringList{"read", "--com", "4", "--port", "rfc2217://10.0.0.7"} << 2 << 4 << false;
        QTest::addRow("2 one value given twice")
            << QStringList{"write", "--com", "4", "FILE", "--retries", "1", "--retries", "2"} << 2
            << 4 << false;
        QTest::addRow("2 an item twice in one --set")
            << QStringList{"write", "--com", "4", "FILE", "--set", "10=250,10=260"} << 2 << 4
            << false;
        QTest::addRow("2 an item twice across --set")
            << QStringList{"write", "--com",  "4",     "FILE",
                           "--set", "10=250", "--set", "under_voltage=260"}
            << 2 << 4 << false;
        QTest::addRow("3 no reply") << QStringList{"read", "--com", "6"} << 3 << 6 << true;
        QTest::addRow("3 highest of several")
            << QStringList{"read", "--com", "4,6"} << 3 << 4 << true;
    }
    void exitStatuses() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(int, com);
        QFETCH(bool, framesSent);
        args.replaceInStrings(QStringLiteral("FILE"), write("factory.Qcf", configFile({})));
        const int before = framesReceived(com);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(framesReceived(com) > before, framesSent);
    }

    // A list option given again adds to its list: every --set is sent, every --com and --port
    // is read.
    void repeatedOptionsAdd() {
        const QString file = write(QStringLiteral("repeat.Qcf"), configFile({}));
        Run r = cli({"write", "--com", "3", file, "--set", "10=180", "--set", "9=260"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(state(3).value(QStringLiteral("item10")), 180);
        QCOMPARE(state(3).value(QStringLiteral("item9")), 260);

        r = cli({"read", "--com", "3", "--com", "1", "--port", deviceOf(2), "--port", deviceOf(4),
                 "--json"});
        QCOMPARE(r.exitCode, 0);
        QStringList ports;
        for (const QJsonObject &o : jsonLines(r.out))
            ports << o.value("port").toString();
        QCOMPARE(ports, (QStringList{"COM3", "COM1", deviceOf(2), deviceOf(4)}));
    }

    // With several ports a failure is said on standard error too, and a summary lists each
    // port's status; --quiet leaves only the failures; with --json every line is JSON.
    void failuresAndSummary() {
        Run r = cli({"read", "--com", "1,6"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.startsWith(QStringLiteral("COM6 error: no usable reply")),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("COM1 summary: status 0 (ok)\n")) &&
                     r.err.contains(QStringLiteral("COM6 summary: status 3 (no_reply)\n")),
                 qPrintable(r.err));

        r = cli({"read", "--com", "1,6", "--quiet"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.startsWith(QStringLiteral("COM6 error: ")) && !r.out.contains(u"COM1"),
                 qPrintable(r.out));
        r = cli({"read", "--com", "1,2", "--quiet"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out + r.err, QString());

        r = cli({"read", "--com", "1,6", "--json"});
        const QList<QJsonObject> err = jsonLines(r.err);
        QVERIFY2(!err.isEmpty(), qPrintable(r.err));
        const QJsonArray summary = err.last().value("summary").toArray();
        QCOMPARE(summary.size(), 2);
        QCOMPARE(summary[1].toObject().value("status").toInt(), 3);
        QCOMPARE(err.last().value("status").toInt(), 3);
        QCOMPARE(jsonLines(r.out).size(), 2);

        r = cli({"monitor", "--com", "2", "--count", "1", "--json"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(jsonLines(r.out).size(), 1);
        const QList<QJsonObject> end = jsonLines(r.err);
        QCOMPARE(end.size(), 1);
        QCOMPARE(end[0].value("operation").toString(), QStringLiteral("monitor"));
    }

    // --reply-wait lengthens the waits for a slow link; the default stays the controller's.
    void replyWaitLengthensTheWait() {
        const Run r = cli({"read", "--com", "6", "--reply-wait", "1500"});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.ms >= 1500 - 20, qPrintable(QString::number(r.ms)));
    }

    // ports lists every COM the port map file maps, up to COM255, after COM1 to COM17.
    void portsListsEveryMappedPort() {
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("qmx920"))));
        QFile map(config.filePath(QStringLiteral("qmx920/ports.ini")));
        QVERIFY(map.open(QIODevice::WriteOnly));
        map.write(QStringLiteral("COM200=%1\nCOM255=%2\n").arg(deviceOf(1), deviceOf(2)).toUtf8());
        map.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        Run r = cli({"ports"}, {}, QStringLiteral(QMX_CLI), env);
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 19);
        QCOMPARE(lines[17], QStringLiteral("COM200 %1: present, opens").arg(deviceOf(1)));
        QCOMPARE(lines[18], QStringLiteral("COM255 %1: present, opens").arg(deviceOf(2)));
        r = cli({"ports", "--json"}, {}, QStringLiteral(QMX_CLI), env);
        const QList<QJsonObject> json = jsonLines(r.out);
        QCOMPARE(json.size(), 19);
        QCOMPARE(json.last().value("port").toString(), QStringLiteral("COM255"));
        QVERIFY(json.last().value("opens").toBool());
    }

    // With --json every line on both streams is JSON, a refused call's included, with the
    // reason for scripts; nothing is sent.
    void refusalsAreJson_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::addRow("unknown option") << QStringList{"read", "--com", "1", "--fast"} << "usage";
        QTest::addRow("one value twice")
            << QStringList{"read", "--com", "1", "-o", "a.Qcf", "-o", "b.Qcf"} << "usage";
        QTest::addRow("file that does not load")
            << QStringList{"write", "--com", "1", "/nonexistent/f.Qcf"} << "file_refused";
        QTest::addRow("units file that does not load")
            << QStringList{"report", "--com", "1", "-o", "x.pdf", "--units", "/nonexistent.csv"}
            << "units_refused";
        QTest::addRow("output that cannot be written")
            << QStringList{"read", "--com", "1", "-o", "/nonexistent/dir/u.Qcf"}
            << "output_refused";
    }
    void refusalsAreJson() {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        const int before = framesReceived(1);
        const Run r = cli(args << "--json");
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        const QList<QJsonObject> err = jsonLines(r.err);
        QCOMPARE(err.size(), r.err.count(u'\n'));
        QVERIFY2(err.size() == 1, qPrintable(r.err));
        QCOMPARE(err[0].value("event").toString(), QStringLiteral("refused"));
        QCOMPARE(err[0].value("reason").toString(), reason);
        QCOMPARE(err[0].value("status").toInt(), 2);
        QVERIFY(!err[0].value("message").toString().isEmpty());
        QCOMPARE(framesReceived(1), before);
    }

    // Control characters of arguments and of files reach the terminal escaped, never as they
    // are: a name or a field cannot clear the screen or forge a line.
    void controlCharactersAreEscaped_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("fileText"); // for FILE, when the call reads one
        QTest::addColumn<QString>("shown");
        QTest::addRow("device") << QStringList{"read", "--port", "/dev/\x1b[2Jtty"} << QByteArray()
                                << "/dev/\\x1b[2Jtty";
        QTest::addRow("file name")
            << QStringList{"diff", "--com", "1", "/nonexistent/a\nCOM1 ok\x07.Qcf"} << QByteArray()
            << "a\\nCOM1 ok\\x07.Qcf";
        QByteArray field(FactoryFile);
        field.replace(45, 5, "\x1b[31m");
        QTest::addRow("file content")
            << QStringList{"write", "--com", "1", "FILE"} << (field + "\r\n") << "\\x1b[31m";
    }
    void controlCharactersAreEscaped() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, fileText);
        QFETCH(QString, shown);
        if (!fileText.isEmpty())
            args.replaceInStrings(QStringLiteral("FILE"),
                                  write(QStringLiteral("ctl.Qcf"), fileText));
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(shown), qPrintable(r.err));
        const QString said = r.out + r.err;
        QVERIFY(!said.contains(QChar(0x1b)) && !said.contains(QChar(0x07)));
        // Each refusal is one line, followed by the hint to --help where it has one.
        QVERIFY2(r.err.count(u'\n') <= 2, qPrintable(r.err));
    }

    void portsListsTheSimulators() {
        const Run r = cli({"ports"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 17);
        for (int com = 1; com <= 6; ++com) {
            QVERIFY2(lines[com - 1].startsWith(QStringLiteral("COM%1 /dev/pts/").arg(com)) &&
                         lines[com - 1].endsWith(QStringLiteral(": present, opens")),
                     qPrintable(lines[com - 1]));
        }
    }

    // Every write, every diff that reached the controller and every report leaves exactly one
    // record, under the unit's serial, with how it ended; the call's JSON names it.
    void everyOperationLeavesOneRecord_data() {
        QTest::addColumn<QStringList>("before"); // a call that sets the scene, recorded elsewhere
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("com");
        QTest::addRow("verified write")
            << QStringList{} << QStringList{"write", "--com", "1", "FILE"} << 0 << "write"
            << "verified" << 1;
        QTest::addRow("read-back differs")
            << QStringList{} << QStringList{"write", "--com", "5", "FILE"} << 1 << "write"
            << "differs" << 5;
        QTest::addRow("early end: an item not confirmed")
            << QStringList{} << QStringList{"write", "--com", "9", "FILE"} << 3 << "write"
            << "ended_early" << 9;
        QTest::addRow("comparison, same")
            << QStringList{"write", "--com", "2", "FILE"}
            << QStringList{"diff", "--com", "2", "FILE"} << 0 << "comparison"
            << "same" << 2;
        QTest::addRow("comparison, differs")
            << QStringList{"write", "--com", "5", "FILE"}
            << QStringList{"diff", "--com", "5", "FILE"} << 1 << "comparison"
            << "differs" << 5;
        QTest::addRow("comparison, no answer")
            << QStringList{} << QStringList{"diff", "--com", "6", "FILE"} << 3 << "comparison"
            << "no_answer" << 6;
        QTest::addRow("report") << QStringList{} << QStringList{"report", "--com", "3", "-o", "PDF"}
                                << 0 << "report"
                                << "saved" << 3;
    }
    void everyOperationLeavesOneRecord() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, kind);
        QFETCH(QString, result);
        QFETCH(int, com);
        const QString file = write(QStringLiteral("record.Qcf"), configFile({{11, 240}}));
        const QString pdf = path(QStringLiteral("record-report.pdf"));
        for (QStringList *call : {&before, &args}) {
            call->replaceInStrings(QStringLiteral("FILE"), file);
            call->replaceInStrings(QStringLiteral("PDF"), pdf);
        }
        if (!before.isEmpty()) { // a write that reached the controller: verified or differs
            const int set = cli(before).exitCode;
            QVERIFY2(set == 0 || set == 1, qPrintable(before.join(u' ')));
        }
        const QString serial = freshSerial(QStringLiteral("one"));
        const Run r = cli(args << "--serial" << serial << "--json");
        QCOMPARE(r.exitCode, exitCode);
        const QList<QJsonObject> said = jsonLines(r.out);
        QVERIFY2(said.size() == 1, qPrintable(r.out + r.err));

        const QList<QJsonObject> records = recordsOf(serial);
        QCOMPARE(records.size(), 1);
        const QJsonObject &rec = records[0];
        QCOMPARE(rec.value("id").toString(), said[0].value("record").toString());
        QCOMPARE(rec.value("kind").toString(), kind);
        QCOMPARE(rec.value("result").toString(), result);
        QCOMPARE(rec.value("serial").toString(), serial);
        QCOMPARE(rec.value("port").toString(), QStringLiteral("COM%1").arg(com));
        QCOMPARE(rec.value("port_location").toString(), deviceOf(com));
        QCOMPARE(rec.value("program").toString(), QStringLiteral("qmx920-cli"));
        if (kind == u"report") {
            QCOMPARE(rec.value("file_name").toString(), pdf);
            QCOMPARE(rec.value("file_sha256").toString(), sha256Of(pdf));
        } else {
            QCOMPARE(rec.value("file_name").toString(), file);
            QCOMPARE(rec.value("file_sha256").toString(), sha256Of(file));
        }
        if (result == u"differs")
            QCOMPARE(rec.value("differing").toArray(), QJsonArray{"over_voltage"});
        if (kind == u"write") {
            // Each item's fate: all written but on COM9, whose first item went out unconfirmed.
            const QJsonArray items = rec.value("items").toArray();
            QCOMPARE(items.size(), 11);
            const QString first = result == u"ended_early" ? "sent_unconfirmed" : "written";
            QCOMPARE(items[0].toObject().value("fate").toString(), first);
            QCOMPARE(items[10].toObject().value("fate").toString(),
                     result == u"ended_early" ? QStringLiteral("not_sent")
                                              : QStringLiteral("written"));
            QVERIFY(QFileInfo::exists(rec.value("backup_path").toString()));
            // What the write set out to send, the items it never sent included.
            QCOMPARE(rec.value("sent").toObject().value("under_voltage").toInt(), 240);
        }
    }

    // A dry run sends nothing, and so records nothing.
    void dryRunRecordsNothing() {
        const QString serial = freshSerial(QStringLiteral("dry"));
        const Run r =
            cli({"write", "--com", "1", "--dry-run", "--serial", serial, "-"}, configFile({}));
        QCOMPARE(r.exitCode, 0);
        const Run h = cli({"history", "--serial", serial});
        QCOMPARE(h.exitCode, 0);
        QCOMPARE(h.out, QString());
    }

    // history finds records by serial, port, result, kind and time, newest first, and shows one
    // in full with its values side by side.
    void historyFindsAndShowsRecords() {
        const QString serial = freshSerial(QStringLiteral("find"));
        const QString file = write(QStringLiteral("find.Qcf"), configFile({{11, 245}}));
        QCOMPARE(cli({"write", "--com", "1", file, "--serial", serial}).exitCode, 0);
        QCOMPARE(cli({"write", "--com", "5", file, "--serial", serial}).exitCode, 1);

        Run r = cli({"history", "--serial", serial});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Newest first: the write to COM5 came second.
        QVERIFY2(lines[0].contains(QStringLiteral("  write  differs  COM5  ") + serial),
                 qPrintable(r.out));
        QVERIFY2(lines[1].contains(QStringLiteral("  write  verified  COM1  ") + serial),
                 qPrintable(r.out));

        const auto found = [&serial](QStringList filter) {
            const Run got = cli(QStringList{"history", "--serial", serial, "--json"} << filter);
            return got.exitCode == 0 ? int(jsonLines(got.out).size()) : -1;
        };
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(found({"--result", "differs"}), 1);
        QCOMPARE(found({"--com", "1"}), 1);
        QCOMPARE(found({"--port", "COM5"}), 1);
        QCOMPARE(found({"--kind", "comparison"}), 0);
        QCOMPARE(found({"--limit", "1"}), 1);
        QCOMPARE(found({"--since", QDate::currentDate().addDays(1).toString(Qt::ISODate)}), 0);
        QCOMPARE(found({"--until", QDate::currentDate().addDays(-1).toString(Qt::ISODate)}), 0);
        QCOMPARE(found({"--since", today, "--until", today}), 2);

        // The records' one CSV layout, as the History window exports it: a row per record and
        // item.
        r = cli({"history", "--serial", serial, "--csv"});
        QCOMPARE(r.exitCode, 0);
        const QStringList rows = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(rows[0], QStringLiteral("id,time,kind,result,host,user,program,program_version,"
                                         "port,port_location,serial,backup_path,file_name,"
                                         "file_sha256,item,item_key,unit,before,sent,read_back,"
                                         "differs,fate"));
        const QStringList overVoltage = rows.filter(QStringLiteral(",9,over_voltage,V,"));
        QCOMPARE(overVoltage.size(), 2);
        QVERIFY2(overVoltage[0].contains(QStringLiteral(",write,differs,")) &&
                     overVoltage[0].contains(u',' + serial + u',') &&
                     overVoltage[0].endsWith(",1,written"),
                 qPrintable(overVoltage[0]));
        const QString id = lines[0].section(u' ', -1);
        r = cli({"history", "--id", id});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("Record: ") + id) &&
                     r.out.contains(QStringLiteral("Unit serial: ") + serial) &&
                     r.out.contains(QStringLiteral("Items that differ: over voltage")),
                 qPrintable(r.out));
        const QStringList full = r.out.split(u'\n');
        const auto row = [&full](const QString &start) {
            const auto it = std::find_if(full.begin(), full.end(), [&start](const QString &l) {
                return l.startsWith(start);
            });
            return it == full.end() ? QStringList{} : it->simplified().split(u' ');
        };
        QCOMPARE(row(QStringLiteral("Item ")).mid(1, 5),
                 (QStringList{"Before", "Sent", "Read", "back", "Fate"}));
        // Item 10 was sent as 245 V, read back as sent; item 9 read back ten lower.
        const QStringList under = row(QStringLiteral("10 under voltage"));
        QVERIFY2(under.size() == 10 &&
                     under.mid(5) == (QStringList{"245", "V", "245", "V", "written"}),
                 qPrintable(under.join(u' ')));
        const QStringList over = row(QStringLiteral("9 over voltage"));
        QVERIFY2(over.size() == 10 && over[5].toInt() == over[7].toInt() + 10,
                 qPrintable(over.join(u' ')));

        r = cli({"history", "--id", id, "--json"});
        QCOMPARE(jsonLines(r.out).value(0).value("id").toString(), id);
        r = cli({"history", "--id", QUuid::createUuid().toString(QUuid::WithoutBraces)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("no record")), qPrintable(r.err));
        r = cli({"history", "--since", "2026-02-30"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("2026-02-30")), qPrintable(r.err));
    }

    // A records file that is not a database: the write goes on and is verified, the problem is
    // said once, the file is left as it was, and history says it cannot read it.
    void damagedRecordsFileLeavesTheWriteAlone() {
        QTemporaryDir data;
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("qmx920"))));
        const QString records = data.filePath(QStringLiteral("qmx920/records.sqlite"));
        const QByteArray junk(8192, 'x');
        QFile f(records);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(junk) == junk.size());
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
        const QString file = write(QStringLiteral("damaged.Qcf"), configFile({{11, 235}}));

        Run r =
            cli({"write", "--port", deviceOf(4), file, "--json"}, {}, QStringLiteral(QMX_CLI), env);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(jsonLines(r.out).value(0).value("result").toString(), QStringLiteral("verified"));
        QCOMPARE(state(4).value(QStringLiteral("item10")), 235);
        const QList<QJsonObject> err = jsonLines(r.err);
        QVERIFY2(!err.isEmpty() && err[0].value("event").toString() == u"records_problem" &&
                     err[0].value("reason").toString() == u"damaged",
                 qPrintable(r.err));
        QCOMPARE(fileBytes(records), junk);

        r = cli({"write", "--port", deviceOf(4), file}, {}, QStringLiteral(QMX_CLI), env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Records: ")) && r.err.contains(records),
                 qPrintable(r.err));

        r = cli({"history"}, {}, QStringLiteral(QMX_CLI), env);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(QStringLiteral("cannot be read")), qPrintable(r.err));
    }

    // Shared database settings that hold a password are refused: the write goes on, the record
    // stays on this machine, and history will not read from settings it cannot trust.
    void passwordInTheSettingsKeepsRecordsHere() {
        QTemporaryDir config;
        QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("qmx920"))));
        QFile ini(config.filePath(QStringLiteral("qmx920/records.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("host=/tmp\ndatabase=records\nuser=bench\npassword=secret\n");
        ini.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        const QString serial = freshSerial(QStringLiteral("ini"));
        const QString file = write(QStringLiteral("ini.Qcf"), configFile({}));

        Run r = cli({"write", "--com", "2", file, "--serial", serial}, {}, QStringLiteral(QMX_CLI),
                    env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains(ini.fileName()) &&
                     r.err.contains(QStringLiteral("kept on this machine only")) &&
                     !r.err.contains(QStringLiteral("secret")),
                 qPrintable(r.err));
        QCOMPARE(recordsOf(serial).size(), 1);
        r = cli({"history", "--serial", serial}, {}, QStringLiteral(QMX_CLI), env);
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(ini.fileName()) && !r.err.contains(QStringLiteral("secret")),
                 qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestCliPty)
#include "test_cli_pty.moc"
