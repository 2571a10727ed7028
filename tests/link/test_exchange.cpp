#include "link.h"
#include "memory_port.h"
#include "port_selection.h"
#include "scripted_peer.h"
#include "test_prompter.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;

namespace {
struct Rig {
    MemoryPort port;
    ScriptedPeer peer;
    TestPrompter prompter;
    Link link;
    explicit Rig(std::uint8_t lang = 0) : link(port, prompter, lang) {
        port.setPeer(&peer);
        openingSequence(port, 1);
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
        QVERIFY(rig.link.Send_Com_String(QStringLiteral("220"), 11));
        QCOMPARE(rig.frames(), QList<QByteArray>{QByteArray::fromHex("0102000B00DC5108")});
        QVERIFY(rig.link.Rx_OK);
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    void valueConversionOnTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("valueBytes");
        QTest::addRow("1000") << "1000" << QByteArray::fromHex("03E8");
        QTest::addRow("2.5") << "2.5" << QByteArray::fromHex("0002");
        QTest::addRow("3.5") << "3.5" << QByteArray::fromHex("0004");
        QTest::addRow("empty") << "" << QByteArray::fromHex("0000");
    }
    void valueConversionOnTheLine() {
        QFETCH(QString, text);
        QFETCH(QByteArray, valueBytes);
        Rig rig;
        QVERIFY(rig.link.Send_Com_String(text, 12));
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
        QVERIFY(!rig.link.Send_Com_String(QStringLiteral("220"), 11));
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
        Rig rig(1);
        rig.peer.answer = [](const QByteArray &) { return QByteArray(); };
        QVERIFY(!rig.link.Send_Com_String(QStringLiteral("1"), 1));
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
        QVERIFY(!rig.link.Send_Com_String(QStringLiteral("220"), 11));
        const auto &s = rig.port.sent();
        QCOMPARE(s.size(), 3);
        for (int i = 1; i < 3; ++i)
            QVERIFY2(s[i].atMs - s[i - 1].atMs < 250, "the next try must not wait out the timer");
    }

    void longerAnswerRunsIntoTheTimeout() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &b) { return b + QByteArray(1, '\0'); };
        rig.prompter.answer(PromptAnswer::Cancel);
        QVERIFY(!rig.link.Send_Com_String(QStringLiteral("5"), 6));
        QCOMPARE(rig.port.sent().size(), 3);
    }

    void replyTimerTicksOnce500msAfterTheSend() {
        Rig rig;
        QSignalSpy ticks(&rig.link, &Link::replyTimerTicked);
        QElapsedTimer t;
        t.start();
        QVERIFY(rig.link.Send_Com_String(QStringLiteral("220"), 11));
        QVERIFY(t.elapsed() < 400); // the echo ended the wait early
        QVERIFY(!rig.link.Rx_Timeout);
        QVERIFY(ticks.wait(1000));
        const qint64 sinceSend = rig.port.elapsedMs() - rig.port.sent().last().atMs;
        QVERIFY2(sinceSend >= 495 && sinceSend < 650, qPrintable(QString::number(sinceSend)));
        QVERIFY(rig.link.Rx_Timeout);
        QVERIFY(!ticks.wait(700));
        QCOMPARE(ticks.size(), 1);
    }

    void outOfRangeSendsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("fragment");
        QTest::addRow("negative zh") << "-5" << 0 << "0到32767";
        QTest::addRow("negative en") << "-5" << 1 << "0 to 32767";
        QTest::addRow("too large en") << "40000" << 1 << "40000";
    }
    void outOfRangeSendsNothing() {
        QFETCH(QString, text);
        QFETCH(int, lang);
        QFETCH(QString, fragment);
        Rig rig(static_cast<std::uint8_t>(lang));
        QVERIFY(!rig.link.Send_Com_String(text, 11));
        QVERIFY(rig.port.sent().isEmpty());
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages()[0].buttons, PromptButtons::Ok);
        QVERIFY2(rig.prompter.messages()[0].text.contains(fragment),
                 qPrintable(rig.prompter.messages()[0].text));
    }

    void closedPortFailsToTheCaller() {
        Rig rig;
        rig.port.setPortOpen(false);
        QVERIFY_THROWS_EXCEPTION(PortError, rig.link.Send_Com_String(QStringLiteral("1"), 1));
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
            rig.link.Send_Com_String(QStringLiteral("220"), 11);
            order << "write ends";
        });
        QVERIFY(!tickRan);
        QTRY_COMPARE(order, (QStringList{"write begins", "write ends", "command"}));
        QVERIFY(!rig.link.busy());
        QVERIFY(rig.link.tryRunExclusive([&] { tickRan = true; }));
        QVERIFY(tickRan);
    }

    void shutdownEndsAWaitAtOnce() {
        Rig rig;
        rig.peer.answer = [](const QByteArray &) { return QByteArray(); };
        QTimer::singleShot(50, &rig.link, [&] { rig.link.shutdown(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!rig.link.Send_Com_String(QStringLiteral("1"), 1));
        QVERIFY(t.elapsed() < 400);
        QCOMPARE(rig.port.sent().size(), 1);
        QVERIFY(rig.prompter.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ExchangeTest)
#include "test_exchange.moc"
