// The controller model: reply shapes, what the replies carry, writes, commands, frames a
// controller ignores, and the rule that spots overlapping exchanges.

#include "controller_model.h"
#include "read_check.h"
#include "replies.h"
#include "sim_test_util.h"

#include <QTest>

using namespace qmx;
using qmx::sim::ControllerModel;
using qmx::sim::ControllerStatus;

// Registering Func and ControllerStatus lets them serve as QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(qmx::Func)
Q_DECLARE_METATYPE(qmx::sim::ControllerStatus)

class TestSimModel : public QObject {
    Q_OBJECT
private slots:
    void readRepliesHaveTableShape_data();
    void readRepliesHaveTableShape();
    void factoryDefaults();
    void optionsAndParamsCarryStore();
    void correctionsCarryItems11To16();
    void delaysAndStatus();
    void voltagesStayNearMainsAndDrift();
    void voltagesRepeatForSameSeed();
    void writeIsStoredAndEchoed_data();
    void writeIsStoredAndEchoed();
    void storeOffsetKeepsAnotherValueThanEchoed_data();
    void storeOffsetKeepsAnotherValueThanEchoed();
    void commandChangesStatus_data();
    void commandChangesStatus();
    void badFramesGetNoAnswer_data();
    void badFramesGetNoAnswer();
    void interleaveRule_data();
    void interleaveRule();
    void echoWaitEndsAtTheEighthByte();
    void changeHandlerSeesWritesCommandsAndOverlaps();
};

// One row per read function, named by its number.
void TestSimModel::readRepliesHaveTableShape_data() {
    QTest::addColumn<Func>("f");
    for (Func f : {Func::ReadOptions, Func::ReadParams, Func::ReadDelays, Func::ReadCorrections,
                   Func::ReadSource1, Func::ReadSource2, Func::ReadStatus})
        QTest::addRow("function %d", int(f)) << f;
}

void TestSimModel::readRepliesHaveTableShape() {
    QFETCH(Func, f);
    ControllerModel m;
    // respond returns an optional reply, and every read here must get one.
    const auto reply = m.respond(request(f), 0);
    QVERIFY(reply);
    QCOMPARE(reply->size(), qsizetype(replyLength(f)));
    QCOMPARE(checkReply(view(*reply), replyLength(f)), ReplyCheck::Accepted);
    QCOMPARE(quint8(reply->at(0)), quint8(1));
    QCOMPARE(quint8(reply->at(1)), quint8(f));
    // Byte 3 counts the data bytes: a reply is four header bytes, the data and two trailing bytes,
    // so a 14-byte source reply carries 8.
    QCOMPARE(quint8(reply->at(3)), quint8(replyLength(f) - 6));
}

void TestSimModel::factoryDefaults() {
    ControllerModel m;
    // Default item values by item number; the status defaults are checked after the list.
    const QList<std::pair<int, int>> expected{{1, 3},  {2, 1},   {3, 1},    {6, 5},    {7, 5},
                                              {8, 60}, {9, 264}, {10, 172}, {11, 220}, {16, 220},
                                              {17, 1}, {18, 0},  {19, 0}};
    for (const auto &[item, value] : expected)
        QCOMPARE(int(m.item(item)), value);
    const auto status = decodeStatus(view(*m.respond(request(Func::ReadStatus), 0)));
    QVERIFY(status.ok());
    QCOMPARE(status.value.version, quint8(12));
    QCOMPARE(status.value.mainSource, quint8(3));
    QCOMPARE(status.value.mode, quint8(0));
    QCOMPARE(status.value.switch1, quint8(0));
    QVERIFY(status.value.switch2 != 0);
}

void TestSimModel::optionsAndParamsCarryStore() {
    ControllerModel m;
    // Eleven items that between them fill the options and params replies.
    const QList<std::pair<int, std::uint16_t>> values{{1, 2},  {2, 0},   {3, 0},   {6, 7},
                                                      {7, 12}, {8, 45},  {9, 290}, {10, 150},
                                                      {17, 9}, {18, 33}, {19, 1}};
    for (const auto &[item, value] : values)
        m.setItem(item, value);

    ControllerValues read;
    for (const Func f : {Func::ReadOptions, Func::ReadParams}) {
        // The params read is stamped at 1000 ms, keeping it apart in time from the options read at
        // 0.
        const ReplyValues r =
            decodeValues(f, view(*m.respond(request(f), f == Func::ReadParams ? 1000 : 0)));
        QCOMPARE(r.outcome, ReadOutcome::Apply);
        read.items.insert(r.values.items.begin(), r.values.items.end());
    }
    for (const auto &[item, value] : values)
        QCOMPARE(read.at(std::uint8_t(item)), std::optional<int>(value));
    // Each item came back with its value and no others appeared, so the two replies carry exactly
    // these eleven.
    QCOMPARE(read.items.size(), std::size_t(values.size()));
}

void TestSimModel::correctionsCarryItems11To16() {
    ControllerModel m;
    for (int i = 11; i <= 16; ++i)
        m.setItem(i, std::uint16_t(200 + i * 3));
    const auto w = decodeWordFields(view(*m.respond(request(Func::ReadCorrections), 0)),
                                    Func::ReadCorrections);
    QCOMPARE(w.check, ReplyCheck::Accepted);
    QVERIFY(!w.overflow);
    // Item i was set to 200 + 3i, so 11 gives 233 and 16 gives 248, and the reply's words come in
    // item order.
    QCOMPARE(w.values, (std::vector<std::uint16_t>{233, 236, 239, 242, 245, 248}));
}

void TestSimModel::delaysAndStatus() {
    ControllerModel m;
    // The three delays come back as normal1, normal2 and start.
    m.setDelays({10, 12, 30});
    const auto d = decodeDelays(view(*m.respond(request(Func::ReadDelays), 0)));
    QVERIFY(d.ok());
    QCOMPARE(d.value.normal1, quint8(10));
    QCOMPARE(d.value.normal2, quint8(12));
    QCOMPARE(d.value.start, quint8(30));

    // Fields in order: mainSource, mode, state1, state2, switch1, switch2, genStart, version,
    // matching how got is built below.
    const ControllerStatus st{2, 1, 0, 3, 1, 0, 1, 25};
    m.setStatus(st);
    // Read at 1000 ms, apart from the delays read at time 0.
    const auto s = decodeStatus(view(*m.respond(request(Func::ReadStatus), 1000)));
    QVERIFY(s.ok());
    const ControllerStatus got{s.value.mainSource, s.value.mode,    s.value.state1,
                               s.value.state2,     s.value.switch1, s.value.switch2,
                               s.value.genStart,   s.value.version};
    QVERIFY(got == st);
}

void TestSimModel::voltagesStayNearMainsAndDrift() {
    ControllerModel m(7);
    m.setDrift(false);
    m.setVoltages(2, {230, 229, 228, 221});
    auto w = decodeWordFields(view(*m.respond(request(Func::ReadSource2), 0)), Func::ReadSource2);
    QCOMPARE(w.values, (std::vector<std::uint16_t>{230, 229, 228, 221}));

    // With drift on, each of 200 reads must keep every voltage between VoltageLow and VoltageHigh,
    // and change each by at most 1 from the read before; at least one value must change at some
    // point.
    m.setDrift(true);
    std::vector<std::uint16_t> previous = w.values;
    bool moved = false;
    for (int i = 0; i < 200; ++i) {
        w = decodeWordFields(view(*m.respond(request(Func::ReadSource2), 0)), Func::ReadSource2);
        QCOMPARE(w.check, ReplyCheck::Accepted);
        QCOMPARE(w.values.size(), std::size_t(4));
        for (std::size_t k = 0; k < 4; ++k) {
            QVERIFY(w.values[k] >= ControllerModel::VoltageLow &&
                    w.values[k] <= ControllerModel::VoltageHigh);
            QVERIFY(std::abs(int(w.values[k]) - int(previous[k])) <= 1);
            moved = moved || w.values[k] != previous[k];
        }
        previous = w.values;
    }
    QVERIFY(moved);
    // Reading source II leaves source I where it was.
    const auto one = decodeWordFields(view(m.dataReply(10)), Func::ReadSource1);
    QCOMPARE(one.values, (std::vector<std::uint16_t>{226, 224, 228, 225}));
}

void TestSimModel::voltagesRepeatForSameSeed() {
    // a and b share seed 42 and c uses 43: over twenty reads the first two give identical replies
    // and the third gives different ones.
    ControllerModel a(42), b(42), c(43);
    QList<QByteArray> ra, rb, rc;
    for (int i = 0; i < 20; ++i) {
        ra << *a.respond(request(Func::ReadSource1), 0);
        rb << *b.respond(request(Func::ReadSource1), 0);
        rc << *c.respond(request(Func::ReadSource1), 0);
    }
    QCOMPARE(ra, rb);
    QVERIFY(ra != rc);
}

void TestSimModel::writeIsStoredAndEchoed_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("value");
    // Item 9 is written with 32767, the top of the clip range used below; every other item is
    // written with 100 + item.
    for (int item = 1; item <= 19; ++item)
        QTest::addRow("item %d", item) << item << (item == 9 ? 32767 : 100 + item);
}

void TestSimModel::writeIsStoredAndEchoed() {
    QFETCH(int, item);
    QFETCH(int, value);
    ControllerModel m;
    const QByteArray frame = command(Func::Write, std::uint8_t(item), std::uint16_t(value));
    // A write is answered with the frame itself, byte for byte.
    QCOMPARE(m.respond(frame, 0), std::optional<QByteArray>(frame));
    QCOMPARE(int(m.item(item)), value);
    // Every other item must still match a fresh model's default.
    for (int other = 1; other <= 19; ++other)
        if (other != item)
            QCOMPARE(m.item(other), ControllerModel().item(other));
}

// delta is the store offset, value the number written and stored what the model keeps.
void TestSimModel::storeOffsetKeepsAnotherValueThanEchoed_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    // 300 - 5 is kept as 295, 50 - 100 clips to 0, 32760 + 10 clips to 32767, and delta 0 stores
    // the value as sent.
    QTest::addRow("upper limit 300 kept as 295") << 9 << -5 << 300 << 295;
    QTest::addRow("delay raised") << 6 << 2 << 5 << 7;
    QTest::addRow("clipped at 0") << 10 << -100 << 50 << 0;
    QTest::addRow("clipped at 32767") << 18 << 10 << 32760 << 32767;
    QTest::addRow("correction") << 15 << -1 << 230 << 229;
    QTest::addRow("offset removed") << 9 << 0 << 300 << 300;
}

void TestSimModel::storeOffsetKeepsAnotherValueThanEchoed() {
    QFETCH(int, item);
    QFETCH(int, delta);
    QFETCH(int, value);
    QFETCH(int, stored);
    ControllerModel m;
    // Setting 7 first and then delta shows that a second call replaces the offset: if the two
    // added up, the delta-0 row would store 307, not 300.
    m.setStoreOffset(item, 7);
    m.setStoreOffset(item, delta);
    const QByteArray frame = command(Func::Write, std::uint8_t(item), std::uint16_t(value));
    // The echo is the frame as sent: the tool's echo check cannot see the difference.
    QCOMPARE(m.respond(frame, 0), std::optional<QByteArray>(frame));
    QCOMPARE(int(m.item(item)), stored);
    for (int other = 1; other <= 19; ++other)
        if (other != item)
            QCOMPARE(m.item(other), ControllerModel().item(other));
    // Only a read shows it.
    const Func f = item >= 11 && item <= 16 ? Func::ReadCorrections : Func::ReadParams;
    const QByteArray reply = *m.respond(request(f), 1000);
    // Byte position of the item's value in the reply: corrections put item i at 4 + 2(i - 11), so
    // item 15 sits at 12; in params, item 9 is at 7, 10 at 9, 18 at 13 and 6 at 4.
    const int at = f == Func::ReadCorrections ? 4 + 2 * (item - 11)
                   : item == 9                ? 7
                   : item == 10               ? 9
                   : item == 18               ? 13
                                              : 4; // item 6
    // Item 6 takes one byte; the others take two bytes, high byte first, so bytes 0x01 0x27 read
    // as 295.
    const int read = item == 6 ? quint8(reply[at]) : quint8(reply[at]) << 8 | quint8(reply[at + 1]);
    QCOMPARE(read, stored);
}

void TestSimModel::commandChangesStatus_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<ControllerStatus>("before");
    QTest::addColumn<ControllerStatus>("after");
    // on1 keeps the default ControllerStatus fields, on2 differs by switch1 1 and switch2 0, and
    // manual is on1 with mode 1.
    ControllerStatus on1, on2;
    on2.switch1 = 1;
    on2.switch2 = 0;
    ControllerStatus manual = on1;
    manual.mode = 1;
    // Commands 0 and 1 move the switches, 3 clears the mode and 4 sets it; each row starts from
    // the opposite state.
    QTest::addRow("close onto 1#") << 0 << on2 << on1;
    QTest::addRow("close onto 2#") << 1 << on1 << on2;
    QTest::addRow("automatic") << 3 << manual << on1;
    QTest::addRow("manual") << 4 << on1 << manual;
}

void TestSimModel::commandChangesStatus() {
    QFETCH(int, number);
    QFETCH(ControllerStatus, before);
    QFETCH(ControllerStatus, after);
    ControllerModel m;
    m.setStatus(before);
    const QByteArray frame = command(Func::Command, std::uint8_t(number), 0);
    // A command is answered with its own frame, and the change shows both in status() and in a
    // later status read.
    QCOMPARE(m.respond(frame, 0), std::optional<QByteArray>(frame));
    QVERIFY(m.status() == after);
    const auto s = decodeStatus(view(*m.respond(request(Func::ReadStatus), 1000)));
    QCOMPARE(s.value.mode, after.mode);
    QCOMPARE(s.value.switch1, after.switch1);
    QCOMPARE(s.value.switch2, after.switch2);
}

void TestSimModel::badFramesGetNoAnswer_data() {
    QTest::addColumn<QByteArray>("frame");
    const QByteArray read10 = request(Func::ReadSource1);
    const QByteArray write = command(Func::Write, 11, 220);

    QByteArray badCrcRead = read10;
    // Requests are six bytes with the CRC in bytes 4 and 5, and writes are eight with it in 6 and
    // 7; flipping one bit in either breaks the check.
    badCrcRead[5] = char(read10.at(5) ^ 1);
    QByteArray badCrcWrite = write;
    badCrcWrite[6] = char(write.at(6) ^ 0x10);
    QByteArray modbusOrder = read10;
    // Swapping the two CRC bytes puts the low byte first, which the model must not accept.
    std::swap(modbusOrder[4], modbusOrder[5]);
    // withCrc appends a valid CRC to a hand-built frame, so these rows fail only on address,
    // function, length or item.
    const QByteArray otherAddress = sim::withCrc(QByteArray::fromHex("020A0000"));
    const QByteArray unknownRead = sim::withCrc(QByteArray::fromHex("01070000"));
    const QByteArray writeAsRead = sim::withCrc(QByteArray::fromHex("01020000"));
    const QByteArray readAsCommand = sim::withCrc(QByteArray::fromHex("010A00000000"));
    const QByteArray unknownCommand = command(Func::Command, 2, 0);

    QTest::addRow("bad CRC, read") << badCrcRead;
    QTest::addRow("bad CRC, write") << badCrcWrite;
    QTest::addRow("CRC low byte first") << modbusOrder;
    QTest::addRow("address 2") << otherAddress;
    QTest::addRow("unknown function 7") << unknownRead;
    QTest::addRow("write as 6 bytes") << writeAsRead;
    QTest::addRow("read as 8 bytes") << readAsCommand;
    // Lengths one byte off either way are ignored, as are write items outside 1 to 19, command 2
    // and an empty frame.
    QTest::addRow("one byte short") << read10.left(5);
    QTest::addRow("one byte long") << read10 + QByteArray(1, '\0');
    QTest::addRow("write one byte long") << write + QByteArray(1, '\0');
    QTest::addRow("item 0") << command(Func::Write, 0, 5);
    QTest::addRow("item 20") << command(Func::Write, 20, 5);
    QTest::addRow("item 267") << sim::withCrc(QByteArray::fromHex("0102010B00DC"));
    QTest::addRow("unknown command 2") << unknownCommand;
    QTest::addRow("empty") << QByteArray();
}

void TestSimModel::badFramesGetNoAnswer() {
    QFETCH(QByteArray, frame);
    ControllerModel m;
    const auto itemsBefore = m.items();
    const auto statusBefore = m.status();
    // respond gives no value, ignoredCount counts the frame once, and items and status stay as
    // they were.
    QVERIFY(!m.respond(frame, 0));
    QCOMPARE(m.ignoredCount(), 1);
    QVERIFY(m.items() == itemsBefore);
    QVERIFY(m.status() == statusBefore);
}

void TestSimModel::interleaveRule_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("deliveredAt"); // -1: no answer reached the line
    QTest::addColumn<int>("deliveredLength");
    QTest::addColumn<int>("nextAt");
    QTest::addColumn<int>("interleaved");
    const QByteArray read10 = request(Func::ReadSource1);
    const QByteArray read12 = request(Func::ReadStatus);
    const QByteArray write = command(Func::Write, 6, 5);
    const QByteArray cmd = command(Func::Command, 3, 0);

    QTest::addRow("read, next well inside the wait") << read10 << -1 << 0 << 20 << 1;
    QTest::addRow("read, next just before wait less slack") << read10 << -1 << 0 << 359 << 1;
    QTest::addRow("read, next at wait less slack") << read10 << -1 << 0 << 360 << 0;
    QTest::addRow("read, next after the wait") << read10 << -1 << 0 << 405 << 0;
    QTest::addRow("status read, next at 159") << read12 << -1 << 0 << 159 << 1;
    QTest::addRow("status read, next at 160") << read12 << -1 << 0 << 160 << 0;
    // A complete eight-byte echo at 15 ms ends a write's wait at once: a request at 14 overlaps,
    // and one at 15 does not.
    QTest::addRow("write, next before the echo") << write << 15 << 8 << 14 << 1;
    QTest::addRow("write, next after the echo") << write << 15 << 8 << 15 << 0;
    QTest::addRow("command, next after the echo") << cmd << 20 << 8 << 21 << 0;
    // A write with no echo keeps its wait running until 460 ms.
    QTest::addRow("write without echo, next at 459") << write << -1 << 0 << 459 << 1;
    QTest::addRow("write without echo, next at 460") << write << -1 << 0 << 460 << 0;
    // An echo of 7 or 10 bytes does not end the wait, so a request at 100 still overlaps.
    QTest::addRow("short echo does not end the wait") << write << 15 << 7 << 100 << 1;
    QTest::addRow("long echo does not end the wait") << write << 15 << 10 << 100 << 1;
    // An echo at 600 ms changes nothing, because by 470 the 460 ms wait has already run out.
    QTest::addRow("echo after the tool gave up") << write << 600 << 8 << 470 << 0;
    // After a complete 14-byte read reply at 20 ms, the next request needs 4 ms more: 24 is clear
    // and 23 overlaps.
    QTest::addRow("read, next 4 ms after its reply") << read10 << 20 << 14 << 24 << 0;
    QTest::addRow("read, next 3 ms after its reply") << read10 << 20 << 14 << 23 << 1;
    // A 13- or 15-byte reply leaves the read's wait running.
    QTest::addRow("read, short reply does not end the wait") << read10 << 20 << 13 << 100 << 1;
    QTest::addRow("read, long reply does not end the wait") << read10 << 20 << 15 << 100 << 1;
}

void TestSimModel::interleaveRule() {
    QFETCH(QByteArray, first);
    QFETCH(int, deliveredAt);
    QFETCH(int, deliveredLength);
    QFETCH(int, nextAt);
    QFETCH(int, interleaved);
    ControllerModel m;
    const qint64 t0 = 10000;
    m.respond(first, t0);
    // Rows with deliveredAt -1 skip delivery, so only the wait timers decide.
    if (deliveredAt >= 0)
        m.replyDelivered(t0 + deliveredAt, deliveredLength);
    m.respond(request(Func::ReadSource1), t0 + nextAt);
    QCOMPARE(m.interleavedCount(), interleaved);
}

void TestSimModel::echoWaitEndsAtTheEighthByte() {
    ControllerModel m;
    const QByteArray write = command(Func::Write, 11, 220);
    // A late echo of the first try lands in the second try's wait: to the tool it is the echo.
    m.respond(write, 0);
    // The first try goes out at 0 and the retry at 500, past its 460 ms wait; the first try's echo
    // at 520 brings the eight bytes that end the retry's wait, so the read at 530 is clear.
    m.respond(write, 500);
    m.replyDelivered(520, 8);
    m.replyDelivered(521, 8); // the second try's own echo, left for the next discard
    m.respond(request(Func::ReadSource1), 530);
    QCOMPARE(m.interleavedCount(), 0);

    // Eight bytes in two pieces end the wait too.
    m.respond(write, 2000);
    // Three bytes leave the wait open, so the read at 2011 counts and the total becomes 1.
    m.replyDelivered(2010, 3);
    m.respond(request(Func::ReadSource1), 2011);
    QCOMPARE(m.interleavedCount(), 1);
    m.respond(write, 3000);
    // Three bytes and then five make eight, ending the wait; the read at 3013 is clear and the
    // total stays 1.
    m.replyDelivered(3010, 3);
    m.replyDelivered(3012, 5);
    m.respond(request(Func::ReadSource1), 3013);
    QCOMPARE(m.interleavedCount(), 1);

    // Nine bytes never make the count 8: the tool waits out its timer.
    m.respond(write, 4000);
    // The read at 4020 counts, raising the total to 2.
    m.replyDelivered(4010, 9);
    m.respond(request(Func::ReadSource1), 4020);
    QCOMPARE(m.interleavedCount(), 2);
    m.resetInterleavedCount();
    QCOMPARE(m.interleavedCount(), 0);
}

void TestSimModel::changeHandlerSeesWritesCommandsAndOverlaps() {
    ControllerModel m;
    int calls = 0;
    // The handler fires on a write and on a command but not on a lone read; a read 10 ms after
    // another read overlaps it and fires it a third time.
    m.setChangeHandler([&calls] { ++calls; });
    m.respond(command(Func::Write, 11, 230), 0);
    QCOMPARE(calls, 1);
    m.respond(command(Func::Command, 4, 0), 1000);
    QCOMPARE(calls, 2);
    m.respond(request(Func::ReadSource1), 2000);
    QCOMPARE(calls, 2);
    m.respond(request(Func::ReadSource1), 2010);
    QCOMPARE(calls, 3);
}

QTEST_GUILESS_MAIN(TestSimModel)
#include "test_sim_model.moc"
