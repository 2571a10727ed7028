#include "item_write.h"
#include "link.h"
#include "memory_port.h"
#include "overlap_watch.h"
#include "port_selection.h"
#include "prompts.h"
#include "scripted_peer.h"
#include "test_prompter.h"
#include "value_text.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace qmx;

namespace {
// A data reply of `length` bytes to the request's function, with a correct CRC.
QByteArray dataReply(const QByteArray &request, int length) {
    QByteArray r(length, '\0');
    r[0] = 1;
    r[1] = request[1];
    r[5] = char(220);
    const Crc c = crcOf(byteSpan(r).first(std::size_t(length - 2)));
    r[length - 2] = char(c.hi);
    r[length - 1] = char(c.lo);
    return r;
}

struct Rig {
    MemoryPort port;
    ScriptedPeer peer;
    TestPrompter prompter;
    Language language;
    Link link;
    explicit Rig(Language l = Language::Chinese) : language(l), link(port) {
        port.setPeer(&peer);
        openingSequence(port, 1);
    }
    // One item written as the operations write it: tries in series of three, and the
    // operator's Retry or Cancel between series.
    bool write(std::uint8_t item, quint16 value) {
        return writeItem(link, item, value,
                         [this] { return retryAfterFailures(prompter, language); });
    }
    QList<QByteArray> frames() const {
        QList<QByteArray> out;
        for (const auto &s : port.sent())
            out << s.bytes;
        return out;
    }
};
} // namespace

class ExchangeTest : public QObject {
    Q_OBJECT
private slots:
    void confirmedWriteTakesOneTry() {
        Rig rig;
        QSignalSpy confirmed(&rig.link, &Link::writeConfirmed);
        QVERIFY(rig.write(11, 220));
        QCOMPARE(rig.frames(), QList<QByteArray>{QByteArray::fromHex("0102000B00DC5108")});
        QCOMPARE(confirmed.size(), 1);
        QCOMPARE(confirmed[0][0].value<std::uint8_t>(), std::uint8_t(11));
        QCOMPARE(confirmed[0][1].value<quint16>(), quint16(220));
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    // A typed text reaches the line only as the number checkValue made of it; a text that is not
    // a whole number never becomes a frame.
    void valueConversionOnTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("valueBytes"); // empty: refused, nothing to send
        QTest::addRow("1000") << "1000" << QByteArray::fromHex("03E8");
        QTest::addRow("2.5") << "2.5" << QByteArray();
        QTest::addRow("3.5") << "3.5" << QByteArray();
        QTest::addRow("empty") << "" << QByteArray::fromHex("0000");
        QTest::addRow("ideographic space")
            << QStringLiteral("\u3000230") << QByteArray::fromHex("00E6");
    }
    void valueConversionOnTheLine() {
        QFETCH(QString, text);
        QFETCH(QByteArray, valueBytes);
        Rig rig;
        const CheckedValue c = checkValue(text, 0, MaxWireValue);
        QCOMPARE(c.ok(), !valueBytes.isEmpty());
        if (!c.ok())
            return;
        QVERIFY(rig.write(12, *c.value));
        QCOMPARE(rig.frames().size(), 1);
        QCOMPARE(rig.frames().first().mid(4, 2), valueBytes);
    }

    void silentControllerThreeTriesThenRetryOrCancel() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &) { return QByteArray(); };
        rig.prompter.answer(PromptAnswer::Retry);
        rig.prompter.answer(PromptAnswer::Cancel);
        QElapsedTimer t;
        t.start();
        QVERIFY(!rig.write(11, 220));
        QCOMPARE(rig.frames().size(), 6); // two series of three
        QCOMPARE(rig.prompter.messages().size(), 2);
        QCOMPARE(rig.prompter.messages()[0].buttons, PromptButtons::RetryCancel);
        QCOMPARE(rig.prompter.messages()[0].text, QStringLiteral("通讯失败！"));
        QCOMPARE(rig.prompter.messages()[0].title, QStringLiteral("写入错误"));
        // Every try waited out its 500 ms.
        const auto &s = rig.port.sent();
        for (int i = 1; i < 3; ++i)
            QVERIFY2(s[i].atMs - s[i - 1].atMs >= 495,
                     qPrintable(QString::number(s[i].atMs - s[i - 1].atMs)));
        QVERIFY(t.elapsed() >= 6 * 495);
    }

    void englishFailureText() {
        Rig rig(Language::English);
        rig.peer.answer = [](const QByteArray &) { return QByteArray(); };
        QVERIFY(!rig.write(1, 1));
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages()[0].text, QStringLiteral("Communication fail！"));
        QCOMPARE(rig.prompter.messages()[0].title, QStringLiteral("Write error"));
    }

    void echoDifferingInLastByteFailsAtOnce() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &b) {
            QByteArray e = b;
            e[7] = char(e[7] ^ 0x01);
            return e;
        };
        QVERIFY(!rig.write(11, 220));
        const auto &s = rig.port.sent();
        QCOMPARE(s.size(), 3);
        for (int i = 1; i < 3; ++i)
            QVERIFY2(s[i].atMs - s[i - 1].atMs < 250, "the next try must not wait out the timer");
    }

    void longerAnswerRunsIntoTheTimeout() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &b) { return b + QByteArray(1, '\0'); };
        rig.prompter.answer(PromptAnswer::Cancel);
        QVERIFY(!rig.write(6, 5));
        QCOMPARE(rig.port.sent().size(), 3);
    }

    // The echo ends the exchange early; its 500 ms wait still runs out in the background, once,
    // for the pause the operations take after a confirmed write.
    void replyTimerTicksOnce500msAfterTheSend() {
        Rig rig;
        QElapsedTimer t;
        t.start();
        QVERIFY(rig.write(11, 220));
        QVERIFY(t.elapsed() < 400); // the echo ended the wait early
        rig.link.settleEcho();
        const qint64 sinceSend = rig.port.elapsedMs() - rig.port.sent().last().atMs;
        QVERIFY2(sinceSend >= 495 && sinceSend < 650, qPrintable(QString::number(sinceSend)));
        // The wait has run out: waiting for it again returns at once.
        t.restart();
        rig.link.settleEcho();
        QVERIFY2(t.elapsed() < 50, qPrintable(QString::number(t.elapsed())));
    }

    // A wait belongs to the exchange that armed it: the echo wait of a write running out in the
    // background does not cut short the full wait of the read that follows.
    void aStaleWaitDoesNotEndTheNextOne() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &b) { return b.size() == 8 ? b : QByteArray(); };
        QVERIFY(rig.write(11, 220)); // its echo wait runs out about 500 ms after this send
        rig.link.settle(200);
        const ReadResult r = rig.link.read(Func::ReadStatus, Link::DataWaitMs);
        const auto &s = rig.port.sent();
        QCOMPARE(s.size(), 2);
        const qint64 waited = rig.port.elapsedMs() - s[1].atMs;
        QVERIFY2(waited >= 395, qPrintable(QString::number(waited)));
        QCOMPARE(r.received, 0);
        QVERIFY(!r.accepted());
    }

    // A write of a text outside the wire's range sends nothing: the one check refuses it before
    // there is a number to write. The operations show the refusal with the range they enforce.
    void outOfRangeSendsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ValueProblem>("problem");
        QTest::addRow("negative") << "-5" << ValueProblem::NotWholeNumber;
        QTest::addRow("too large") << "40000" << ValueProblem::OutOfRange;
        QTest::addRow("blank-prefixed, too large")
            << QStringLiteral("\u300040000") << ValueProblem::OutOfRange;
    }
    void outOfRangeSendsNothing() {
        QFETCH(QString, text);
        QFETCH(ValueProblem, problem);
        const CheckedValue c = checkValue(text, 0, MaxWireValue);
        QCOMPARE(c.problem, problem);
        QVERIFY(!c.value);
    }

    // Functions 10, 11 and 12 all answer 14 bytes: a reply that comes after its own wait is in
    // the next request's buffer at the next wait's end, and must not be taken for that answer.
    // The wire trace (qmx920.link at debug level) shows every frame sent and every byte received
    // with what became of it, and nothing that did not come.
    void traceMarksEveryByteReceived() {
        static QStringList lines;
        lines.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("qmx920.link.debug=true"));
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &m) {
                if (QLatin1String(c.category) == QLatin1String("qmx920.link"))
                    lines << m;
            });
        Rig rig;
        // A reply of 13 bytes, a good one with a wrong CRC, and an echo that is confirmed.
        rig.peer.answer = [](const QByteArray &request) {
            if (request.size() == 8)
                return request;
            QByteArray r(14, '\0');
            r[0] = 1;
            r[1] = request[1];
            if (request[1] == char(Func::ReadSource1))
                return r.left(13);
            return r; // CRC 00 00: wrong
        };
        rig.port.deliver(QByteArray::fromHex("AA55")); // noise before any request
        rig.link.read(Func::ReadSource1, Link::DataWaitMs);
        rig.link.read(Func::ReadSource2, Link::DataWaitMs);
        QVERIFY(rig.write(11, 220));
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QStringLiteral("qmx920.link.debug=false"));

        const auto rx = [](const QString &l) { return l.contains(QStringLiteral(" RX ")); };
        QStringList received;
        for (const QString &l : lines)
            if (rx(l))
                received << l.mid(l.indexOf(QStringLiteral(" RX ")) + 1);
        QCOMPARE(received,
                 (QStringList{QStringLiteral("RX AA 55 Stray"),
                              QStringLiteral("RX 01 0A 00 00 00 00 00 00 00 00 00 00 00 "
                                             "WrongLength"),
                              QStringLiteral("RX 01 0B 00 00 00 00 00 00 00 00 00 00 00 00 "
                                             "BadCrc"),
                              QStringLiteral("RX 01 02 00 0B 00 DC 51 08 Taken")}));
        QCOMPARE(int(std::count_if(lines.begin(), lines.end(),
                                   [](const QString &l) { return l.contains(u" TX "); })),
                 3);
    }

    void lateReplyIsNotTakenForTheNextRequest() {
        Rig rig;
        rig.peer.delayMs = 450; // past the 400 ms wait, inside the next one
        rig.peer.answer = [](const QByteArray &request) {
            QByteArray r(14, '\0');
            r[0] = 1;
            r[1] = request[1];
            r[5] = char(220);
            const Crc c = crcOf(byteSpan(r).first(12));
            r[12] = char(c.hi);
            r[13] = char(c.lo);
            return r;
        };
        QList<WireEvent> wire;
        QObject::connect(&rig.link, &Link::wire, [&wire](const WireEvent &e) { wire << e; });
        const ReadResult first = rig.link.read(Func::ReadSource1, Link::DataWaitMs);
        QCOMPARE(first.received, 0);
        const ReadResult second = rig.link.read(Func::ReadSource2, Link::DataWaitMs);
        // The reply to function 10 came in this wait: it is 10's late answer, and 11 had none.
        QCOMPARE(second.received, 0);
        QVERIFY(second.reply.isEmpty());
        QVERIFY(!second.accepted());
        QCOMPARE(readFault(second), ReadFault::NoReply);
        QVERIFY(!wire.last().sent);
        QCOMPARE(wire.last().fate, RxFate::NoReply);
        QCOMPARE(wire.last().request, toByteArray(requestFrame(Func::ReadSource2)));
        const WireEvent &late = wire.at(wire.size() - 2);
        QCOMPARE(late.fate, RxFate::Late);
        QCOMPARE(quint8(late.bytes[1]), quint8(10));
        QCOMPARE(late.request, toByteArray(requestFrame(Func::ReadSource1)));
    }

    // A late answer and the next request's own reply in one wait: the first is set apart as
    // late, the second is taken. A request asking the same as the unanswered one before it takes
    // a single frame as its own, since one frame cannot say whose it is.
    void lateAnswerIsSetApartFromTheNextReply_data() {
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("lateSeen");
        QTest::addRow("another function") << int(Func::ReadSource2) << true;
        QTest::addRow("the same function") << int(Func::ReadSource1) << false;
    }

    void lateAnswerIsSetApartFromTheNextReply() {
        QFETCH(int, second);
        QFETCH(bool, lateSeen);
        Rig rig;
        rig.link.setReadWait(ReadWait::UntilReply);
        int asked = 0;
        rig.peer.delayOf = [&asked](const QByteArray &) { return ++asked == 1 ? 250 : 60; };
        rig.peer.answer = [](const QByteArray &request) {
            QByteArray r = QByteArray::fromHex("010A000800DC00DB00DD012C");
            r[1] = request[1];
            const Crc c = crcOf(byteSpan(r));
            return r + char(c.hi) + char(c.lo);
        };
        QList<WireEvent> wire;
        QObject::connect(&rig.link, &Link::wire, [&wire](const WireEvent &e) { wire << e; });
        QCOMPARE(rig.link.read(Func::ReadSource1, 200).received, 0);
        const ReadResult r = rig.link.read(Func(second), 200);
        QVERIFY(r.accepted());
        QCOMPARE(quint8(r.reply[1]), quint8(second));
        QCOMPARE(wire.last().fate, RxFate::Taken);
        QCOMPARE(wire.last().request, toByteArray(requestFrame(Func(second))));
        const bool late = std::any_of(wire.begin(), wire.end(),
                                      [](const WireEvent &e) { return e.fate == RxFate::Late; });
        QCOMPARE(late, lateSeen);
    }

    // With a grace after the wait (the command line's), a read can tell a slow controller from
    // a silent one; the late reply is still not taken. A late echo is a command's late answer.
    void graceTellsLateFromSilent() {
        Rig rig;
        rig.link.setLateGraceMs(400);
        rig.peer.delayMs = 250;
        rig.peer.answer = [](const QByteArray &request) {
            if (request.size() == 8)
                return request;
            QByteArray r = QByteArray::fromHex("010A000800DC00DB00DD012C");
            const Crc c = crcOf(byteSpan(r));
            return r + char(c.hi) + char(c.lo);
        };
        QList<WireEvent> wire;
        QObject::connect(&rig.link, &Link::wire, [&wire](const WireEvent &e) { wire << e; });
        const ReadResult r = rig.link.read(Func::ReadSource1, 100);
        QVERIFY(!r.accepted());
        QVERIFY(r.late);
        QCOMPARE(readFault(r), ReadFault::Late);
        QCOMPARE(wire.last().fate, RxFate::Late);
        QVERIFY(*wire.last().roundTripMs() >= 240);

        rig.link.setLateGraceMs(0);
        const CommandFrame frame = commandFrame(Func::Write, 9, 264);
        QCOMPARE(rig.link.command(frame, 100), EchoResult::NoEcho);
        QCOMPARE(rig.link.read(Func::ReadSource1, 400).received, 14);
        const auto echo = std::find_if(wire.begin(), wire.end(), [](const WireEvent &e) {
            return e.fate == RxFate::Late && e.bytes.size() == 8;
        });
        QVERIFY(echo != wire.end());
        QCOMPARE(echo->request, toByteArray(frame));
    }

    // Each received event says which request it answers, when that left and when the answer's
    // last byte came: the bus monitor's round trip. A wait that ends empty says so too.
    void wireEventsNameTheRequestTheyAnswer() {
        Rig rig;
        rig.peer.delayMs = 450; // after the first wait, inside the second
        rig.peer.answer = [](const QByteArray &request) {
            if (request[1] != char(Func::ReadSource1))
                return QByteArray();
            QByteArray r = QByteArray::fromHex("010A000800DC00DB00DD012C");
            const Crc c = crcOf(byteSpan(r));
            return r + char(c.hi) + char(c.lo);
        };
        QList<WireEvent> wire;
        QObject::connect(&rig.link, &Link::wire, [&wire](const WireEvent &e) { wire << e; });
        rig.link.read(Func::ReadSource1, Link::DataWaitMs);
        rig.link.read(Func::ReadSource2, Link::DataWaitMs);
        rig.link.read(Func::ReadDelays, Link::DataWaitMs);
        const QByteArray f10 = toByteArray(requestFrame(Func::ReadSource1));
        const QByteArray f11 = toByteArray(requestFrame(Func::ReadSource2));
        const QByteArray f4 = toByteArray(requestFrame(Func::ReadDelays));
        // 10 sent, no reply; 11 sent, and the late reply to 10 arrives in its wait, 11 has none;
        // 4 sent, nothing.
        QCOMPARE(wire.size(), 7);
        QCOMPARE(wire[0].bytes, f10);
        QCOMPARE(wire[1].fate, RxFate::NoReply);
        QVERIFY(wire[1].bytes.isEmpty());
        QCOMPARE(wire[1].request, f10);
        QCOMPARE(wire[1].requestAtMs, wire[0].atMs);
        QVERIFY(!wire[1].roundTripMs());
        QCOMPARE(wire[2].bytes, f11);
        // The late answer names its own request, and its round trip runs from that request to
        // when its bytes came, not to the end of the wait it fell into.
        QCOMPARE(wire[3].fate, RxFate::Late);
        QCOMPARE(wire[3].request, f10);
        QCOMPARE(wire[3].requestAtMs, wire[0].atMs);
        QVERIFY(wire[3].roundTripMs());
        QVERIFY2(*wire[3].roundTripMs() >= 440,
                 qPrintable(QString::number(*wire[3].roundTripMs())));
        QCOMPARE(wire[3].atMs, wire[3].arrivedAtMs);
        QVERIFY(wire[3].atMs < wire[4].atMs);
        QCOMPARE(wire[4].fate, RxFate::NoReply);
        QCOMPARE(wire[4].request, f11);
        QCOMPARE(wire[6].fate, RxFate::NoReply);
        QCOMPARE(wire[6].request, f4);
    }

    // The first reply after the port opened again is stamped with the time it came, both after a
    // lost line and after a reopening by choice: bytes that came on the old connection and went
    // with it lend it no time of theirs.
    void replyAfterAReopeningIsStampedWhenItCame_data() {
        QTest::addColumn<bool>("lost");
        QTest::addRow("line lost") << true;
        QTest::addRow("port chosen again") << false;
    }
    void replyAfterAReopeningIsStampedWhenItCame() {
        QFETCH(bool, lost);
        Rig rig;
        rig.peer.answer = [](const QByteArray &request) { return dataReply(request, 14); };
        QList<WireEvent> wire;
        QObject::connect(&rig.link, &Link::wire, [&wire](const WireEvent &e) { wire << e; });
        rig.port.deliver(QByteArray(19, '\x55')); // came, never read
        rig.link.settle(20);
        if (lost) {
            rig.port.vanish();
            rig.port.setAvailable({1});
        } else {
            rig.port.close();
        }
        openingSequence(rig.port, 1);
        QVERIFY(rig.link.read(Func::ReadSource1, Link::DataWaitMs).accepted());
        const auto taken = std::find_if(wire.begin(), wire.end(), [](const WireEvent &e) {
            return !e.sent && e.fate == RxFate::Taken;
        });
        QVERIFY(taken != wire.end());
        QVERIFY(taken->roundTripMs());
        QVERIFY2(*taken->roundTripMs() >= rig.peer.delayMs && *taken->roundTripMs() < 200,
                 qPrintable(QString::number(*taken->roundTripMs())));
    }

    // An echo that never comes is a wait without reply; a partial one is discarded by length.
    void commandWithoutEchoSaysNoReply() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &) { return QByteArray(); };
        QList<WireEvent> wire;
        QObject::connect(&rig.link, &Link::wire, [&wire](const WireEvent &e) { wire << e; });
        const CommandFrame frame = commandFrame(Func::Write, 9, 264);
        QCOMPARE(rig.link.command(frame, 100), EchoResult::NoEcho);
        QCOMPARE(wire.size(), 2);
        QCOMPARE(wire[1].fate, RxFate::NoReply);
        QCOMPARE(wire[1].request, toByteArray(frame));
    }

    void closedPortFailsToTheCaller() {
        Rig rig;
        rig.port.close();
        QVERIFY_THROWS_EXCEPTION(PortError, rig.write(1, 1));
    }

    void guardQueuesOperatorsAndDropsTicks() {
        Rig rig;
        QStringList order;
        bool tickRan = false;
        rig.link.runExclusive(QStringLiteral("write"), [&] {
            order << "write begins";
            QVERIFY(rig.link.busy());
            // Something clicked during the wait is queued; a tick is dropped.
            rig.link.runExclusive(QStringLiteral("command"), [&] { order << "command"; });
            rig.link.runExclusive(QStringLiteral("command"), [&] { order << "command again"; });
            QVERIFY(!rig.link.tryRunExclusive([&] { tickRan = true; }));
            rig.write(11, 220);
            order << "write ends";
        });
        QVERIFY(!tickRan);
        QTRY_COMPARE(order, (QStringList{"write begins", "write ends", "command"}));
        QVERIFY(!rig.link.busy());
        QVERIFY(rig.link.tryRunExclusive([&] { tickRan = true; }));
        QVERIFY(tickRan);
    }

    // The busy rule on its own: inside a running operation with nothing queued, a tick still
    // finds the link held and does not run.
    void tickInsideARunningOperationIsDropped() {
        Rig rig;
        bool ran = false, refused = false, queuedDuring = true;
        rig.link.runExclusive(QStringLiteral("write"), [&] {
            queuedDuring = rig.link.hasQueued();
            refused = !rig.link.tryRunExclusive([&] { ran = true; });
        });
        QVERIFY(!queuedDuring);
        QVERIFY(refused);
        QVERIFY(!ran);
        QVERIFY(!rig.link.busy());
    }

    // The queue rule on its own: between the end of the holder and the start of the operation it
    // queued, the link is free but promised; a tick that comes then gives way.
    void tickGivesWayToAQueuedOperation() {
        Rig rig;
        QStringList order;
        rig.link.runExclusive(QStringLiteral("write"), [&] {
            rig.link.runExclusive(QStringLiteral("command"), [&] { order << "command"; });
        });
        QVERIFY(!rig.link.busy());
        QVERIFY(rig.link.hasQueued());
        QVERIFY(!rig.link.tryRunExclusive([&] { order << "tick"; }));
        QTRY_COMPARE(order, QStringList{"command"});
        QVERIFY(rig.link.tryRunExclusive([&] { order << "tick"; }));
        QCOMPARE(order, (QStringList{"command", "tick"}));
    }

    // The soak's judge of overlapping exchanges, on the link's own record: a second sender
    // that ignores the guard (a timer sending during a read's wait) is caught; the same
    // exchanges one after another through the guard are not.
    void overlapWatchCatchesASecondSender() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &b) {
            return b.size() == 8 ? b : dataReply(b, int(replyLength(Func(quint8(b[1])))));
        };
        const CommandFrame automatic = commandFrame(Func::Command, 3, 0);
        {
            const OverlapWatch watch(rig.link);
            QTimer::singleShot(50, &rig.link, [&] { rig.link.command(automatic); });
            rig.link.read(Func::ReadSource1, Link::DataWaitMs);
            QCOMPARE(watch.overlaps(), 1);
            QVERIFY2(watch.found().first().startsWith(QStringLiteral("01 0D 00 03")),
                     qPrintable(watch.found().first()));
        }
        const OverlapWatch watch(rig.link);
        bool done = false;
        rig.link.runExclusive(QStringLiteral("read"),
                              [&] { rig.link.read(Func::ReadSource1, Link::DataWaitMs); });
        QTimer::singleShot(50, &rig.link, [&] {
            rig.link.runExclusive(QStringLiteral("command"), [&] {
                rig.link.command(automatic);
                done = true;
            });
        });
        rig.link.runExclusive(QStringLiteral("read again"),
                              [&] { rig.link.read(Func::ReadSource2, Link::DataWaitMs); });
        QTRY_VERIFY(done);
        QCOMPARE(watch.overlaps(), 0);
    }

    // The windows' reads wait their whole time whatever came: a link reads that way unless told
    // otherwise.
    void windowsReadWaitsItsFullTime() {
        Rig rig;
        QCOMPARE(rig.link.readWait(), ReadWait::Full);
        rig.peer.answer = [](const QByteArray &request) { return dataReply(request, 14); };
        const ReadResult r = rig.link.read(Func::ReadSource1, Link::DataWaitMs);
        QVERIFY(r.accepted());
        const qint64 waited = rig.port.elapsedMs() - rig.port.sent().last().atMs;
        QVERIFY2(waited >= 395, qPrintable(QString::number(waited)));
    }

    // A read that ends at its reply judges every answer exactly as the full wait does; only a
    // complete reply that checks out ends the wait early.
    void readUntilReplyJudgesAsTheFullWait_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("early");
        QTest::addRow("good reply") << "good" << true;
        QTest::addRow("wrong CRC") << "crc" << false;
        QTest::addRow("one byte short") << "short" << false;
        QTest::addRow("one byte long, in one go") << "long" << false;
        QTest::addRow("reply to another function") << "other" << false;
        QTest::addRow("no answer") << "none" << false;
    }
    void readUntilReplyJudgesAsTheFullWait() {
        QFETCH(QString, answer);
        QFETCH(bool, early);
        ReadResult results[2];
        qint64 waited[2] = {};
        for (ReadWait mode : {ReadWait::Full, ReadWait::UntilReply}) {
            Rig rig;
            rig.link.setReadWait(mode);
            rig.peer.answer = [&](const QByteArray &request) {
                QByteArray r = dataReply(request, 14);
                if (answer == u"crc")
                    r[12] = char(r[12] ^ 0x01);
                else if (answer == u"short")
                    r.chop(1);
                else if (answer == u"long")
                    r.append('\0');
                else if (answer == u"other")
                    r = dataReply(QByteArray::fromHex("010B"), 14);
                else if (answer == u"none")
                    r.clear();
                return r;
            };
            const int i = mode == ReadWait::Full ? 0 : 1;
            results[i] = rig.link.read(Func::ReadSource1, Link::DataWaitMs);
            waited[i] = rig.port.elapsedMs() - rig.port.sent().last().atMs;
        }
        QCOMPARE(results[1].check, results[0].check);
        QCOMPARE(results[1].received, results[0].received);
        QCOMPARE(results[1].reply, results[0].reply);
        QVERIFY2(waited[0] >= 395, qPrintable(QString::number(waited[0])));
        if (early)
            QVERIFY2(waited[1] < 300, qPrintable(QString::number(waited[1])));
        else
            QVERIFY2(waited[1] >= 395, qPrintable(QString::number(waited[1])));
    }

    // After a read that ended at its reply the line stays quiet for 3.5 character times before
    // the next frame, a read or a write.
    void nextFrameWaitsForAQuietLine() {
        Rig rig;
        rig.link.setReadWait(ReadWait::UntilReply);
        rig.peer.answer = [](const QByteArray &request) {
            return request.size() == 8 ? request : dataReply(request, 9);
        };
        QList<qint64> arrivals;
        QObject::connect(&rig.port, &Port::bytesArrived, &rig.port,
                         [&] { arrivals << rig.port.elapsedMs(); });
        QVERIFY(rig.link.read(Func::ReadOptions, Link::DataWaitMs).accepted());
        QVERIFY(rig.link.read(Func::ReadDelays, Link::DataWaitMs).accepted());
        QVERIFY(rig.write(6, 5));
        const auto &s = rig.port.sent();
        QCOMPARE(s.size(), 3);
        QCOMPARE(arrivals.size(), 3);
        for (int i = 1; i < 3; ++i)
            QVERIFY2(s[i].atMs - arrivals[i - 1] >= Link::InterFrameGapMs,
                     qPrintable(QString::number(s[i].atMs - arrivals[i - 1])));
    }

    void shutdownEndsAWaitAtOnce() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &) { return QByteArray(); };
        QTimer::singleShot(50, &rig.link, [&] { rig.link.shutdown(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!rig.write(1, 1));
        QVERIFY(t.elapsed() < 400);
        QCOMPARE(rig.port.sent().size(), 1);
        QVERIFY(rig.prompter.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ExchangeTest)
#include "test_exchange.moc"
