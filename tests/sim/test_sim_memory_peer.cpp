// The model behind an in-memory port, driven through the real link: confirmed writes, silence,
// damaged echoes, late answers, and reads answered within the tool's wait.

#include "link.h"
#include "link_helpers.h"
#include "memory_peer.h"
#include "replies.h"
#include "scripted_prompter.h"
#include "sim_test_util.h"
#include "texts.h"

#include <QSignalSpy>
#include <QTest>

using namespace qmx;
using namespace qmx::sim;

namespace {

// Members are built in declaration order, so model and port exist before peer and link are built
// from them.
struct Rig {
    ControllerModel model{3};
    MemoryPort port;
    MemoryPeer peer{model};
    ScriptedPrompter prompter;
    Link link{port};

    Rig() {
        peer.attach(port);
        port.open(PortDevice::com(1), ControllerLine);
    }

    // Returns promptedWrite's result; any prompt it raises takes its answer from prompter.answers
    // and is recorded in prompter.asked.
    bool write(std::uint8_t item, quint16 value) {
        return promptedWrite(link, prompter, item, value);
    }
};

} // namespace

class TestSimMemoryPeer : public QObject {
    Q_OBJECT
private slots:
    void writeConfirmedInOneTry();
    void silentModelLeadsToThePrompt();
    void corruptEchoFailsEachTryAtOnce();
    void faultDelayMakesTheEchoLate();
    void readAnsweredWithinTheWait();
    void commandThroughTheLink();
    void closedPortGetsNothing();
};

void TestSimMemoryPeer::writeConfirmedInOneTry() {
    Rig r;
    QVERIFY(r.write(11, 220));
    // One frame on the line and no prompt means the echo confirmed the write on its first try.
    QCOMPARE(r.port.sent().size(), 1);
    QCOMPARE(r.port.sent().first().bytes, QByteArray::fromHex("0102000B00DC5108"));
    QVERIFY(r.prompter.asked.isEmpty());

    QVERIFY(r.write(14, 231));
    QCOMPARE(r.model.item(11), std::uint16_t(220));
    QCOMPARE(r.model.item(14), std::uint16_t(231));
    // The second write starts only after the first exchange has ended, so the model counts no
    // overlap.
    QCOMPARE(r.model.interleavedCount(), 0);
}

void TestSimMemoryPeer::silentModelLeadsToThePrompt() {
    Rig r;
    FaultSettings s;
    s.silent = true;
    r.peer.faults().setSettings(s);
    r.prompter.answers = {PromptAnswer::Cancel};
    QVERIFY(!r.write(11, 220));
    // With a silent model, three tries go out before the prompt appears, and Cancel then makes the
    // write fail.
    QCOMPARE(r.port.sent().size(), 3);
    QCOMPARE(r.prompter.asked.size(), 1);
    QCOMPARE(r.prompter.asked.first().buttons, PromptButtons::RetryCancel);
    QCOMPARE(r.prompter.asked.first().text, text(Text::CommFail, Language::English));
    // The model took the write; only the answer was lost.
    QCOMPARE(r.model.item(11), std::uint16_t(220));
    QCOMPARE(r.model.interleavedCount(), 0);
}

void TestSimMemoryPeer::corruptEchoFailsEachTryAtOnce() {
    Rig r;
    FaultSettings s;
    s.corruptEcho = true;
    r.peer.faults().setSettings(s);
    // Retry and then Cancel give two rounds of three tries, so six frames and two prompts.
    r.prompter.answers = {PromptAnswer::Retry, PromptAnswer::Cancel};
    QVERIFY(!r.write(6, 5));
    QCOMPARE(r.port.sent().size(), 6);
    QCOMPARE(r.prompter.asked.size(), 2);
    // Each try followed its damaged echo at once, never during the wait for it.
    const auto &sent = r.port.sent();
    // Every gap between sends is shorter than the echo wait, so each damaged echo ended its try
    // before the timer did.
    for (int i = 1; i < sent.size(); ++i)
        QVERIFY(sent[i].atMs - sent[i - 1].atMs < Link::EchoWaitMs);
    QCOMPARE(r.model.interleavedCount(), 0);
}

void TestSimMemoryPeer::faultDelayMakesTheEchoLate() {
    Rig r;
    FaultSettings s;
    // The peer's delay is 100 ms past the link's echo wait, so the command gives up first.
    s.delayMs = Link::EchoWaitMs + 100;
    r.peer.faults().setSettings(s);
    QSignalSpy replied(&r.peer, &MemoryPeer::replied);
    QCOMPARE(r.link.command(commandFrame(Func::Write, 7, 9)), EchoResult::NoEcho);
    QVERIFY(replied.isEmpty());
    // The eight-byte echo then arrives and sits unread in the port.
    QVERIFY(replied.wait(1000)); // it does come, too late
    QCOMPARE(r.port.bytesWaiting(), 8);
}

void TestSimMemoryPeer::readAnsweredWithinTheWait() {
    Rig r;
    // Drift off keeps the four set voltages fixed, so the decoded words match them exactly.
    r.model.setDrift(false);
    r.model.setVoltages(1, {220, 219, 221, 300});
    const ReadResult read = r.link.read(Func::ReadSource1, Link::DataWaitMs);
    QVERIFY(read.accepted());
    QCOMPARE(r.port.sent().first().bytes, request(Func::ReadSource1));
    const auto w = decodeWordFields(view(read.reply), Func::ReadSource1);
    QCOMPARE(w.check, ReplyCheck::Accepted);
    QCOMPARE(w.values, (std::vector<std::uint16_t>{220, 219, 221, 300}));
}

void TestSimMemoryPeer::commandThroughTheLink() {
    Rig r;
    // Command 4 sets the model's mode to 1, and the frame on the line must match the expected
    // bytes, CRC included.
    QCOMPARE(r.link.command(commandFrame(Func::Command, 4, 0)), EchoResult::Confirmed);
    QCOMPARE(r.port.sent().first().bytes, QByteArray::fromHex("010D00040000CA6D"));
    QCOMPARE(r.model.status().mode, std::uint8_t(1));
}

void TestSimMemoryPeer::closedPortGetsNothing() {
    Rig r;
    QSignalSpy replied(&r.peer, &MemoryPeer::replied);
    // This request's answer would be due on a port that is closed before it can arrive.
    r.port.write(request(Func::ReadStatus));
    r.port.close();
    // A second port on the same peer: answers come in order, so once its answer is in, the
    // first one has had its turn.
    MemoryPort other;
    r.peer.attach(other);
    other.open(PortDevice::com(1), ControllerLine);
    other.write(request(Func::ReadDelays));
    QVERIFY(replied.wait(1000));
    // Only one reply comes out, and it is the other port's answer: the closed port's request got
    // nothing.
    QCOMPARE(replied.size(), 1);
    QCOMPARE(replied.first().first().toByteArray(), r.model.dataReply(4));
    QCOMPARE(other.readAll(), r.model.dataReply(4));
}

QTEST_GUILESS_MAIN(TestSimMemoryPeer)
#include "test_sim_memory_peer.moc"
