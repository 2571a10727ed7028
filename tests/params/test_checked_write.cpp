// The checked write on its own, against the simulated controller behind an in-memory port: how
// each write ends and what it reports, what the backup file holds, the hidden items taken from
// the controller, putting a backup back, and the folder of backups.

#include "checked_write.h"
#include "frame.h"
#include "memory_port.h"
#include "port_selection.h"
#include "refusal_text.h"
#include "scripted_model_peer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace qmx;

namespace {

using Values = std::map<std::uint8_t, quint16>;

// What the page would send: every parameter item off the controller's factory values.
const Values PageValues{{1, 2},   {2, 0},    {3, 0},  {6, 7},   {7, 8}, {8, 45},
                        {9, 300}, {10, 180}, {17, 2}, {18, 10}, {19, 1}};

CheckedWriteSteps stepsOf(const std::vector<std::uint8_t> &items, const Values &values,
                          std::vector<std::size_t> *taken = nullptr) {
    CheckedWriteSteps s;
    s.items = items;
    s.take = [items, values, taken](std::size_t i) {
        if (taken)
            taken->push_back(i);
        return TakenValue{values.at(items[i]), std::nullopt};
    };
    return s;
}

bool isRead(const QByteArray &f, Func fn) {
    return f.size() == 6 && quint8(f[1]) == quint8(fn);
}
bool isWrite(const QByteArray &f) {
    return f.size() == 8 && quint8(f[1]) == quint8(Func::Write);
}

struct Rig {
    MemoryPort port;
    sim::ControllerModel model;
    ScriptedModelPeer peer{model};
    Link link{port};
    QTemporaryDir dir;
    BackupStore store{dir.path() + QStringLiteral("/backups")};
    int writesSeen = 0;
    int backupQuestions = 0;
    int retryQuestions = 0;
    bool writeWithoutBackup = false;
    std::vector<std::size_t> confirmed;
    bool allWritten = false;

    Rig() {
        model.setDrift(false);
        port.setAvailable({1});
        port.setPeer(&peer);
        openingSequence(port, 1);
        port.clearSent();
    }

    CheckedWriteOptions options() {
        CheckedWriteOptions o;
        o.store = &store;
        o.port = QStringLiteral("COM1");
        o.version = 23;
        return o;
    }

    CheckedWriteResult run(const CheckedWriteSteps &steps, const CheckedWriteOptions &o) {
        CheckedWriteHooks h;
        h.writeWithoutBackup = [this] {
            ++backupQuestions;
            return writeWithoutBackup;
        };
        h.retryAfterFailures = [this] {
            ++retryQuestions;
            return false;
        };
        h.confirmed = [this](std::size_t i, quint16) { confirmed.push_back(i); };
        h.allWritten = [this] { allWritten = true; };
        return runCheckedWrite(link, steps, o, h);
    }
    CheckedWriteResult run() { return run(stepsOf(parameterItems(), PageValues), options()); }

    QList<QByteArray> frames() const {
        QList<QByteArray> out;
        for (const auto &s : port.sent())
            out << s.bytes;
        return out;
    }
    QList<int> functions() const {
        QList<int> out;
        for (const QByteArray &f : frames())
            out << (isWrite(f) ? 100 + quint8(f[3]) : quint8(f[1]));
        return out;
    }
    ControllerValues held(bool corrections) const {
        ControllerValues v;
        for (std::uint8_t item : parameterItems())
            v.items[item] = model.item(item);
        if (corrections)
            for (std::uint8_t item : correctionItems())
                v.items[item] = model.item(item);
        return v;
    }
};

ControllerValues writtenOf(const std::vector<std::uint8_t> &items) {
    ControllerValues out;
    for (std::uint8_t item : items)
        out.items[item] = PageValues.at(item);
    return out;
}

const std::vector<std::uint8_t> AllItems{1, 2, 3, 6, 7, 8, 9, 10, 17, 18, 19};

// A backup of `port` whose every parameter item holds its own number.
Backup numberedBackup(const QString &port) {
    Backup b;
    for (std::uint8_t item : parameterItems())
        b.values.items[item] = item;
    b.port = port;
    return b;
}

// This test run as a second process: saves `count` backups of `port` into `dir` as fast as it
// can, printing each one's path; exit 1 at the first that is refused.
constexpr char WriteBackupsMode[] = "--write-backups";
int writeBackups(const QString &dir, const QString &port, int count) {
    BackupStore store(dir);
    Backup b = numberedBackup(port);
    b.time = QDateTime::currentDateTime();
    QTextStream out(stdout);
    for (int i = 0; i < count; ++i) {
        BackupProblem why;
        const QString path = store.save(b, &why);
        if (path.isEmpty()) {
            QTextStream(stderr) << backupProblemText(why, Language::English) << Qt::endl;
            return 1;
        }
        out << path << Qt::endl;
    }
    return 0;
}

enum class Controller {
    Normal,
    StoresLess,        // keeps 300 as 295
    SilentReadBack,    // every read after the last write goes unanswered
    BackupReadFails,   // function 3 of the backup goes unanswered; the operator says no
    BackupReadFailsGo, // the same; the operator says write without a backup
    HiddenUnknown,     // the same, with the hidden items to come from the controller
    CancelAtItem9,     // item 9 is never echoed; Cancel at Retry/Cancel
    PortFailsAtItem6,  // the port goes away as item 6 goes out
    RefusedAtItem7,    // the value of item 7 cannot be sent when its turn comes
    NotVerifying,      // the read-back is not asked for
};

} // namespace

Q_DECLARE_METATYPE(Controller)
Q_DECLARE_METATYPE(WriteEnd)

class CheckedWriteTest : public QObject {
    Q_OBJECT
private slots:
    void howTheWriteEnds_data() {
        QTest::addColumn<Controller>("controller");
        QTest::addColumn<WriteEnd>("end");
        QTest::addColumn<std::vector<std::uint8_t>>("written");
        QTest::addColumn<std::vector<std::uint8_t>>("notWritten");
        QTest::addColumn<QList<int>>("wire"); // functions read; 100 + item for each write frame
        const QList<int> backupRead{1, 3, 5};
        QList<int> all;
        for (std::uint8_t item : AllItems)
            all << 100 + item;
        const std::vector<std::uint8_t> none;
        QTest::addRow("normal controller") << Controller::Normal << WriteEnd::Verified << AllItems
                                           << none << backupRead + all + QList<int>{1, 3};
        QTest::addRow("stores less than it echoes")
            << Controller::StoresLess << WriteEnd::Differs << AllItems << none
            << backupRead + all + QList<int>{1, 3};
        QTest::addRow("silent read-back") << Controller::SilentReadBack << WriteEnd::NotVerified
                                          << AllItems << none << backupRead + all + QList<int>{1};
        QTest::addRow("backup read fails, no") << Controller::BackupReadFails << WriteEnd::NoBackup
                                               << none << AllItems << QList<int>{1, 3};
        QTest::addRow("backup read fails, write without")
            << Controller::BackupReadFailsGo << WriteEnd::Verified << AllItems << none
            << QList<int>{1, 3} + all + QList<int>{1, 3};
        QTest::addRow("backup read fails, hidden items unknown")
            << Controller::HiddenUnknown << WriteEnd::NeedsValues << none << AllItems
            << QList<int>{1, 3};
        QTest::addRow("cancel at item 9") << Controller::CancelAtItem9 << WriteEnd::Cancelled
                                          << std::vector<std::uint8_t>{1, 2, 3, 6, 7, 8}
                                          << std::vector<std::uint8_t>{9, 10, 17, 18, 19}
                                          << backupRead + all.mid(0, 7) + QList<int>{109, 109} +
                                                 QList<int>{1, 3}; // what it holds now
        QTest::addRow("port fails at item 6")
            << Controller::PortFailsAtItem6 << WriteEnd::PortFailed
            << std::vector<std::uint8_t>{1, 2, 3}
            << std::vector<std::uint8_t>{6, 7, 8, 9, 10, 17, 18, 19} << backupRead + all.mid(0, 4);
        QTest::addRow("refused at item 7")
            << Controller::RefusedAtItem7 << WriteEnd::Refused
            << std::vector<std::uint8_t>{1, 2, 3, 6}
            << std::vector<std::uint8_t>{7, 8, 9, 10, 17, 18, 19} << backupRead + all.mid(0, 4);
        QTest::addRow("not verifying") << Controller::NotVerifying << WriteEnd::Unchecked
                                       << AllItems << none << backupRead + all;
    }

    void howTheWriteEnds() {
        QFETCH(Controller, controller);
        QFETCH(WriteEnd, end);
        QFETCH(std::vector<std::uint8_t>, written);
        QFETCH(std::vector<std::uint8_t>, notWritten);
        QFETCH(QList<int>, wire);
        Rig rig;
        CheckedWriteOptions o = rig.options();
        CheckedWriteSteps steps = stepsOf(parameterItems(), PageValues);
        rig.peer.script = [&rig, controller](const QByteArray &f) -> std::optional<QByteArray> {
            const bool writing = isWrite(f);
            if (writing)
                ++rig.writesSeen;
            switch (controller) {
            case Controller::SilentReadBack:
                if (!writing && rig.writesSeen == int(AllItems.size()))
                    return QByteArray();
                break;
            case Controller::BackupReadFails:
            case Controller::BackupReadFailsGo:
            case Controller::HiddenUnknown:
                if (isRead(f, Func::ReadParams) && rig.writesSeen == 0)
                    return QByteArray();
                break;
            case Controller::CancelAtItem9:
                if (writing && quint8(f[3]) == 9)
                    return QByteArray();
                break;
            default:
                break;
            }
            return std::nullopt;
        };
        switch (controller) {
        case Controller::StoresLess:
            rig.model.setStoreOffset(9, -5);
            break;
        case Controller::BackupReadFailsGo:
            rig.writeWithoutBackup = true;
            break;
        case Controller::HiddenUnknown:
            rig.writeWithoutBackup = true;
            o.fromController = {PriorityItem, GenContactItem};
            break;
        case Controller::PortFailsAtItem6:
            rig.peer.onFrame = [&rig](const QByteArray &f) {
                if (isWrite(f) && quint8(f[3]) == 6)
                    rig.port.vanish();
            };
            break;
        case Controller::RefusedAtItem7: {
            const auto take = steps.take;
            steps.take = [take](std::size_t i) {
                return i == 4
                           ? TakenValue{std::nullopt, ValueRefusal{7, QStringLiteral("abc"), 1, 30}}
                           : take(i);
            };
            break;
        }
        case Controller::NotVerifying:
            o.verify = false;
            break;
        default:
            break;
        }

        const CheckedWriteResult r = rig.run(steps, o);
        QCOMPARE(r.end, end);
        QCOMPARE(rig.functions(), wire);
        QCOMPARE(r.written, writtenOf(written));
        QCOMPARE(r.notWritten, notWritten);
        // The item it stopped at went out (cancelled after its tries, the port lost under it):
        // sent, not confirmed. Read back while the port is still there.
        const bool stoppedAfterSending =
            controller == Controller::CancelAtItem9 || controller == Controller::PortFailsAtItem6;
        QCOMPARE(r.sentNotConfirmed.has_value(), stoppedAfterSending);
        if (stoppedAfterSending) {
            QCOMPARE(r.sentNotConfirmed->first, notWritten.front());
            QCOMPARE(r.sentNotConfirmed->second, PageValues.at(notWritten.front()));
            QCOMPARE(r.notSent(),
                     std::vector<std::uint8_t>(notWritten.begin() + 1, notWritten.end()));
        }
        QCOMPARE(r.heldAfterEnd.has_value(), controller == Controller::CancelAtItem9);
        if (r.heldAfterEnd)
            QCOMPARE(r.heldAfterEnd->items.at(9), rig.model.item(9));
        // Only a read-back that matched makes a write complete; Unchecked is the one exception,
        // and only when no read-back was asked for.
        QCOMPARE(r.complete(), end == WriteEnd::Verified || end == WriteEnd::Unchecked);
        QCOMPARE(rig.allWritten,
                 notWritten.empty() && end != WriteEnd::NoBackup && end != WriteEnd::NeedsValues);
        QCOMPARE(rig.confirmed.size(), written.size());
        for (const auto &[item, value] : r.written.items)
            if (controller != Controller::StoresLess || item != 9)
                QCOMPARE(int(rig.model.item(item)), value);
        const bool asked = controller == Controller::BackupReadFails ||
                           controller == Controller::BackupReadFailsGo ||
                           controller == Controller::HiddenUnknown;
        QCOMPARE(rig.backupQuestions, asked ? 1 : 0);
        QCOMPARE(rig.retryQuestions, controller == Controller::CancelAtItem9 ? 1 : 0);
        const bool backedUp = wire.mid(0, 3) == QList<int>{1, 3, 5};
        QCOMPARE(r.backup.has_value(), backedUp);
        QCOMPARE(!r.backupPath.isEmpty(), backedUp);
        if (!backedUp)
            QCOMPARE(r.backupFailedAt, Func::ReadParams);
        if (controller == Controller::StoresLess)
            QCOMPARE(r.differences, (std::vector<Difference>{{9, 300, quint16(295)}}));
        else
            QVERIFY(r.differences.empty());
        if (controller == Controller::RefusedAtItem7)
            QCOMPARE(r.refusal, (std::optional<ValueRefusal>(ValueRefusal{7, "abc", 1, 30})));
    }

    // The file holds what the controller held before the write, items and corrections, by
    // number and name, with the version, the port and the time.
    void backupFileHoldsWhatTheControllerHeld() {
        Rig rig;
        const Values before{{1, 1},    {2, 0},    {3, 0},  {6, 12},   {7, 3},   {8, 20},
                            {9, 250},  {10, 190}, {17, 4}, {18, 25},  {19, 2},  {11, 231},
                            {12, 219}, {13, 220}, {14, 0}, {15, 999}, {16, 222}};
        for (const auto &[item, value] : before)
            rig.model.setItem(item, value);
        const ControllerValues held = rig.held(true);
        const QDateTime started = QDateTime::currentDateTime();
        CheckedWriteOptions options = rig.options();
        options.serial = QStringLiteral("SN-0042");
        options.madeBy = BackupMadeBy::PageWrite;
        const CheckedWriteResult r = rig.run(stepsOf(parameterItems(), PageValues), options);
        QCOMPARE(r.end, WriteEnd::Verified);
        QCOMPARE(held.items.at(9), 250);
        QCOMPARE(rig.model.item(9), 300); // the write changed it

        QVERIFY2(QFileInfo(r.backupPath)
                     .fileName()
                     .contains(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-COM1\\.json$"))),
                 qPrintable(r.backupPath));
        QCOMPARE(QFileInfo(r.backupPath).path(), rig.store.dir());
        BackupProblem why;
        const auto loaded = rig.store.load(r.backupPath, &why);
        QVERIFY2(loaded, qPrintable(backupProblemText(why, Language::English)));
        QCOMPARE(loaded->values, held);
        QCOMPARE(loaded->port, QStringLiteral("COM1"));
        QCOMPARE(loaded->version, std::optional<quint8>(23));
        QCOMPARE(loaded->serial, QStringLiteral("SN-0042"));
        QCOMPARE(loaded->madeBy, BackupMadeBy::PageWrite);
        QVERIFY(qAbs(loaded->time.secsTo(started)) <= 5);
        QCOMPARE(*loaded, *r.backup);

        // The file as a person reads it.
        QFile f(r.backupPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        QCOMPARE(o.value(QStringLiteral("port")).toString(), QStringLiteral("COM1"));
        QCOMPARE(o.value(QStringLiteral("version")).toString(), QStringLiteral("2.3"));
        QCOMPARE(o.value(QStringLiteral("serial")).toString(), QStringLiteral("SN-0042"));
        QCOMPARE(o.value(QStringLiteral("made_by")).toString(), QStringLiteral("page_write"));
        const QJsonArray items = o.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 11);
        const QJsonObject over = items.at(6).toObject();
        QCOMPARE(over.value(QStringLiteral("item")).toInt(), 9);
        QCOMPARE(over.value(QStringLiteral("name")).toString(), QStringLiteral("over voltage"));
        QCOMPARE(over.value(QStringLiteral("name_zh")).toString(), QStringLiteral("电压上限值"));
        QCOMPARE(over.value(QStringLiteral("value")).toInt(), 250);
        const QJsonArray corrections = o.value(QStringLiteral("corrections")).toArray();
        QCOMPARE(corrections.size(), 6);
        QCOMPARE(corrections.at(4).toObject().value(QStringLiteral("value")).toInt(), 999);
    }

    // Items 1 and 3 go out as the backup read found them, whatever the page holds; the page's
    // value is not even taken.
    void hiddenItemsComeFromTheController() {
        Rig rig;
        rig.model.setItem(PriorityItem, 1);
        rig.model.setItem(GenContactItem, 0);
        std::vector<std::size_t> taken;
        Values page = PageValues;
        page[PriorityItem] = 3;
        page[GenContactItem] = 1;
        CheckedWriteOptions o = rig.options();
        o.fromController = {PriorityItem, GenContactItem};
        const CheckedWriteResult r = rig.run(stepsOf(parameterItems(), page, &taken), o);
        QCOMPARE(r.end, WriteEnd::Verified);
        QCOMPARE(rig.frames().at(3), toByteArray(commandFrame(Func::Write, PriorityItem, 1)));
        QCOMPARE(rig.frames().at(5), toByteArray(commandFrame(Func::Write, GenContactItem, 0)));
        QCOMPARE(rig.model.item(PriorityItem), 1);
        QCOMPARE(rig.model.item(GenContactItem), 0);
        QCOMPARE(rig.model.item(9), 300);
        QCOMPARE(taken, (std::vector<std::size_t>{1, 3, 4, 5, 6, 7, 8, 9, 10}));
    }

    // A backup that cannot be kept is no backup: the operator is asked, and No sends nothing.
    void backupThatCannotBeKeptAsks_data() {
        QTest::addColumn<bool>("answer");
        QTest::addRow("no") << false;
        QTest::addRow("write without") << true;
    }
    void backupThatCannotBeKeptAsks() {
        QFETCH(bool, answer);
        Rig rig;
        // A file where the folder should be.
        QFile blocker(rig.store.dir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rig.writeWithoutBackup = answer;
        const CheckedWriteResult r = rig.run();
        QCOMPARE(rig.backupQuestions, 1);
        QVERIFY(r.backupProblem);
        QVERIFY(!backupProblemText(*r.backupProblem, Language::English).isEmpty());
        QVERIFY(r.backupPath.isEmpty());
        QCOMPARE(r.end, answer ? WriteEnd::Verified : WriteEnd::NoBackup);
        QCOMPARE(rig.functions().size(), answer ? 3 + 11 + 2 : 3);
    }

    // After a write that ended early the backup's values go back, checked the same way.
    void restoreAfterAnEarlyEnd() {
        Rig rig;
        rig.model.setItem(11, 230);
        const ControllerValues before = rig.held(true);
        rig.peer.script = [](const QByteArray &f) -> std::optional<QByteArray> {
            if (isWrite(f) && quint8(f[3]) == 10)
                return QByteArray();
            return std::nullopt;
        };
        const CheckedWriteResult r = rig.run();
        QCOMPARE(r.end, WriteEnd::Cancelled);
        QVERIFY(r.backup);
        QCOMPARE(rig.model.item(9), 300);
        rig.peer.script = nullptr;
        rig.port.clearSent();

        CheckedWriteOptions o = rig.options();
        o.backup = false;
        const CheckedWriteSteps steps = restoreItems(*r.backup, parameterItems());
        QCOMPARE(steps.items, parameterItems());
        const CheckedWriteResult back = rig.run(steps, o);
        QCOMPARE(back.end, WriteEnd::Verified);
        QCOMPARE(rig.held(true), before);
        QCOMPARE(rig.functions().first(), 101); // no second backup read
        QCOMPARE(rig.functions().size(), 11 + 2);

        // Corrections alone, and all of it.
        QCOMPARE(restoreItems(*r.backup, {12, 11}).items, (std::vector<std::uint8_t>{12, 11}));
        QCOMPARE(restoreSteps(*r.backup, true).items.size(), std::size_t(17));
        QCOMPARE(restoreSteps(*r.backup, false).items, parameterItems());
        QCOMPARE(*restoreSteps(*r.backup, true).take(11).value, quint16(230));
    }

    // A correction write reads function 5 back, not 1 and 3.
    void correctionWriteReadsFunction5Back() {
        Rig rig;
        rig.model.setStoreOffset(15, -2);
        const CheckedWriteResult r =
            rig.run(stepsOf({14, 15}, {{14, 225}, {15, 230}}), rig.options());
        QCOMPARE(rig.functions(), (QList<int>{1, 3, 5, 114, 115, 5}));
        QCOMPARE(r.end, WriteEnd::Differs);
        QCOMPARE(r.differences, (std::vector<Difference>{{15, 230, quint16(228)}}));
    }

    // The write cut after item 3 is confirmed: the program ends (Ctrl+C, SIGTERM), or the port
    // closes and opens again (a unit swapped while the write waited), after which nothing more
    // goes out, as whoever answers now may be another unit. Item 6 was taken but its frame never
    // left: it is not sent, not "sent but not confirmed", and the controller is not read again.
    void aWriteCutBeforeAFrameLeft_data() {
        QTest::addColumn<bool>("reopened");
        QTest::addColumn<WriteEnd>("end");
        QTest::addRow("the program ends") << false << WriteEnd::Cancelled;
        QTest::addRow("the port opens again") << true << WriteEnd::PortFailed;
    }
    void aWriteCutBeforeAFrameLeft() {
        QFETCH(bool, reopened);
        QFETCH(WriteEnd, end);
        Rig rig;
        CheckedWriteHooks h;
        h.retryAfterFailures = [] { return false; };
        h.confirmed = [&rig, reopened](std::size_t i, quint16) {
            if (i != 2) // item 3
                return;
            if (!reopened) {
                rig.link.shutdown();
                return;
            }
            rig.port.close();
            openingSequence(rig.port, 1);
        };
        const CheckedWriteResult r =
            runCheckedWrite(rig.link, stepsOf(parameterItems(), PageValues), rig.options(), h);
        QCOMPARE(r.end, end);
        QCOMPARE(rig.functions(), (QList<int>{1, 3, 5, 101, 102, 103}));
        QCOMPARE(r.written, writtenOf({1, 2, 3}));
        QVERIFY(!r.sentNotConfirmed);
        QCOMPARE(r.notSent(), (std::vector<std::uint8_t>{6, 7, 8, 9, 10, 17, 18, 19}));
        QVERIFY(!r.heldAfterEndAsked);
        QCOMPARE(r.on != rig.port.connection(), reopened);
    }

    // A blank unit (every field 0xFF): items kept from it that hold no valid number are asked
    // for before anything is sent; unanswered, nothing is, and no backup is left behind. The
    // backup of a write that goes ahead keeps the raw numbers.
    void blankUnitAsksForItemsKeptFromIt_data() {
        QTest::addColumn<bool>("given");
        QTest::addRow("not given") << false;
        QTest::addRow("given") << true;
    }
    void blankUnitAsksForItemsKeptFromIt() {
        QFETCH(bool, given);
        Rig rig;
        for (std::uint8_t item : parameterItems())
            rig.model.setItem(item, 0xFFFF);
        CheckedWriteOptions o = rig.options();
        o.fromController = {PriorityItem, GenContactItem};
        CheckedWriteHooks h;
        h.retryAfterFailures = [] { return false; };
        std::vector<UnknownItem> asked;
        h.valuesForUnknown =
            [&](const std::vector<UnknownItem> &items) -> std::optional<ControllerValues> {
            asked = items;
            if (!given)
                return std::nullopt;
            return ControllerValues{{{PriorityItem, 3}, {GenContactItem, 1}}};
        };
        const CheckedWriteResult r =
            runCheckedWrite(rig.link, stepsOf(parameterItems(), PageValues), o, h);
        // Each with what the unit holds: the one-byte fields of a blank unit read 255.
        QCOMPARE(asked, (std::vector<UnknownItem>{{PriorityItem, 0xFF}, {GenContactItem, 0xFF}}));
        const auto writes = std::count_if(rig.port.sent().begin(), rig.port.sent().end(),
                                          [](const auto &s) { return isWrite(s.bytes); });
        if (!given) {
            QCOMPARE(r.end, WriteEnd::NeedsValues);
            QCOMPARE(r.neededItems, (std::vector<std::uint8_t>{PriorityItem, GenContactItem}));
            QCOMPARE(writes, 0);
            QVERIFY(r.backupPath.isEmpty());
            QVERIFY(rig.store.list().isEmpty());
            QCOMPARE(r.backup->values.at(PriorityItem), 0xFF); // read, not kept
            return;
        }
        const auto kept = rig.store.load(r.backupPath, nullptr);
        QVERIFY(kept);
        QCOMPARE(kept->values.at(UnderVoltageItem), 0xFFFF);
        QCOMPARE(kept->values.at(PriorityItem), 0xFF);
        QCOMPARE(r.end, WriteEnd::Verified);
        QCOMPARE(rig.model.item(PriorityItem), 3);
        QCOMPARE(rig.model.item(GenContactItem), 1);
        QCOMPARE(rig.model.item(UnderVoltageItem), PageValues.at(UnderVoltageItem));
    }
};

// The folder of backups.
class BackupStoreTest : public QObject {
    Q_OBJECT
private slots:
    void keepsTheNewest200NewestFirst() {
        QTemporaryDir dir;
        BackupStore store(dir.path());
        Backup b = numberedBackup(QStringLiteral("COM2"));
        const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
        // Something of the operator's own in the folder, which is not a backup.
        QFile own(dir.path() + QStringLiteral("/00000000-notes.json"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("{}");
        own.close();
        for (int i = 0; i < BackupStore::Kept + 3; ++i) {
            b.time = t0.addSecs(i * 61);
            b.values.items[9] = quint16(100 + i);
            BackupProblem why;
            QVERIFY2(!store.save(b, &why).isEmpty(),
                     qPrintable(backupProblemText(why, Language::English)));
        }
        const auto list = store.list();
        QCOMPARE(list.size(), BackupStore::Kept);
        QCOMPARE(list.first().time, t0.addSecs((BackupStore::Kept + 2) * 61));
        QCOMPARE(list.last().time, t0.addSecs(3 * 61));
        for (int i = 1; i < list.size(); ++i)
            QVERIFY(list[i - 1].time > list[i].time);
        QCOMPARE(list.first().port, QStringLiteral("COM2"));
        QVERIFY(QFileInfo::exists(own.fileName()));
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/20240501-080000-COM2.json")));
        QCOMPARE(store.load(list.first().path, nullptr)->values.items.at(9), 100 + 202);
    }

    // A production line writes many ports at once into a full folder: each writer's tidying must
    // not take another's new backup, not yet in the order file, for the oldest and remove it.
    void writersAtOnceKeepEachOthersNewBackups() {
        QTemporaryDir dir;
        {
            BackupStore store(dir.path());
            Backup b = numberedBackup(QStringLiteral("COM1"));
            const QDateTime t0(QDate(2024, 5, 1), QTime(8, 0));
            for (int i = 0; i < BackupStore::Kept; ++i) {
                b.time = t0.addSecs(i * 61);
                QVERIFY(!store.save(b, nullptr).isEmpty());
            }
        }
        constexpr int Writers = 16;
        std::vector<QString> paths(Writers);
        std::vector<BackupProblem> problems(Writers);
        std::vector<std::thread> threads;
        for (int w = 0; w < Writers; ++w)
            threads.emplace_back([&, w] {
                BackupStore store(dir.path());
                Backup b = numberedBackup(QStringLiteral("COM%1").arg(w + 10));
                b.time = QDateTime(QDate(2025, 1, 1), QTime(9, 0));
                paths[std::size_t(w)] = store.save(b, &problems[std::size_t(w)]);
            });
        for (std::thread &t : threads)
            t.join();
        for (int w = 0; w < Writers; ++w) {
            const auto i = std::size_t(w);
            QVERIFY2(!paths[i].isEmpty(),
                     qPrintable(backupProblemText(problems[i], Language::English)));
            QVERIFY2(QFileInfo::exists(paths[i]), qPrintable(paths[i]));
        }
        QCOMPARE(BackupStore(dir.path()).list().size(), BackupStore::Kept);
        // Every writer's bytes went to its name: nothing is left waiting beside the backups.
        QCOMPARE(QDir(dir.path())
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QStringLiteral(".staged-")),
                 QStringList());
    }

    // A name already taken, by anything at all, is never written through or replaced: the
    // backup takes the next free one and stays in the folder.
    void aTakenNameIsNeverReplaced() {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        BackupStore store(dir.path());
        Backup b = numberedBackup(QStringLiteral("COM4"));
        b.time = QDateTime(QDate(2025, 3, 1), QTime(10, 0));
        const QString stem = dir.path() + QStringLiteral("/20250301-100000-COM4");
        const QString outside = elsewhere.path() + QStringLiteral("/target.json");
        QVERIFY(QFile::link(outside, stem + QStringLiteral(".json"))); // dangling
        QVERIFY(mkfifo(QFile::encodeName(stem + QStringLiteral("-2.json")).constData(), 0600) == 0);
        BackupProblem why;
        const QString path = store.save(b, &why);
        QCOMPARE(path, stem + QStringLiteral("-3.json"));
        QVERIFY(!QFileInfo::exists(outside));
        QCOMPARE(QFileInfo(stem + QStringLiteral(".json")).symLinkTarget(), outside);
        QVERIFY(store.load(path, &why));
    }

    // Bytes a crashed writer left staged go a day later; a writer's that are still on their way
    // stay.
    void stagedBytesOfACrashedWriterGoAfterADay() {
        QTemporaryDir dir;
        BackupStore store(dir.path());
        const auto staged = [&dir](const QString &name, int ageSecs) {
            QFile f(dir.path() + u'/' + name);
            f.open(QIODevice::WriteOnly);
            f.write("{}");
            f.flush();
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs),
                          QFileDevice::FileModificationTime);
            return f.fileName();
        };
        const QString old = staged(QStringLiteral(".staged-1-1.tmp"), 25 * 3600);
        const QString recent = staged(QStringLiteral(".staged-2-1.tmp"), 60);
        Backup b = numberedBackup(QStringLiteral("COM1"));
        b.time = QDateTime::currentDateTime();
        QVERIFY(!store.save(b, nullptr).isEmpty());
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(recent));
    }

    // The PC's clock is behind (a dead clock battery, a clock set back, backups copied from
    // another PC): 200 backups whose names sort after the new one. The new one is kept and its
    // path is real; the oldest of the others goes.
    void keepsTheBackupJustWrittenWhenTheClockIsBehind() {
        QTemporaryDir dir;
        BackupStore store(dir.path());
        Backup b = numberedBackup(QStringLiteral("COM1"));
        const QDateTime ahead(QDate(2031, 3, 1), QTime(9, 0));
        for (int i = 0; i < BackupStore::Kept; ++i) {
            b.time = ahead.addSecs(i * 61);
            BackupProblem why;
            QVERIFY2(!store.save(b, &why).isEmpty(), qPrintable(why.detail));
        }
        b.time = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        b.values.items[9] = 253;
        BackupProblem why;
        const QString path = store.save(b, &why);
        QVERIFY2(!path.isEmpty(), qPrintable(why.detail));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(store.load(path, nullptr)->values.items.at(9), 253);
        QCOMPARE(store.list().size(), BackupStore::Kept);
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/20310301-090000-COM1.json")));

        // Backups copied in from elsewhere, of which this tool has no record, go before any it
        // wrote; the new one stays again.
        for (int i = 0; i < 3; ++i) {
            QFile copied(dir.path() + QStringLiteral("/2040010%1-000000-COM9.json").arg(i + 1));
            QVERIFY(QFile::copy(path, copied.fileName()));
        }
        b.time = b.time.addSecs(5);
        const QString next = store.save(b, &why);
        QVERIFY2(QFileInfo::exists(next), qPrintable(why.detail));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(store.list().size(), BackupStore::Kept);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!QFileInfo::exists(dir.path() +
                                       QStringLiteral("/2040010%1-000000-COM9.json").arg(i + 1)));
    }

    void refusesWhatIsNotABackup_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("not JSON") << QByteArray("QMX9200000002200022000220");
        QTest::addRow("another JSON") << QByteArray(R"({"items": []})");
        QTest::addRow("an array") << QByteArray("[1, 2]");
        const QByteArray good =
            QJsonDocument(backupToJson({{{{1, 3},
                                          {2, 1},
                                          {3, 1},
                                          {6, 5},
                                          {7, 5},
                                          {8, 60},
                                          {9, 264},
                                          {10, 172},
                                          {17, 1},
                                          {18, 0},
                                          {19, 0}}},
                                        QStringLiteral("COM1"),
                                        QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)),
                                        std::nullopt}))
                .toJson();
        QTest::addRow("an item missing") << QByteArray(good).replace("\"item\": 19", "\"item\": 4");
        QTest::addRow("an item beyond 19")
            << QByteArray(good).replace("\"item\": 19", "\"item\": 20");
        QTest::addRow("a value beyond 16 bits")
            << QByteArray(good).replace("\"value\": 264", "\"value\": 65536");
        QTest::addRow("no time") << QByteArray(good).replace("\"time\"", "\"when\"");
        QTest::addRow("a version that is no number")
            << QByteArray(good).replace("\"port\"", "\"version\": \"x\", \"port\"");
        QTest::addRow("too long") << QByteArray(good).append(QByteArray(70000, ' '));
    }
    void refusesWhatIsNotABackup() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        BackupStore store(dir.path());
        const QString path = dir.path() + QStringLiteral("/20240102-030405-COM1.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        BackupProblem why;
        QVERIFY(!store.load(path, &why));
        QVERIFY(!backupProblemText(why, Language::English).isEmpty());
        QVERIFY(store.list().isEmpty());
    }

    // Writers in two processes, as two benches or two programs write into one folder: each
    // takes its turn from naming its backup to tidying the folder, so that one's tidying never
    // takes the other's new backup for one it has no record of. The folder is full of backups
    // named after a clock far ahead, which a tidying removes first; any new backup taken for one
    // of them would be lost.
    void writersInTwoProcessesKeepEachOthersBackups() {
        QTemporaryDir dir;
        Backup b = numberedBackup(QStringLiteral("COM9"));
        const QDateTime ahead(QDate(2099, 1, 1), QTime(0, 0));
        for (int i = 0; i < BackupStore::Kept; ++i) {
            b.time = ahead.addSecs(i * 61);
            QFile f(dir.filePath(b.time.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                                 QStringLiteral("-COM9.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(backupToJson(b)).toJson());
        }
        constexpr int Writers = 3;
        constexpr int Each = 40; // all of them together fewer than the folder holds
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < Writers; ++w) {
            auto &p = writers.emplace_back(std::make_unique<QProcess>());
            p->start(QCoreApplication::applicationFilePath(),
                     {QLatin1String(WriteBackupsMode), dir.path(),
                      QStringLiteral("COM%1").arg(w + 1), QString::number(Each)});
        }
        QStringList written;
        for (auto &p : writers) {
            QVERIFY(p->waitForFinished(60000));
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
            written << out.split(u'\n', Qt::SkipEmptyParts);
        }
        QCOMPARE(written.size(), Writers * Each);
        for (const QString &path : written)
            QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is gone")));
        QCOMPARE(BackupStore(dir.path()).list().size(), BackupStore::Kept);
    }

    // The folder's lock is a regular file or nothing: a pipe there would hold every backup for
    // ever and a folder for the whole wait, so either is refused at once, with its name.
    void aLockThatIsNoFileIsRefusedAtOnce_data() {
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<QString>("says");
        QTest::addRow("a pipe") << true << "named pipe (FIFO)";
        QTest::addRow("a folder") << false << "it is a folder";
    }
    void aLockThatIsNoFileIsRefusedAtOnce() {
        QFETCH(bool, pipe);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString lock = dir.filePath(QStringLiteral(".lock"));
        if (pipe)
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        else
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".lock")));
        Backup b = numberedBackup(QStringLiteral("COM2"));
        b.time = QDateTime(QDate(2024, 5, 1), QTime(8, 0));
        QElapsedTimer t;
        t.start();
        BackupProblem why;
        QVERIFY(BackupStore(dir.path()).save(b, &why).isEmpty());
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(why.fault, BackupFault::LockRefused);
        const QString text = backupProblemText(why, Language::English);
        QVERIFY2(text.contains(lock) && text.contains(says), qPrintable(text));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void refusesAFolderOrAPipe() {
        QTemporaryDir dir;
        BackupStore store(dir.path());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("20240102-030405-COM1.json")));
        BackupProblem why;
        QVERIFY(!store.load(dir.path() + QStringLiteral("/20240102-030405-COM1.json"), &why));
        QCOMPARE(backupProblemText(why, Language::English), QStringLiteral("not a regular file"));
        QVERIFY(store.list().isEmpty());
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 5 && QLatin1String(argv[1]) == QLatin1String(WriteBackupsMode))
        return writeBackups(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]).toInt());
    int failed = 0;
    {
        CheckedWriteTest t;
        failed |= QTest::qExec(&t, argc, argv);
    }
    {
        BackupStoreTest t;
        failed |= QTest::qExec(&t, argc, argv);
    }
    return failed;
}

#include "test_checked_write.moc"
