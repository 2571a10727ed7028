/*
 * Tests the parameter page's Read against a simulated controller. A FormRig holds the form, port,
 * scripted peer, model and prompter. Each test sets what the peer answers, then runs the read
 * through readAndWait. The read must send the function 1 request and then the function 3 request.
 * It applies both replies to the page only when both are usable. Otherwise it leaves the page's
 * whole PageState snapshot as it was and shows one warning, or an Ok/Cancel offer when the
 * controller holds out-of-range values. answering turns a pair of replies into a peer script keyed
 * on the exact request frames.
 */
#include "controls.h"
#include "form_rig.h"
#include "parameter_read.h"
#include "read_check.h"
#include "reply_bytes.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;
using P = ScrollParam;

namespace {
// The two exact frames the read must send; answering matches incoming requests against them byte
// for byte, so any other frame gets no scripted reply.
const QByteArray Request1 = QByteArray::fromHex("010100001850");
const QByteArray Request3 = QByteArray::fromHex("01030000D8F1");
// Compared verbatim, spaces and carriage return included, so it must match the prompter's text
// character for character.
const QString NoResponseEn = QStringLiteral("Warning!       \rNo respond or data tranfer error!");

// The one message of a read that changed nothing because a reply was not usable.
void verifyNoResponseMessage(const FormRig &rig) {
    // Exactly one message, with this English text and title, is what every unusable-reply case
    // must produce.
    QCOMPARE(rig.prompter.messages().size(), 1);
    QCOMPARE(rig.prompter.messages().first().text, NoResponseEn);
    QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("warning"));
}

// A stop delay of 33 in the function 3 reply: a value the page does not hold at the start.
QByteArray paramsWithStopDelay33() {
    // Every other field keeps its default; the page starts with a stop delay of 60, so a wrongly
    // applied reply shows up as 33.
    ParamsBody p;
    p.stopDelay = 33;
    return paramsReply(p);
}

// A read started as the operator would, run to its end; both buttons are disabled whenever a
// request goes out, and the link is held.
void readAndWait(FormRig &rig) {
    // The spy is made before the click so that the finished signal cannot be missed.
    auto *read = rig.form.findChild<ParameterRead *>();
    QVERIFY(read);
    QSignalSpy done(read, &ParameterRead::finished);
    bool freeDuringRead = false;
    // Any handler a test already set is kept and called on, so its own effect on each frame still
    // happens; it is put back after the read.
    const auto previous = rig.peer.onFrame;
    rig.peer.onFrame = [&](const QByteArray &f) {
        // Checked as each frame reaches the peer, that is while a request is out; the |= keeps a
        // single lapse, so one frame seen with a free button or a free link fails the test.
        freeDuringRead |= rig.control<QPushButton>("Read_Command")->isEnabled() ||
                          rig.control<QPushButton>("Write_Command")->isEnabled() ||
                          !rig.form.link().busy();
        if (previous)
            previous(f);
    };
    // The read is bounded to 3000 ms; a read that never emits finished fails the QVERIFY below.
    rig.clickLater("Read_Command");
    QVERIFY(done.wait(3000));
    rig.peer.onFrame = previous;
    QVERIFY(!freeDuringRead);
    // After the read, both buttons must be enabled again and the link released, on failure paths
    // as well as on success.
    QVERIFY(rig.control<QPushButton>("Read_Command")->isEnabled());
    QVERIFY(rig.control<QPushButton>("Write_Command")->isEnabled());
    QVERIFY(!rig.form.link().busy());
}

// Maps Request1 to the first reply and Request3 to the second; any other request yields nullopt.
std::function<std::optional<QByteArray>(const QByteArray &)> answering(QByteArray to1,
                                                                       QByteArray to3) {
    return [to1, to3](const QByteArray &req) -> std::optional<QByteArray> {
        if (req == Request1)
            return to1;
        if (req == Request3)
            return to3;
        return std::nullopt;
    };
}
} // namespace

// Registered so that ParamsBody can be a QTest data column in
// replyThePageCannotTakeChangesNothing.
Q_DECLARE_METATYPE(ParamsBody)

class ParameterReadTest : public QObject {
    Q_OBJECT
private slots:
    void twoRequestsOnTheLineAndTheControllerValuesApplied() {
        FormRig rig;
        rig.model.setItem(1, 2); // source II main
        // These item numbers feed the checks below: item 2 the AC index, 3 the generator contact,
        // 6 Abnormal1, 9 OverVolt, 17 SwitchDelay, 18 OverClose and 19 the phase-loss box.
        rig.model.setItem(2, 0);
        rig.model.setItem(3, 0);
        rig.model.setItem(6, 30);
        rig.model.setItem(9, 250);
        rig.model.setItem(17, 12);
        rig.model.setItem(18, 25);
        rig.model.setItem(19, 1);
        // Painted white first so that the green afterwards can only come from this read.
        paintLamp(rig.control("RXD_Lamp"), Qt::white);
        readAndWait(rig);
        QCOMPARE(rig.frames(), (QList<QByteArray>{Request1, Request3}));
        // The second request waits out the full 400 ms of the first.
        QVERIFY(rig.port.sent()[1].atMs - rig.port.sent()[0].atMs >= 400);
        QVERIFY(rig.prompter.messages().isEmpty());
        QCOMPARE(lampColour(rig.control("RXD_Lamp")), QColor(0, 255, 0));
        ParameterPage &page = rig.page();
        QCOMPARE(page.priority(), Priority::Source2);
        QCOMPARE(page.acIndex(), 0);
        // A generator contact value of 0 reads as normally open, and 19 = 1 below checks the
        // phase-loss box.
        QCOMPARE(page.genContact(), GenContact::NormallyOpen);
        QCOMPARE(page.position(P::Abnormal1), 30);
        QCOMPARE(page.display(P::Abnormal1), QStringLiteral("30"));
        QCOMPARE(page.position(P::OverVolt), 250);
        QCOMPARE(page.display(P::SwitchDelay), QStringLiteral("12"));
        QCOMPARE(page.position(P::OverClose), 25);
        QCOMPARE(page.check1(), CheckChecked);
    }

    // Option codes 1 and 3 map to NoMain and Source1, while code 0 keeps the priority set before
    // the read. A gen value of 0 or 1 maps to open or closed, and 7 keeps the earlier contact. A
    // code the page has no meaning for is therefore not a refusal: the test also requires no
    // message.
    void optionCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("gen");
        QTest::addColumn<Priority>("priority");
        QTest::addColumn<GenContact>("contact");
        // The page starts at source II main and normally closed.
        QTest::addRow("0 leaves the priority")
            << 0 << 0 << Priority::Source2 << GenContact::NormallyOpen;
        QTest::addRow("1 no main") << 1 << 1 << Priority::NoMain << GenContact::NormallyClosed;
        QTest::addRow("3 source I") << 3 << 0 << Priority::Source1 << GenContact::NormallyOpen;
        QTest::addRow("gen 7 leaves the contact")
            << 3 << 7 << Priority::Source1 << GenContact::NormallyClosed;
    }
    void optionCodes() {
        QFETCH(int, code);
        QFETCH(int, gen);
        QFETCH(Priority, priority);
        QFETCH(GenContact, contact);
        FormRig rig;
        rig.page().setPriority(Priority::Source2);
        rig.page().setGenContact(GenContact::NormallyClosed);
        // The middle argument of optionsReply is the AC index; the rows vary only the priority
        // code and the gen value.
        rig.peer.script = answering(optionsReply(code, 1, gen), paramsReply({}));
        readAndWait(rig);
        QCOMPARE(rig.page().priority(), priority);
        QCOMPARE(rig.page().genContact(), contact);
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    void phaseLossFromFunction3_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("after");
        // Value 2 checks the box and 0 unchecks it, and a grey box is also cleared to unchecked by
        // 0.
        QTest::addRow("00 02 checks") << CheckUnchecked << 2 << CheckChecked;
        QTest::addRow("00 00 unchecks") << CheckChecked << 0 << CheckUnchecked;
        QTest::addRow("00 00 clears grey") << CheckGrey << 0 << CheckUnchecked;
    }
    void phaseLossFromFunction3() {
        QFETCH(int, before);
        QFETCH(int, value);
        QFETCH(int, after);
        FormRig rig;
        rig.page().setCheck1(before);
        ParamsBody p;
        p.missPhase = quint16(value);
        rig.peer.script = answering(optionsReply(3, 1, 1), paramsReply(p));
        readAndWait(rig);
        QCOMPARE(rig.page().check1(), after);
    }

    void readReplacesATypedDelayAtTheSamePosition() {
        FormRig rig;
        // The typed 12 differs from the scroll position, so the read must rewrite the display even
        // when the position it sets is unchanged.
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(QStringLiteral("12"));
        readAndWait(rig); // the controller holds 5, where HScroll2 stands already
        QCOMPARE(rig.page().display(P::Abnormal2), QStringLiteral("5"));
    }

    // A read applies both replies or nothing: function 3 still goes out, but its good reply is
    // not applied alone, and the operator is told.
    void wrongCrcOnFirstReplyAppliesNothingAndFunction3StillGoesOut() {
        FormRig rig;
        const PageState before = rig.state();
        QByteArray bad = optionsReply(1, 0, 0);
        // Flipping every bit of one byte makes the function 1 reply unusable while keeping its
        // length.
        bad[7] = char(bad[7] ^ 0xFF);
        rig.peer.script = answering(bad, paramsWithStopDelay33());
        readAndWait(rig);
        QCOMPARE(rig.frames(), (QList<QByteArray>{Request1, Request3}));
        // The starting values are spelled out: Source1, AC index 1, normally closed and stop delay
        // 60. Then the whole snapshot is compared, so nothing from the good function 3 reply
        // leaked in.
        QCOMPARE(rig.page().priority(), Priority::Source1);
        QCOMPARE(rig.page().acIndex(), 1);
        QCOMPARE(rig.page().genContact(), GenContact::NormallyClosed);
        QCOMPARE(rig.page().position(P::StopDelay), 60);
        QVERIFY(rig.state() == before);
        verifyNoResponseMessage(rig);
    }

    void wrongCrcOnSecondReplyAppliesNothingAndWarns() {
        FormRig rig;
        const PageState before = rig.state();
        QByteArray bad = paramsWithStopDelay33();
        // A single flipped bit in the function 3 reply is enough; the good function 1 reply, with
        // priority code 2, must not be applied either.
        bad[18] = char(bad[18] ^ 0x01);
        rig.peer.script = answering(optionsReply(2, 1, 1), bad);
        readAndWait(rig);
        QCOMPARE(rig.frames(), (QList<QByteArray>{Request1, Request3}));
        QCOMPARE(rig.page().priority(), Priority::Source1);
        QCOMPARE(rig.page().position(P::StopDelay), 60);
        QVERIFY(rig.state() == before);
        verifyNoResponseMessage(rig);
    }

    // Replies of the right length and CRC that answer another request, or come from another
    // address, are refused like a wrong CRC: the page is left entirely as it was.
    void replyToAnotherRequestChangesNothing_data() {
        QTest::addColumn<QByteArray>("to1");
        QTest::addColumn<QByteArray>("to3");
        const QByteArray options = optionsReply(1, 0, 0);
        const QByteArray params = paramsWithStopDelay33();
        // asAnswerOf takes the reply, then the address, then the function it claims to answer.
        QTest::addRow("function 1 answered as function 4") << asAnswerOf(options, 1, 4) << params;
        QTest::addRow("function 1 from address 2") << asAnswerOf(options, 2, 1) << params;
        QTest::addRow("function 3 answered as function 5") << options << asAnswerOf(params, 1, 5);
        QTest::addRow("function 3 from address 2") << options << asAnswerOf(params, 2, 3);
    }
    void replyToAnotherRequestChangesNothing() {
        QFETCH(QByteArray, to1);
        QFETCH(QByteArray, to3);
        FormRig rig;
        const PageState before = rig.state();
        rig.peer.script = answering(to1, to3);
        readAndWait(rig);
        QCOMPARE(rig.frames(), (QList<QByteArray>{Request1, Request3}));
        QVERIFY(rig.state() == before);
        verifyNoResponseMessage(rig);
    }

    void answerOfWrongLengthGivesTheMessage_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QByteArray>("to1");
        QTest::addColumn<QByteArray>("to3");
        QTest::addColumn<int>("requests");
        // lang 0 is Chinese and 1 English, as in the expected texts below. Unlike a bad CRC, a
        // first reply of wrong length, or none, ends the read after one request.
        QTest::addRow("10 bytes to function 1")
            << 1 << optionsReply(3, 1, 1) + '\0' << QByteArray() << 1;
        QTest::addRow("silence to function 1") << 0 << QByteArray() << QByteArray() << 1;
        QTest::addRow("18 bytes to function 3")
            << 1 << optionsReply(2, 1, 1) << paramsReply({}).left(18) << 2;
    }
    void answerOfWrongLengthGivesTheMessage() {
        QFETCH(int, lang);
        QFETCH(QByteArray, to1);
        QFETCH(QByteArray, to3);
        QFETCH(int, requests);
        // The rig is built in the row's language, so the prompter text and title come out in that
        // language.
        FormRig rig{std::uint8_t(lang)};
        const PageState before = rig.state();
        rig.peer.script = answering(to1, to3);
        readAndWait(rig);
        QCOMPARE(rig.frames().size(), requests);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const TestPrompter::Message &m = rig.prompter.messages().first();
        QCOMPARE(m.text,
                 lang == 0 ? QStringLiteral("警告!       \r控制器没反应或数据传输错误!")
                           : QStringLiteral("Warning!       \rNo respond or data tranfer error!"));
        QCOMPARE(m.title, lang == 0 ? QStringLiteral("告警") : QStringLiteral("warning"));
        QCOMPARE(m.icon, PromptIcon::Information);
        QCOMPARE(m.buttons, PromptButtons::Ok);
        // Nothing of a first reply that came through is applied.
        QCOMPARE(rig.page().priority(), Priority::Source1);
        QVERIFY(rig.state() == before);
    }

    void replyThePageCannotTakeChangesNothing_data() {
        QTest::addColumn<QByteArray>("to1");
        QTest::addColumn<ParamsBody>("body");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("says"); // the field refused, by its name on the page
        ParamsBody p;
        // Function 3 still goes out after a function 1 reply the page cannot take: the refusal
        // names what both hold.
        QTest::addRow("AC index 2") << optionsReply(2, 2, 0) << p << 2
                                    << "out of range (a new or blank unit, for example): AC "
                                       "System: 2 (takes 0 to 1). Nothing";
        // Zero is one below Abnormal1's lowest value of 1.
        p.abnormal1 = 0;
        QTest::addRow("delay 0") << optionsReply(3, 1, 1) << p << 2
                                 << ": 1# abnormal delay: 0 (takes 1 to 30). Nothing";
        p = {};
        p.overClose = 51;
        QTest::addRow("last delay out of range")
            << optionsReply(3, 1, 1) << p << 2 << ": Over Close Delay: 51 (takes 0 to 50). Nothing";
        p = {};
        // 0x8000 must appear as 32768, not as a negative number, so the word is handled as
        // unsigned.
        p.belowVolt = 0x8000;
        QTest::addRow("limit of 32768") << optionsReply(3, 1, 1) << p << 2
                                        << ": under voltage: 32768 (takes 50 to 300). Nothing";
    }
    void replyThePageCannotTakeChangesNothing() {
        QFETCH(QByteArray, to1);
        QFETCH(ParamsBody, body);
        QFETCH(int, requests);
        QFETCH(QString, says);
        body.abnormal2 = 17; // values before the bad one must not be applied either
        body.stopDelay = 9;
        FormRig rig;
        // The typed text makes the display differ from the position, so the snapshot also catches
        // a display that the read wrongly rewrote.
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(QStringLiteral("12"));
        const PageState before = rig.state();
        rig.peer.script = answering(to1, paramsReply(body));
        readAndWait(rig);
        QCOMPARE(rig.frames().size(), requests);
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("warning"));
        const QString text = rig.prompter.messages().first().text;
        // QVERIFY2 prints the whole message on failure, which shows what wording actually came
        // out.
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing on the page was changed")),
                 qPrintable(text));
    }

    // A blank unit (its memory reads all 0xFF): the refusal names every item with what it holds,
    // and offers a new unit's values; taken, they fill the page, which a write then sends.
    // What the read hands on as the controller's is every item both replies carry, the ones the
    // page shows no control for too; an item given a new unit's value is not the controller's.
    void readHandsOnEveryItemTheControllerHolds_data() {
        QTest::addColumn<int>("stopDelay"); // held by item 8
        QTest::addRow("applied") << 33;
        QTest::addRow("new unit's value taken for item 8") << 0;
    }
    void readHandsOnEveryItemTheControllerHolds() {
        QFETCH(int, stopDelay);
        FormRig rig;
        // Item 8 holds the stop delay. A value of 0 is below its range of 1 to 60, so the read
        // asks whether to take a new unit's value.
        const std::map<std::uint8_t, int> held{{1, 2},   {2, 0},         {3, 0},   {6, 30},
                                               {7, 12},  {8, stopDelay}, {9, 250}, {10, 180},
                                               {17, 12}, {18, 25},       {19, 3}};
        for (const auto &[item, value] : held)
            rig.model.setItem(item, std::uint16_t(value));
        if (stopDelay == 0)
            rig.prompter.answer(PromptAnswer::Ok); // take a new unit's stop delay
        auto *read = rig.form.findChild<ParameterRead *>();
        QSignalSpy handed(read, &ParameterRead::controllerRead);
        readAndWait(rig);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(rig.prompter.pendingAnswers(), 0);
        // In the taken row item 8 is removed, because a factory value was put in its place and is
        // not the controller's.
        ControllerValues expected{held};
        if (stopDelay == 0)
            expected.items.erase(8);
        // The first argument of the single controllerRead emission, compared against the whole
        // expected map.
        QCOMPARE(handed.first().first().value<ControllerValues>(), expected);
        QCOMPARE(rig.page().priority(), Priority::Source2);
        QCOMPARE(rig.page().genContact(), GenContact::NormallyOpen);
        QCOMPARE(rig.page().check1(), CheckChecked);
    }

    void blankUnitNamesEveryItemAndOffersANewUnitsValues_data() {
        QTest::addColumn<bool>("take");
        QTest::addRow("offer declined") << false;
        QTest::addRow("offer taken") << true;
    }
    void blankUnitNamesEveryItemAndOffersANewUnitsValues() {
        QFETCH(bool, take);
        FormRig rig;
        // Every parameter item is set to 0xFFFF. The message shows some items as 255 and others as
        // 65535, and it is compared whole, so the order, names and ranges must all match.
        for (std::uint8_t item : parameterItems())
            rig.model.setItem(item, 0xFFFF);
        // Each of these differs from the factory value in the offer, so accepting the offer
        // visibly changes every one of them.
        rig.page().setPosition(P::StopDelay, 9);
        rig.page().setPosition(P::OverVolt, 280);
        rig.page().setAcIndex(0);
        rig.page().setCheck1(CheckChecked);
        rig.page().setPriority(Priority::Source2);
        rig.page().setGenContact(GenContact::NormallyOpen);
        const PageState before = rig.state();
        if (take)
            rig.prompter.answer(PromptAnswer::Ok);
        readAndWait(rig);
        QCOMPARE(rig.frames(), (QList<QByteArray>{Request1, Request3}));
        QCOMPARE(rig.prompter.messages().size(), 1);
        const auto &asked = rig.prompter.messages().first();
        QCOMPARE(asked.buttons, PromptButtons::OkCancel);
        QCOMPARE(asked.title, QStringLiteral("warning"));
        QCOMPARE(asked.text,
                 QStringLiteral(
                     "Read failed: the controller holds values out of range (a new or blank unit, "
                     "for example): Priority Select: 255 (takes 1 to 3), AC System: 255 (takes 0 "
                     "to 1), Gens start state: 255 (takes 0 to 1), 1# abnormal delay: 255 (takes "
                     "1 to 30), 2# abnormal delay: 255 (takes 1 to 30), generator stop delay: 255 "
                     "(takes 1 to 60), over voltage: 65535 (takes 50 to 300), under voltage: "
                     "65535 (takes 50 to 300), Switch delay: 65535 (takes 1 to 20), Over Close "
                     "Delay: 65535 (takes 0 to 50), Miss Phase: 65535 (takes 0 to 32767). Nothing "
                     "on the page was changed.\nPut the factory values for a new unit into the "
                     "page: Priority Select: 3 (1# main), AC System: 1 (3 phase,4 wire), Gens "
                     "start state: 1 (close), 1# abnormal delay: 5 s, 2# abnormal delay: 5 s, "
                     "generator stop delay: 60 s, over voltage: 264 V, under voltage: 172 V, "
                     "Switch delay: 1 s, Over Close Delay: 0.0 s, Miss Phase: 0 (off)? The "
                     "controller keeps its values until you write. Cancel leaves the page as it "
                     "is."));
        if (!take) {
            QVERIFY(rig.state() == before);
            return;
        }
        ParameterPage &page = rig.page();
        // Every item with a scroll control must sit at its row's factory value, both in position
        // and in the displayed text.
        for (const ItemInfo &row : itemTable())
            if (const auto p = scrollParamOf(row.item)) {
                QCOMPARE(page.position(*p), *row.factory);
                QCOMPARE(page.display(*p), QString::number(*row.factory));
            }
        QCOMPARE(page.acIndex(), 1);
        QCOMPARE(page.check1(), CheckUnchecked);
        QCOMPARE(page.priority(), Priority::Source1);
        QCOMPARE(page.genContact(), GenContactAtStart);
    }

    void portFailureEndsTheReadWithButtonsEnabled() {
        FormRig rig;
        // The port disappears on the first frame, so only one request goes out and one warning
        // follows; readAndWait still checks that both buttons come back.
        rig.peer.onFrame = [&rig](const QByteArray &) { rig.port.vanish(); };
        readAndWait(rig);
        QCOMPARE(rig.frames().size(), 1);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("warning"));
    }

    void readHoldsTheLinkWhileItWaits() {
        FormRig rig;
        int tries = 0, ran = 0;
        rig.peer.onFrame = [&](const QByteArray &) {
            // What a sampling tick would do in the middle of the wait: it must find the link held.
            QTimer::singleShot(100, &rig.form, [&] {
                ++tries;
                ran += rig.form.link().tryRunExclusive([] {});
            });
        };
        readAndWait(rig);
        QCOMPARE(rig.frames().size(), 2);
        QCOMPARE(tries, 2);
        QCOMPARE(ran, 0);
    }
};

// QTEST_MAIN rather than the appless form, because the rig builds widgets.
QTEST_MAIN(ParameterReadTest)
#include "test_parameter_read.moc"
