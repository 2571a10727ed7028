// The command line's operations on one controller, in process: the simulator's model behind an
// in-memory port, the link ending its reads at the reply as the command line's does.

#include "controller_model.h"
#include "history.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "port_operations.h"
#include "port_selection.h"
#include "qt_messages.h"
#include "result_json.h"
#include "result_text.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace qmx;
using namespace qmx::cli;

namespace {

// A write stopped at item 8, which went out without a confirming echo.
const QString StoppedAtItem8 = QStringLiteral(
    "COM1: written and confirmed: Priority Select, AC System, Gens start state, 1# abnormal "
    "delay, 2# abnormal delay; sent but not confirmed: generator stop delay; not sent: over "
    "voltage, under voltage, Switch delay, Over Close Delay, Miss Phase");

constexpr char FactoryFile[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000";

// Passes every frame to the model except the writes of one item, which go unanswered.
class DeafToItem : public PortPeer {
public:
    explicit DeafToItem(sim::MemoryPeer &inner) : m_inner(inner) {}
    int item = 0;
    void received(const QByteArray &bytes, MemoryPort &port) override {
        if (bytes.size() == 8 && bytes[1] == char(Func::Write) && bytes[3] == char(item))
            return;
        m_inner.received(bytes, port);
    }

private:
    sim::MemoryPeer &m_inner;
};

// What a port's result says, as the two printers make it from its verdict.
struct Said {
    Status status = Status::Ok;
    QStringList lines;
    QJsonObject json;
};
Said said(const PortReport &r) {
    return {verdictOf(r).status, reportLines(r, Language::English),
            reportJson(r, Language::English)};
}

struct Rig {
    sim::ControllerModel model;
    sim::MemoryPeer peer{model};
    DeafToItem deaf{peer};
    MemoryPort port;
    Link link{port};
    QTemporaryDir dir;
    Request request;

    Rig() {
        port.setPeer(&deaf);
        openingSequence(port, 1);
        link.setReadWait(ReadWait::UntilReply);
        request.language = Language::English;
        request.ports = {1};
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // A monitor of `count` ticks against a controller with these faults; its rows into `rows`.
    PortReport monitor(const sim::FaultSettings &faults, int count, QList<ReadingRow> *rows) {
        peer.faults().setSettings(faults);
        request.count = count;
        MonitorRun run(link, request, PortDevice::com(1),
                       [rows](const ReadingRow &row) { *rows << row; });
        return run.run();
    }
    // A configuration file from the factory text with field k (1 to 15) replaced.
    QString file(const QString &name, int k = 0, int value = 0) const {
        QByteArray text(FactoryFile);
        if (k > 0)
            text.replace(5 * k + 5, 5, QByteArray::number(value).rightJustified(5, '0'));
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(text + "\r\n");
        return path(name);
    }
    FileValues load(const QString &name) {
        request.file = name;
        QString error;
        const auto v = loadFileValues(request, &error);
        if (!v)
            qFatal("%s", qPrintable(error));
        return *v;
    }
    QList<QByteArray> writes() const {
        QList<QByteArray> out;
        for (const auto &s : port.sent())
            if (s.bytes.size() == 8 && s.bytes[1] == char(Func::Write))
                out << s.bytes;
        return out;
    }
};

} // namespace

class TestCliOperations : public QObject {
    Q_OBJECT
private slots:
    // The file a read saves is the one the window saves after reading the same controller.
    void readSavesTheWindowsFile() {
        Rig rig;
        rig.request.output = rig.path(QStringLiteral("golden-{com}.Qcf"));
        const Said r = said(readController(rig.link, rig.request, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Ok);
        QFile saved(rig.path(QStringLiteral("golden-COM1.Qcf")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray(FactoryFile) + "\r\n");
        QCOMPARE(r.json.value(QStringLiteral("items")).toArray().size(), 11);
        QCOMPARE(r.json.value(QStringLiteral("corrections")).toArray().size(), 6);
        QVERIFY(r.lines.first().startsWith(QStringLiteral("COM1 ok: read 17 values")));
        // The status reply asked at the end, under the monitor's keys.
        const QJsonObject status = r.json.value(QStringLiteral("controller_status")).toObject();
        for (const std::string_view key : statusFieldKeys())
            QVERIFY(status.contains(QLatin1String(key.data(), qsizetype(key.size()))));
        QCOMPARE(status.value(QStringLiteral("version")).toString(), QStringLiteral("1.2"));
    }

    // A value the page cannot take cannot go into a file either; it is still shown as read.
    void valueAFileCannotHold() {
        Rig rig;
        rig.model.setItem(6, 0); // the abnormal delay of source I runs from 1 to 30
        rig.request.output = rig.path(QStringLiteral("out.Qcf"));
        Said r = said(readController(rig.link, rig.request, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Differs);
        QVERIFY2(r.lines.first().contains(QStringLiteral("1# abnormal delay")),
                 qPrintable(r.lines.first()));
        QVERIFY(!QFile::exists(rig.request.output));

        rig.request.output.clear();
        r = said(readController(rig.link, rig.request, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Differs);
        QVERIFY(r.lines.contains(
            QStringLiteral("COM1 item 6 1# abnormal delay: holds 0, outside 1–30")));
    }

    // A blank unit (every field 0xFF) answers whole replies: they are shown as held, compared,
    // and programmed once items 1 and 3 are given, which nothing else could supply.
    void blankUnitIsReadDiffedAndProgrammed() {
        Rig rig;
        for (int item = 1; item <= 19; ++item)
            rig.model.setItem(item, 0xFFFF);
        Said r = said(readController(rig.link, rig.request, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Differs);
        QCOMPARE(r.json.value(QStringLiteral("reason")).toString(), QStringLiteral("out_of_range"));
        QVERIFY(r.lines.contains(
            QStringLiteral("COM1 item 10 under voltage: holds 65535, outside 50–300")));
        QVERIFY(r.lines.filter(QStringLiteral("item 1 "))
                    .value(0)
                    .contains(QStringLiteral("holds 255, outside")));
        QList<int> outside;
        for (const QJsonValue &v : r.json.value(QStringLiteral("out_of_range")).toArray())
            outside << v.toObject().value(QStringLiteral("item")).toInt();
        QVERIFY(outside.contains(1) && outside.contains(3) && outside.contains(10) &&
                outside.contains(14));

        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        r = said(diffController(rig.link, rig.request, file, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Differs);
        QCOMPARE(r.json.value(QStringLiteral("differences")).toArray().size(), 9);

        r = said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Usage);
        QCOMPARE(r.json.value(QStringLiteral("result")).toString(),
                 QStringLiteral("values_needed"));
        // Each item with what it holds, and a new unit's values as the window offers them.
        QVERIFY2(r.lines.first().contains(QStringLiteral(
                     "no valid value for Priority Select: 255 (takes 1 to 3), Gens start state: "
                     "255 (takes 0 to 1). Give them with --set; a new unit's factory values are "
                     "--set 1=3,3=1 (Priority Select: 3 (1# main), Gens start state: 1 (close))")),
                 qPrintable(r.lines.first()));
        const QJsonArray needed = r.json.value(QStringLiteral("needed")).toArray();
        QCOMPARE(needed.size(), 2);
        QCOMPARE(needed.at(0).toObject().value(QStringLiteral("value")).toInt(), 255);
        QCOMPARE(needed.at(0).toObject().value(QStringLiteral("new_unit_value")).toInt(), 3);
        QCOMPARE(needed.at(1).toObject().value(QStringLiteral("new_unit_value")).toInt(), 1);
        QVERIFY(rig.writes().isEmpty());

        rig.request.setValues = {{PriorityItem, 3}, {GenContactItem, 1}};
        const FileValues withSet = rig.load(rig.request.file);
        r = said(
            writeController(rig.link, rig.request, withSet, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(rig.writes().size(), 11);
        QCOMPARE(rig.model.item(PriorityItem), 3);
        QCOMPARE(rig.model.item(GenContactItem), 1);
        rig.request.setValues.clear();
        r = said(diffController(rig.link, rig.request, file, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Ok);
    }

    // A correction the unit holds out of range does not stop a write that does not send it.
    void outOfRangeCorrectionDoesNotBlockTheWrite() {
        Rig rig;
        rig.model.setItem(14, 40000);
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(rig.writes().size(), 11);
    }

    // --set wins over the file; a value out of range is refused before anything goes out.
    void setValuesWinAndAreChecked() {
        Rig rig;
        const QString name = rig.file(QStringLiteral("f.Qcf"));
        rig.request.setValues = {{UnderVoltageItem, 180}};
        const FileValues file = rig.load(name);
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(rig.model.item(UnderVoltageItem), 180);

        rig.request.setValues = {{UnderVoltageItem, 40000}};
        QString error;
        QVERIFY(!loadFileValues(rig.request, &error));
        QVERIFY2(error.contains(QStringLiteral("40000")), qPrintable(error));
    }

    // Every way a reply can fail is named for scripts, not lumped as no reply.
    void eachFailureNamesItsReason_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason");
        QTest::addRow("silent") << 0 << "no_reply";
        QTest::addRow("wrong CRC") << 1 << "wrong_crc";
        QTest::addRow("one byte short") << 2 << "wrong_length";
    }
    void eachFailureNamesItsReason() {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        Rig rig;
        sim::FaultSettings f;
        f.silent = fault == 0;
        f.badCrc = fault == 1;
        f.wrongLength =
            fault == 2 ? sim::FaultSettings::Length::Short : sim::FaultSettings::Length::Right;
        rig.peer.faults().setSettings(f);
        const Said r = said(readController(rig.link, rig.request, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::NoReply);
        QCOMPARE(r.json.value(QStringLiteral("reason")).toString(), reason);
        QCOMPARE(r.json.value(QStringLiteral("function")).toInt(), 1);
    }

    // The factory file on a controller that holds priority 3 and contact 1: the eleven frames of
    // the window's write, in its order.
    void writeSendsTheWindowsFrames() {
        Rig rig;
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(r.lines.first(), QStringLiteral("COM1 ok: wrote 11 items, verified"));
        QStringList frames;
        for (const QByteArray &b : rig.writes())
            frames << QString::fromLatin1(b.toHex(' ').toUpper());
        QCOMPARE(frames, (QStringList{"01 02 00 01 00 03 CB 69", "01 02 00 02 00 01 0A 18",
                                      "01 02 00 03 00 01 CA 49", "01 02 00 06 00 05 08 58",
                                      "01 02 00 07 00 05 C8 09", "01 02 00 08 00 3C D9 F9",
                                      "01 02 00 09 01 08 5E A8", "01 02 00 0A 00 AC 75 58",
                                      "01 02 00 11 00 01 CF E9", "01 02 00 12 00 00 0F D8",
                                      "01 02 00 13 00 00 CF 89"}));
    }

    // Priority and generator contact are not in a file: what the controller holds goes back,
    // never a default, with or without a backup.
    void controllersOwnPriorityAndContact_data() {
        QTest::addColumn<bool>("backup");
        QTest::addRow("with backup") << true;
        QTest::addRow("without backup") << false;
    }
    void controllersOwnPriorityAndContact() {
        QFETCH(bool, backup);
        Rig rig;
        rig.model.setItem(1, 2);
        rig.model.setItem(3, 0);
        rig.request.noBackup = !backup;
        BackupStore store(rig.path(QStringLiteral("backups")));
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf"), 10, 250));
        const Said r = said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"),
                                            backup ? &store : nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        const auto frames = rig.writes();
        QCOMPARE(frames.size(), 11);
        QCOMPARE(frames[0].mid(2, 4), QByteArray::fromHex("00010002"));
        QCOMPARE(frames[2].mid(2, 4), QByteArray::fromHex("00030000"));
        QCOMPARE(rig.model.item(9), quint16(250));
        QCOMPARE(store.list().size(), backup ? 1 : 0);
        if (backup) // what the controller held before
            QCOMPARE(store.load(store.list().first().path, nullptr)->values.items.at(9),
                     quint16(264));
    }

    // The write holds 500 ms after its last item's echo before it reads the controller back, as
    // the controller's design asks: judged by the link's own time stamps.
    void writeHoldsBeforeTheReadBack() {
        Rig rig;
        QList<WireEvent> events;
        connect(&rig.link, &Link::wire, &rig.link, [&events](const WireEvent &e) { events << e; });
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        const auto isWrite = [](const QByteArray &b) {
            return b.size() == 8 && b[1] == char(Func::Write);
        };
        qint64 lastEcho = -1, readBack = -1;
        for (const WireEvent &e : events) {
            if (!e.sent && isWrite(e.request))
                lastEcho = e.arrivedAtMs;
            else if (e.sent && !isWrite(e.bytes) && lastEcho >= 0 && readBack < 0)
                readBack = e.atMs;
        }
        QVERIFY(lastEcho >= 0 && readBack >= 0);
        QVERIFY2(readBack - lastEcho >= 500,
                 qPrintable(QStringLiteral("%1 ms").arg(readBack - lastEcho)));
    }

    // A write that does not end well says why, for people and for scripts alike: the result, the
    // reason and the exit status agree.
    void everyFailedWriteNamesItsReason_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("says"); // in the first line
        QTest::addRow("echo spoilt") << "wrong echo" << 3 << "not_confirmed"
                                     << "wrong_echo"
                                     << "(the echo was not the frame sent)";
        QTest::addRow("no echo") << "deaf" << 3 << "not_confirmed"
                                 << "no_reply"
                                 << "(no echo came)";
        QTest::addRow("read-back unanswered")
            << "read-back silent" << 3 << "not_verified"
            << "no_reply"
            << "wrote 11 items, but the read-back got no usable reply to function 1";
        QTest::addRow("backup read unanswered") << "silent" << 3 << "no_reply"
                                                << "no_reply"
                                                << "Nothing was written.";
        QTest::addRow("read-back differs") << "keeps less" << 1 << "differs"
                                           << "read_back_differs"
                                           << "for 1 item";
        QTest::addRow("blank unit") << "blank" << 2 << "values_needed"
                                    << "out_of_range"
                                    << "--set 1=3,3=1";
        QTest::addRow("port lost before the read-back")
            << "lost after the last item" << 3 << "port_failed"
            << "port_lost"
            << "wrote 11 items, each confirmed by the controller; the port failed before the "
               "read-back";
        QTest::addRow("interrupted before the read-back")
            << "interrupted after the last item" << 3 << "interrupted"
            << "interrupted"
            << "wrote 11 items, each confirmed by the controller; interrupted before the "
               "read-back";
    }
    void everyFailedWriteNamesItsReason() {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(QString, result);
        QFETCH(QString, reason);
        QFETCH(QString, says);
        Rig rig;
        sim::FaultSettings faults;
        if (fault == u"wrong echo") {
            faults.corruptEcho = true;
        } else if (fault == u"deaf") {
            rig.deaf.item = 8;
        } else if (fault == u"read-back silent") {
            // Nothing to read before the write: the silence falls on the read-back.
            rig.request.noBackup = true;
            rig.request.setValues = {{PriorityItem, 3}, {GenContactItem, 1}};
            faults.silent = true;
            faults.onlyFunctions = {int(Func::ReadOptions)};
        } else if (fault == u"silent") {
            faults.silent = true;
        } else if (fault == u"keeps less") {
            rig.model.setStoreOffset(9, -10);
        } else if (fault == u"blank") {
            for (int item = 1; item <= 19; ++item)
                rig.model.setItem(item, 0xFFFF);
        } else { // the last item confirmed, then during the hold before the read-back
            connect(&rig.link, &Link::wire, &rig.link, [&rig, fault](const WireEvent &e) {
                if (e.sent || e.request.size() != 8 || e.request[1] != char(Func::Write) ||
                    e.request[3] != char(MissPhaseItem))
                    return;
                QTimer::singleShot(100, &rig.link, [&rig, fault] {
                    if (fault.startsWith(u"lost"))
                        rig.port.vanish();
                    else
                        rig.link.shutdown();
                });
            });
        }
        rig.peer.faults().setSettings(faults);
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.json.value(QStringLiteral("status")).toInt(), status);
        QCOMPARE(r.json.value(QStringLiteral("result")).toString(), result);
        QCOMPARE(r.json.value(QStringLiteral("reason")).toString(), reason);
        QVERIFY2(r.lines.first().contains(says), qPrintable(r.lines.first()));
        QCOMPARE(r.json.value(QStringLiteral("message")).toString(), r.lines.first());
    }

    // A dry run lists the frames the write sends, reads included, in their order: the real write
    // with the same options sends exactly those (the values items 1 and 3 keep from the
    // controller are known only to the read before it).
    void dryRunListsWhatTheWriteSends_data() {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("corrections");
        QTest::addColumn<bool>("giveItems1And3");
        QTest::addRow("as it is") << true << true << false << false;
        QTest::addRow("--no-backup") << false << true << false << false;
        QTest::addRow("--no-backup, items 1 and 3 given") << false << true << false << true;
        QTest::addRow("--no-verify") << true << false << false << false;
        QTest::addRow("--corrections") << true << true << true << false;
        QTest::addRow("--no-backup --no-verify --corrections") << false << false << true << false;
    }
    void dryRunListsWhatTheWriteSends() {
        QFETCH(bool, backup);
        QFETCH(bool, verify);
        QFETCH(bool, corrections);
        QFETCH(bool, giveItems1And3);
        Rig rig;
        rig.request.noBackup = !backup;
        rig.request.noVerify = !verify;
        rig.request.corrections = corrections;
        if (giveItems1And3)
            rig.request.setValues = {{PriorityItem, 2}, {GenContactItem, 0}};
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        QStringList listed;
        const PortReport dry = dryRunWrite(rig.request, file, QStringLiteral("COM1"));
        for (const DryRunFrame &f : std::get<DryRunOutcome>(dry.outcome).frames)
            listed << (!f.frame.empty()
                           ? QString::fromLatin1(
                                 QByteArray(reinterpret_cast<const char *>(f.frame.data()),
                                            qsizetype(f.frame.size()))
                                     .toHex())
                           : QStringLiteral("item %1 as held").arg(f.item));
        BackupStore store(rig.path(QStringLiteral("backups")));
        const Said r = said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"),
                                            backup ? &store : nullptr, {}));
        QCOMPARE(r.status, Status::Ok);
        QStringList sent;
        for (const MemoryPort::Sent &s : rig.port.sent()) {
            const bool kept =
                s.bytes[1] == char(Func::Write) && !giveItems1And3 &&
                (s.bytes[3] == char(PriorityItem) || s.bytes[3] == char(GenContactItem));
            sent << (kept ? QStringLiteral("item %1 as held").arg(int(s.bytes[3]))
                          : QString::fromLatin1(s.bytes.toHex()));
        }
        QCOMPARE(listed, sent);
    }

    // A controller that keeps less than it confirmed: the write says so and names the item.
    void readBackDifferenceNamesTheItem() {
        Rig rig;
        rig.model.setStoreOffset(9, -10);
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::Differs);
        QVERIFY(r.lines.contains(
            QStringLiteral("COM1 item 9 over voltage: sent 264 V, the controller holds 254 V")));
        const QJsonArray d = r.json.value(QStringLiteral("differences")).toArray();
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].toObject().value(QStringLiteral("held")).toInt(), 254);
    }

    // Nobody answers Retry or Cancel: an item unconfirmed after its series stops the write there.
    void unconfirmedItemStopsTheWrite_data() {
        QTest::addColumn<int>("retries");
        QTest::addRow("no retries") << 0;
        QTest::addRow("one more series") << 1;
    }
    void unconfirmedItemStopsTheWrite() {
        QFETCH(int, retries);
        Rig rig;
        rig.deaf.item = 8;
        rig.request.retries = retries;
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::NoReply);
        const auto frames = rig.writes();
        QCOMPARE(frames.size(), 5 + 3 * (retries + 1)); // items 1, 2, 3, 6, 7, then 8 again
        QCOMPARE(quint8(frames.last()[3]), quint8(8));
        QVERIFY2(r.lines.first().contains(
                     QStringLiteral("item 8 generator stop delay was not confirmed in %1 tries")
                         .arg(3 * (retries + 1))),
                 qPrintable(r.lines.first()));
        // Item 8 went out without an echo: the controller may hold it. It is read back.
        QVERIFY2(r.lines.contains(StoppedAtItem8), qPrintable(r.lines.join(u'\n')));
        QCOMPARE(r.json.value(QStringLiteral("sent_not_confirmed")).toArray().size(), 1);
        QCOMPARE(r.json.value(QStringLiteral("not_sent")).toArray().size(), 5);
        QVERIFY(r.json.value(QStringLiteral("held_now")).isArray());
    }

    // Ctrl+C while an item is being retried: the write ends there and says what went out.
    void interruptedWriteSaysWhatWentOut() {
        Rig rig;
        rig.deaf.item = 8;
        rig.request.retries = MostRetries;
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        QTimer::singleShot(1000, &rig.link, [&rig] { rig.link.shutdown(); });
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::NoReply);
        QCOMPARE(r.json.value(QStringLiteral("result")).toString(), QStringLiteral("interrupted"));
        QCOMPARE(r.lines.first(), QStringLiteral("COM1 error: the write was interrupted."));
        QVERIFY2(r.lines.contains(StoppedAtItem8), qPrintable(r.lines.join(u'\n')));
        // The program is ending: nothing more goes out to read the controller back.
        QVERIFY(!r.json.contains(QStringLiteral("held_now")));
    }

    void silentControllerGetsNoWrite() {
        Rig rig;
        sim::FaultSettings silent;
        silent.silent = true;
        rig.peer.faults().setSettings(silent);
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), nullptr, {}));
        QCOMPARE(r.status, Status::NoReply);
        QVERIFY(rig.writes().isEmpty());
        QVERIFY(r.lines.first().contains(QStringLiteral("function 1")));
    }

    // A backup that cannot be kept is no backup: nothing is written.
    void backupThatCannotBeKept() {
        Rig rig;
        QFile blocker(rig.path(QStringLiteral("not-a-folder")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        BackupStore store(rig.path(QStringLiteral("not-a-folder/backups")));
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf")));
        const Said r =
            said(writeController(rig.link, rig.request, file, QStringLiteral("COM1"), &store, {}));
        QCOMPARE(r.status, Status::Unsaved);
        QVERIFY(rig.writes().isEmpty());
        QVERIFY2(r.lines.first().contains(QStringLiteral("backup could not be kept")),
                 qPrintable(r.lines.first()));
    }

    // The corrections take part only when asked for; then each difference is named.
    void diffItemByItem_data() {
        QTest::addColumn<bool>("corrections");
        QTest::addColumn<QStringList>("lines");
        QTest::addRow("parameters") << false
                                    << QStringList{"COM1 differs: 1 of 9 values differ from F",
                                                   "COM1 item 10 under voltage: file 172 V, "
                                                   "controller 180 V"};
        QTest::addRow("and corrections")
            << true
            << QStringList{"COM1 differs: 2 of 15 values differ from F",
                           "COM1 item 10 under voltage: file 172 V, controller 180 V",
                           "COM1 item 12 1# B Correction: file 230 V, controller 220 V"};
    }
    void diffItemByItem() {
        QFETCH(bool, corrections);
        QFETCH(QStringList, lines);
        Rig rig;
        rig.model.setItem(10, 180);
        rig.request.corrections = corrections;
        const FileValues file = rig.load(rig.file(QStringLiteral("f.Qcf"), 2, 230));
        Said r = said(diffController(rig.link, rig.request, file, QStringLiteral("COM1")));
        QCOMPARE(r.status, Status::Differs);
        r.lines.first().replace(rig.request.file, QStringLiteral("F"));
        QCOMPARE(r.lines, lines);
        QVERIFY(rig.writes().isEmpty());
    }

    // What a write would send is checked before any port: corrections as the window's boxes
    // take them, only when they are to be written.
    void fileValuesCheckedBeforeAnyPort() {
        Rig rig;
        rig.request.file = rig.file(QStringLiteral("c.Qcf"), 4, 1000);
        QString error;
        QVERIFY(loadFileValues(rig.request, &error));
        rig.request.corrections = true;
        QVERIFY(!loadFileValues(rig.request, &error));
        QVERIFY2(error.contains(QStringLiteral("2# A Correction holds \"1000\"")) &&
                     error.contains(QStringLiteral("Nothing was sent.")),
                 qPrintable(error));
        rig.request.file = rig.file(QStringLiteral("d.Qcf"), 9, 61);
        QVERIFY(!loadFileValues(rig.request, &error));
        QVERIFY2(error.contains(QStringLiteral("field 9 (generator stop delay)")),
                 qPrintable(error));
    }

    // A port lost while the monitor runs comes back by itself once its device returns, as the
    // window's does; each tick meanwhile names the loss, in its words and as its reason.
    void monitorReopensALostPortAndNamesTheTicksItMissed() {
        Rig rig;
        rig.request.count = 7;
        QList<ReadingRow> rows;
        MonitorRun run(rig.link, rig.request, PortDevice::com(1),
                       [&rig, &rows](const ReadingRow &row) {
                           rows << row;
                           if (rows.size() == 2)
                               rig.port.vanish();
                           if (rows.size() == 4)
                               rig.port.setAvailable({1});
                       });
        const Said r = said(run.run());
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rowReason(rows[1]), QString());
        for (int i : {2, 3}) {
            QCOMPARE(rowReason(rows[i]), QStringLiteral("port_lost"));
            QCOMPARE(rowJson(rows[i]).value(QStringLiteral("reason")).toString(),
                     QStringLiteral("port_lost"));
            QVERIFY2(monitorLine(rows[i], Language::English)
                         .endsWith(QStringLiteral("; port lost (port_lost), reopened when its "
                                                  "device or converter returns")),
                     qPrintable(monitorLine(rows[i], Language::English)));
        }
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.openCount(), 2);
        QCOMPARE(rowReason(rows.last()), QString());
        QVERIFY(rows.last().volts[0].has_value());
        const auto lost = std::count_if(rows.begin(), rows.end(),
                                        [](const ReadingRow &row) { return row.portLost; });
        QCOMPARE(r.json.value(QStringLiteral("port_lost_ticks")).toInt(), int(lost));
        QCOMPARE(r.json.value(QStringLiteral("result")).toString(), QStringLiteral("no_reply"));
    }

    // One row per tick; a tick without any reply is counted and makes the status 3.
    void monitorRowsAndSilence_data() {
        QTest::addColumn<bool>("silent");
        QTest::addRow("answering") << false;
        QTest::addRow("silent") << true;
    }
    void monitorRowsAndSilence() {
        QFETCH(bool, silent);
        Rig rig;
        sim::FaultSettings faults;
        faults.silent = silent;
        QList<ReadingRow> rows;
        const Said r = said(rig.monitor(faults, 2, &rows));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(r.status, silent ? Status::NoReply : Status::Ok);
        QCOMPARE(isEmptyRow(rows[0]), silent);
        QCOMPARE(r.json.value(QStringLiteral("silent_ticks")).toInt(), silent ? 2 : 0);
        if (!silent) {
            QCOMPARE(rows[0].corrections[0], std::optional<quint16>(220));
            QVERIFY(!rows[1].corrections[0]); // read once, as the window's cycle does
            const QString line = monitorLine(rows[0], Language::English);
            QVERIFY2(line.startsWith(QStringLiteral("COM1 ")) &&
                         line.contains(QStringLiteral("; delays 10/10/30 s")) &&
                         line.contains(QStringLiteral(
                             "; status 1# main, automatic, 1# normal, 2# normal, 1# closed, 2# "
                             "open, generator start off; version 1.2")),
                     qPrintable(line));
        }
    }

    // A tick that lacked a reading it asked for is a fault: counted as partial, the status 3.
    // Its row keeps every key, null where the reading did not come.
    void monitorCountsPartialTicks_data() {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("nullKey");
        QTest::addRow("status poll silent") << 12 << "silent"
                                            << "main_source";
        QTest::addRow("status reply damaged") << 12 << "bad-crc"
                                              << "generator_start";
        QTest::addRow("source II silent") << 11 << "silent"
                                          << "ua2";
        QTest::addRow("delays silent") << 4 << "silent"
                                       << "start_delay";
        // Asked again in every tick until they come.
        QTest::addRow("corrections silent") << 5 << "silent"
                                            << "corr_1a";
        QTest::addRow("a field of 32768 or more") << 10 << "overflow"
                                                  << "main_source";
    }
    void monitorCountsPartialTicks() {
        QFETCH(int, function);
        QFETCH(QString, fault);
        QFETCH(QString, nullKey);
        Rig rig;
        sim::FaultSettings faults;
        faults.silent = fault == u"silent";
        faults.badCrc = fault == u"bad-crc";
        faults.overflow = fault == u"overflow";
        faults.onlyFunctions = {function};
        QList<ReadingRow> rows;
        const Said r = said(rig.monitor(faults, 2, &rows));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(r.status, Status::NoReply);
        QCOMPARE(r.json.value(QStringLiteral("partial_ticks")).toInt(), 2);
        QCOMPARE(r.json.value(QStringLiteral("silent_ticks")).toInt(), 0);
        QCOMPARE(r.json.value(QStringLiteral("result")).toString(), QStringLiteral("partial"));
        QVERIFY2(r.lines.join(u'\n').contains(QStringLiteral("2 ticks, 0 of them without any "
                                                             "reply, 2 partial")),
                 qPrintable(r.lines.join(u'\n')));
        const QStringList header = csvHeader().split(u',');
        for (const ReadingRow &row : rows) {
            const QJsonObject o = rowJson(row);
            QCOMPARE(o.keys().size(), header.size());
            for (const QString &key : header)
                QVERIFY2(o.contains(key), qPrintable(key));
            QVERIFY2(o.value(nullKey).isNull(), qPrintable(nullKey));
            QVERIFY(!o.value(QStringLiteral("ua1")).isNull()); // the rest of the tick came
        }
    }

    // A tick with every reading is no fault, even though the corrections are read only once.
    void monitorWithEveryReadingHasNoPartialTicks() {
        Rig rig;
        QList<ReadingRow> rows;
        const Said r = said(rig.monitor({}, 3, &rows));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(r.status, Status::Ok);
        QCOMPARE(r.json.value(QStringLiteral("partial_ticks")).toInt(), 0);
        QCOMPARE(r.json.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    }

    // Qt's own warnings stay off the command line's streams; the program's logging, when it is
    // switched on, and fatal messages do not.
    void qtsOwnWarningsStayOffTheStreams() {
        static QStringList seen;
        seen.clear();
        const QtMessageHandler before = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &m) { seen << m; });
        keepQtWarningsOffTheStreams();
        qWarning("QIODevice::read (QSerialPort): device not open");
        const QLoggingCategory own("qmx920.test");
        qCWarning(own) << "a frame";
        qInstallMessageHandler(before);
        QCOMPARE(seen, QStringList{"a frame"});
    }

    // A serial is the operator's text: on a history line it never starts a line of its own, and
    // a record that has not reached the shared database says so at the line's end.
    void historyLinesKeepTheOperatorsTextOnOneLine() {
        UnitRecord r = newRecord(RecordKind::Write, {});
        r.result = RecordResult::Differs;
        r.port = QStringLiteral("COM5");
        r.serial = QStringLiteral("A\nB\x1b[2J");
        const QString line = historyLine(FoundRecord{r, false});
        QVERIFY2(!line.contains(u'\n') && !line.contains(u'\x1b') && line.endsWith(r.id),
                 qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("  write  differs  COM5  A?B?[2J  ")),
                 qPrintable(line));
        QVERIFY(historyLine(FoundRecord{r, true}).endsWith(r.id + QStringLiteral("  waiting")));
    }
};

QTEST_GUILESS_MAIN(TestCliOperations)
#include "test_cli_operations.moc"
