#include "item_write.h"
#include "link.h"
#include "memory_port.h"
#include "port_selection.h"
#include "prompts.h"
#include "scripted_peer.h"
#include "test_prompter.h"
#include "value_text.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;

namespace {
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
        QCOMPARE(second.received, 14); // the reply to function 10
        QCOMPARE(quint8(second.reply[1]), quint8(10));
        QCOMPARE(second.check, ReplyCheck::WrongFunction);
        QVERIFY(!second.accepted());
        QVERIFY(!wire.last().sent);
        QCOMPARE(wire.last().fate, RxFate::WrongFunction);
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
        // 10 sent, no reply; 11 sent, and the late reply to 10 arrives in its wait; 4 sent,
        // nothing.
        QCOMPARE(wire.size(), 6);
        QCOMPARE(wire[0].bytes, f10);
        QCOMPARE(wire[1].fate, RxFate::NoReply);
        QVERIFY(wire[1].bytes.isEmpty());
        QCOMPARE(wire[1].request, f10);
        QCOMPARE(wire[1].requestAtMs, wire[0].atMs);
        QVERIFY(!wire[1].roundTripMs());
        QCOMPARE(wire[3].fate, RxFate::WrongFunction);
        QCOMPARE(wire[3].request, f11);
        QCOMPARE(wire[3].requestAtMs, wire[2].atMs);
        // The reply left 450 ms after the first request, some 50 ms into the second wait.
        QVERIFY(wire[3].roundTripMs());
        QVERIFY2(*wire[3].roundTripMs() >= 20 && *wire[3].roundTripMs() < 300,
                 qPrintable(QString::number(*wire[3].roundTripMs())));
        QCOMPARE(wire[5].fate, RxFate::NoReply);
        QCOMPARE(wire[5].request, f4);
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
        rig.port.setPortOpen(false);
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
