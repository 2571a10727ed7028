#include "form_rig.h"
#include "frame.h"
#include "item_write.h"
#include "parameter_read.h"
#include "parameter_write.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace qmx;

namespace {
const char *const FiveButtons[] = {"Write_Command", "Read_Command", "Restore_Command",
                                   "Min_Command", "Max_Command"};

// What the operator sees while a frame goes out.
struct Seen {
    QString label;
    bool progressShown = false;
    bool anyButtonEnabled = false;
    bool linkFree = false;
};

struct WriteRun {
    QList<Seen> seen; // one per write frame
    QString held;     // the label during the final hold
    int heldBar = -1;
    qint64 lastFrameToEndMs = 0;
    bool finished = false;
};

// A write started as the operator would, run to its end.
WriteRun writeAndWait(FormRig &rig) {
    WriteRun run;
    QObject alive; // ends the look at the final hold when the write ends first
    auto *bar = rig.control<QProgressBar>("ProgressBar1");
    auto *label = rig.control<QLabel>("Write_Label");
    QElapsedTimer sinceLastFrame;
    const auto previous = rig.peer.onFrame;
    rig.peer.onFrame = [&](const QByteArray &f) {
        if (previous)
            previous(f);
        if (f.size() != 8)
            return; // the reads before and after the items
        Seen s;
        s.label = label->text();
        s.progressShown = !bar->isHidden() && !label->isHidden();
        for (const char *b : FiveButtons)
            s.anyButtonEnabled |= rig.control<QPushButton>(b)->isEnabled();
        s.linkFree = rig.form.link().tryRunExclusive([] {});
        run.seen << s;
        sinceLastFrame.start();
        if (run.seen.size() == WriteStepCount)
            QTimer::singleShot(250, &alive, [&, label, bar] {
                run.held = label->text();
                run.heldBar = bar->isHidden() ? -1 : bar->value();
            });
    };
    QSignalSpy done(rig.form.findChild<ParameterWrite *>(), &ParameterWrite::finished);
    rig.clickLater("Write_Command");
    run.finished = done.wait(8000);
    run.lastFrameToEndMs = sinceLastFrame.isValid() ? sinceLastFrame.elapsed() : 0;
    rig.peer.onFrame = previous;
    return run;
}

void verifyFinished(FormRig &rig, const WriteRun &run) {
    QVERIFY(run.finished);
    QVERIFY(rig.control<QProgressBar>("ProgressBar1")->isHidden());
    QVERIFY(rig.control<QLabel>("Write_Label")->isHidden());
    for (const char *b : FiveButtons)
        QVERIFY2(rig.control<QPushButton>(b)->isEnabled(), b);
    QVERIFY(!rig.form.link().busy());
}

QList<int> itemsOf(const QList<QByteArray> &frames) {
    QList<int> out;
    for (const QByteArray &f : frames)
        if (f.size() == 8)
            out << quint8(f[3]);
    return out;
}

// The item frames among everything sent: the reads of the backup and the read-back left out.
QList<QByteArray> writeFrames(const FormRig &rig) {
    QList<QByteArray> out;
    for (const QByteArray &f : rig.frames())
        if (f.size() == 8)
            out << f;
    return out;
}

bool isRead(const QByteArray &f, Func fn) {
    return f.size() == 6 && quint8(f[1]) == quint8(fn);
}

QByteArray hex(const char *h) {
    return QByteArray::fromHex(h);
}

QByteArray writeFrame(std::uint8_t item, quint16 value) {
    return toByteArray(commandFrame(Func::Write, item, value));
}

// Runs change() once, as the frame of `item` goes out: the operator editing during the write.
void onFrameOf(FormRig &rig, int item, std::function<void()> change) {
    rig.peer.onFrame = [item, change](const QByteArray &f) {
        if (quint8(f[3]) == item)
            change();
    };
}

constexpr std::uint8_t Abnormal2Item = 7;

// The note the write left on the page, its time taken out: "Write ended early: ...".
QString noteWithoutTime(FormRig &rig) {
    QString shown = rig.control<QLabel>("Write_Result_Label")->text();
    shown.remove(QRegularExpression(QStringLiteral(" \\d\\d:\\d\\d:\\d\\d")));
    return shown;
}
const QColor NoteRed(192, 0, 0);
const QColor NoteAmber(160, 96, 0);

QColor noteColour(FormRig &rig) {
    return rig.control<QLabel>("Write_Result_Label")->palette().color(QPalette::WindowText);
}
} // namespace

class ParameterWriteTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsGoOutAsTheTableFrames() {
        FormRig rig;
        for (int item = 1; item <= 19; ++item)
            rig.model.setItem(item, 7);
        // Never read from this controller, the page's items 1 and 3 go out as the controller
        // holds them: here what the page holds too (I main, normally closed).
        rig.model.setItem(1, 3);
        rig.model.setItem(3, 1);
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        // The backup read (functions 1, 3, 5), the eleven items exactly as the design's table
        // has them, then the read-back (functions 1 and 3).
        const QStringList wire{
            "010100001850",     "01030000D8F1",     "01050000D911",     "010200010003CB69",
            "0102000200010A18", "010200030001CA49", "0102000600050858", "010200070005C809",
            "01020008003CD9F9", "0102000901085EA8", "0102000A00AC7558", "010200110001CFE9",
            "0102001200000FD8", "010200130000CF89", "010100001850",     "01030000D8F1"};
        QList<QByteArray> expected;
        for (const QString &h : wire)
            expected << QByteArray::fromHex(h.toLatin1());
        QCOMPARE(rig.frames(), expected);
        QCOMPARE(rig.model.item(9), 264);
        QCOMPARE(rig.model.item(11), 7); // corrections are not written here

        // Complete only because the read-back matched: no message, a note where the bar was.
        QCOMPARE(rig.prompter.messages().size(), 1);
        auto *note = rig.control<QLabel>("Write_Result_Label");
        QVERIFY(!note->isHidden());
        QVERIFY2(note->text().startsWith(QStringLiteral("Written and verified ")),
                 qPrintable(note->text()));
        const auto &confirm = rig.prompter.messages().first();
        QCOMPARE(confirm.text, QStringLiteral("Really write?"));
        QCOMPARE(confirm.title, QStringLiteral("write parameters"));
        QCOMPARE(confirm.icon, PromptIcon::Exclamation);
        QCOMPARE(confirm.buttons, PromptButtons::OkCancel);

        // The label as each next frame goes out, i.e. after steps 1 to 10, then during the hold.
        QStringList labels;
        for (qsizetype i = 1; i < run.seen.size(); ++i)
            labels << run.seen[i].label;
        QCOMPARE(labels,
                 (QStringList{"finishing 10%", "已完成 15%", "finishing 20%", "finishing 35%",
                              "finishing 50%", "finishing 60%", "finishing 70%", "finishing 80%",
                              "finishing 90%", "finishing 90%"}));
        QCOMPARE(run.held, QStringLiteral("已完成 100%"));
        QCOMPARE(run.heldBar, 100);
        QVERIFY(!run.seen[0].progressShown);
        QVERIFY(run.seen[1].progressShown);
        for (const Seen &s : run.seen) {
            QVERIFY(!s.anyButtonEnabled);
            QVERIFY(!s.linkFree);
        }
        QVERIFY2(run.lastFrameToEndMs >= SettleBeforeReadBackMs,
                 qPrintable(QString::number(run.lastFrameToEndMs)));
        verifyFinished(rig, run);
    }

    void chineseProgressPrefix() {
        FormRig rig{0};
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        QCOMPARE(run.seen.size(), WriteStepCount);
        QCOMPARE(run.seen[1].label, QStringLiteral("写入已完成 10%"));
        QCOMPARE(run.seen[2].label, QStringLiteral("已完成 15%"));
        QCOMPARE(run.held, QStringLiteral("已完成 100%"));
        QCOMPARE(rig.prompter.messages().first().text, QStringLiteral("确实要写入？"));
    }

    void cancelInTheConfirmationSendsNothing() {
        FormRig rig;
        rig.prompter.answer(PromptAnswer::Cancel);
        const WriteRun run = writeAndWait(rig);
        QVERIFY(rig.frames().isEmpty());
        QCOMPARE(rig.prompter.messages().size(), 1);
        verifyFinished(rig, run);
    }

    void cancelInTheRetryBoxAtItem9EndsTheWrite() {
        FormRig rig;
        rig.peer.script = [](const QByteArray &f) -> std::optional<QByteArray> {
            if (quint8(f[3]) == 9)
                return QByteArray(); // no echo
            return std::nullopt;
        };
        rig.model.setItem(10, 99);
        rig.prompter.answer(PromptAnswer::Ok);
        rig.prompter.answer(PromptAnswer::Cancel);
        const WriteRun run = writeAndWait(rig);
        QCOMPARE(itemsOf(rig.frames()), (QList<int>{1, 2, 3, 6, 7, 8, 9, 9, 9}));
        QCOMPARE(rig.model.item(10), 99);
        QCOMPARE(rig.prompter.messages().size(), 3);
        const auto &fail = rig.prompter.messages().at(1);
        QCOMPARE(fail.buttons, PromptButtons::RetryCancel);
        QCOMPARE(fail.text, QStringLiteral("Communication fail！"));
        QCOMPARE(fail.title, QStringLiteral("Write error"));
        // Then what was written and what not, and the offer to go back (declined here).
        const auto &told = rig.prompter.messages().last();
        QCOMPARE(told.buttons, PromptButtons::OkCancel);
        QCOMPARE(told.title, QStringLiteral("Write error"));
        QVERIFY2(
            told.text.startsWith(QStringLiteral(
                "The write was cancelled at over voltage. Written and confirmed by the "
                "controller: Priority Select, AC System, Gens start state, 1# abnormal delay, "
                "2# abnormal delay, generator stop delay. Sent but not confirmed: over "
                "voltage. Not sent: under voltage, Switch delay, Over Close Delay, Miss "
                "Phase. The controller holds now: Priority Select: 3 (1# main), AC System: 1 (3 "
                "phase,4 wire), Gens start state: 1 (close), 1# abnormal delay: 5 s, 2# abnormal "
                "delay: 5 s, generator stop delay: 60 s, over voltage: 264 V.\n\nWrite the backup "
                "taken before this write (")),
            qPrintable(told.text));
        // The backup read, the items, what the controller holds now (functions 1 and 3), and
        // nothing after the declined offer.
        QCOMPARE(rig.frames().size(), 3 + 9 + 2);
        // Once the box is closed the page still says it, in red, with the whole story at hand.
        auto *note = rig.control<QLabel>("Write_Result_Label");
        QVERIFY(!note->isHidden());
        QCOMPARE(noteWithoutTime(rig),
                 QStringLiteral("Write ended early: 6 items confirmed, 1 unconfirmed, 4 not sent"));
        QCOMPARE(noteColour(rig), NoteRed);
        QVERIFY2(told.text.startsWith(note->toolTip()), qPrintable(note->toolTip()));
        verifyFinished(rig, run);
    }

    void pageValuesReachTheirItems_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("check1");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("value");
        QTest::addRow("typed 12 with HScroll2 at 5") << "12" << CheckUnchecked << 7 << 12;
        QTest::addRow("grey Check1") << "5" << CheckGrey << 19 << 2;
        QTest::addRow("checked Check1") << "5" << CheckChecked << 19 << 1;
    }
    void pageValuesReachTheirItems() {
        QFETCH(QString, typed);
        QFETCH(int, check1);
        QFETCH(int, item);
        QFETCH(int, value);
        FormRig rig;
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(typed);
        rig.page().setCheck1(check1);
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        QVERIFY(run.finished);
        QCOMPARE(writeFrames(rig).size(), WriteStepCount);
        QCOMPARE(rig.model.item(item), value);
        QCOMPARE(rig.page().position(ScrollParam::Abnormal2), 5);
        QCOMPARE(rig.page().display(ScrollParam::Abnormal2), typed);
    }

    void typedDelayTheControllerCannotTakeIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addRow("99") << "99";
        QTest::addRow("abc") << "abc";
        QTest::addRow("0") << "0";
    }
    void typedDelayTheControllerCannotTakeIsRefused() {
        QFETCH(QString, typed);
        FormRig rig;
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(typed);
        const WriteRun run = writeAndWait(rig);
        QVERIFY(rig.frames().isEmpty());
        QCOMPARE(rig.prompter.messages().size(), 1);
        const auto &m = rig.prompter.messages().first();
        QCOMPARE(m.buttons, PromptButtons::Ok);
        QVERIFY2(m.text.contains(QStringLiteral("2# abnormal delay")), qPrintable(m.text));
        QVERIFY2(m.text.contains(u'"' + typed + u'"'), qPrintable(m.text));
        QVERIFY2(m.text.contains(QStringLiteral("Nothing was sent")), qPrintable(m.text));
        verifyFinished(rig, run);
    }

    // Whatever kind of blank stands around the typed delay, the frame carries the number the
    // operator sees, never 0.
    void blankPrefixedDelayGoesOutAsItsNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("frame");
        QTest::addRow("ideographic space, 5")
            << QStringLiteral("\u30005") << QByteArray::fromHex("010200070005C809");
        QTest::addRow("ideographic space, 12") << QStringLiteral("\u300012") << writeFrame(7, 12);
        QTest::addRow("no-break space") << QStringLiteral("\u00A012") << writeFrame(7, 12);
        QTest::addRow("em space") << QStringLiteral("\u200312") << writeFrame(7, 12);
        QTest::addRow("carriage return") << QStringLiteral("\r12") << writeFrame(7, 12);
        QTest::addRow("vertical tab") << QStringLiteral("\v12") << writeFrame(7, 12);
        QTest::addRow("form feed") << QStringLiteral("\f30") << writeFrame(7, 30);
        QTest::addRow("trailing ideographic space")
            << QStringLiteral("12\u3000") << writeFrame(7, 12);
    }
    void blankPrefixedDelayGoesOutAsItsNumber() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, frame);
        FormRig rig;
        rig.model.setItem(Abnormal2Item, 9);
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(typed);
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        verifyFinished(rig, run);
        QCOMPARE(writeFrames(rig).size(), WriteStepCount);
        QCOMPARE(writeFrames(rig)[4], frame);
        QCOMPARE(rig.model.item(Abnormal2Item), quint8(frame[5]));
        QCOMPARE(rig.prompter.messages().size(), 1); // the confirmation only
    }

    // An item already sent may be edited into anything: it is not checked again, and the
    // remaining items all go out.
    void editOfAnItemAlreadySentDoesNotStopTheWrite() {
        FormRig rig;
        auto *box = rig.control<QLineEdit>("ABNormalⅡ_Delay");
        box->setText(QStringLiteral("12"));
        onFrameOf(rig, 8, [box] { box->setText(QStringLiteral("abc")); });
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        verifyFinished(rig, run);
        QCOMPARE(itemsOf(rig.frames()), (QList<int>{1, 2, 3, 6, 7, 8, 9, 10, 17, 18, 19}));
        QCOMPARE(writeFrames(rig)[4], writeFrame(Abnormal2Item, 12));
        QCOMPARE(rig.model.item(19), 0);
        QCOMPARE(run.held, QStringLiteral("已完成 100%"));
        QCOMPARE(rig.prompter.messages().size(), 1); // the confirmation only
        QCOMPARE(box->text(), QStringLiteral("abc"));
    }

    // A later item edited into a value it cannot take stops the write at that item: the
    // message names the box and the items already written, and nothing more goes out.
    void invalidEditOfALaterItemStopsTheWriteThere_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QStringList>("says");
        const QStringList en{"2# abnormal delay", "The write stopped at this item.",
                             "Written and confirmed by the controller: Priority Select, AC System, "
                             "Gens start state, 1# abnormal delay. Sent but not confirmed: none. "
                             "Not sent: 2# abnormal delay, generator stop delay,"};
        QTest::addRow("letters") << 1 << "abc" << (en + QStringList{"\"abc\""});
        QTest::addRow("cleared") << 1 << "" << (en + QStringList{"\"\"", "from 1 to 30"});
        QTest::addRow("too large") << 1 << "31" << (en + QStringList{"\"31\""});
        QTest::addRow("blank-prefixed, too large") << 1 << QStringLiteral("\u300099") << en;
        QTest::addRow("fraction") << 1 << "12.5" << (en + QStringList{"\"12.5\""});
        QTest::addRow("Chinese") << 0 << "abc"
                                 << QStringList{"Ⅱ路电压异常延时", "写入在此项停止。",
                                                "已写入并经控制器确认：优先级、交流制式、发电机开"
                                                "机、Ⅰ路电压异常延时。已发送但未经确认：无。未发"
                                                "送：Ⅱ路电压异常延时、"};
    }
    void invalidEditOfALaterItemStopsTheWriteThere() {
        QFETCH(int, lang);
        QFETCH(QString, edited);
        QFETCH(QStringList, says);
        FormRig rig{std::uint8_t(lang)};
        rig.model.setItem(Abnormal2Item, 9);
        rig.model.setItem(8, 9);
        auto *box = rig.control<QLineEdit>("ABNormalⅡ_Delay");
        onFrameOf(rig, 3, [box, edited] { box->setText(edited); });
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        verifyFinished(rig, run);
        QCOMPARE(itemsOf(rig.frames()), (QList<int>{1, 2, 3, 6}));
        QCOMPARE(rig.model.item(Abnormal2Item), 9);
        QCOMPARE(rig.model.item(8), 9);
        QCOMPARE(rig.prompter.messages().size(), 2);
        const auto &m = rig.prompter.messages().last();
        QCOMPARE(m.buttons, PromptButtons::OkCancel); // with the offer to put the backup back
        for (const QString &part : says)
            QVERIFY2(m.text.contains(part), qPrintable(m.text));
        QVERIFY2(!m.text.contains(lang == 0 ? QStringLiteral("未发送任何数据")
                                            : QStringLiteral("Nothing was sent")),
                 qPrintable(m.text));
    }

    // A valid edit to an item not yet sent goes out as edited.
    void validEditOfALaterItemIsSentAsEdited_data() {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<int>("value");
        QTest::addRow("17") << "17" << 17;
        QTest::addRow("blank-prefixed 17") << QStringLiteral("\u300017") << 17;
    }
    void validEditOfALaterItemIsSentAsEdited() {
        QFETCH(QString, edited);
        QFETCH(int, value);
        FormRig rig;
        auto *box = rig.control<QLineEdit>("ABNormalⅡ_Delay");
        onFrameOf(rig, 1, [&rig, box, edited] {
            box->setText(edited);
            rig.page().setPosition(ScrollParam::OverVolt, 280); // HScroll8 moved meanwhile
        });
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        verifyFinished(rig, run);
        QCOMPARE(writeFrames(rig).size(), WriteStepCount);
        QCOMPARE(writeFrames(rig)[4], writeFrame(Abnormal2Item, quint16(value)));
        QCOMPARE(writeFrames(rig)[6], writeFrame(9, 280));
        QCOMPARE(rig.model.item(Abnormal2Item), value);
        QCOMPARE(rig.model.item(9), 280);
        QCOMPARE(rig.prompter.messages().size(), 1);
    }

    // A value the write could not send, however late in the order, is found before the first
    // frame: the write sends nothing rather than part of the page.
    void writeThatCannotCompleteSendsNothing_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("says");
        QTest::addRow("last delay 51") << int(ScrollParam::OverClose) << "51"
                                       << "Over Close Delay holds \"51\", which is not a whole "
                                          "number from 0 to 50";
        QTest::addRow("under voltage 301") << int(ScrollParam::BelowVolt) << "301"
                                           << "under voltage holds \"301\"";
        QTest::addRow("typed delay, blank-prefixed 0")
            << int(ScrollParam::Abnormal2) << QStringLiteral("\u30000") << "2# abnormal delay";
    }
    void writeThatCannotCompleteSendsNothing() {
        QFETCH(int, param);
        QFETCH(QString, shown);
        QFETCH(QString, says);
        FormRig rig;
        for (int item = 1; item <= 19; ++item)
            rig.model.setItem(item, 7);
        rig.page().setDisplay(ScrollParam(param), shown);
        const WriteRun run = writeAndWait(rig);
        verifyFinished(rig, run);
        QVERIFY(rig.frames().isEmpty());
        for (int item = 1; item <= 19; ++item)
            QCOMPARE(rig.model.item(item), 7);
        QCOMPARE(rig.prompter.messages().size(), 1); // the refusal, before any question
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("Nothing was sent.")), qPrintable(text));
    }

    // What the read-back found decides how the write ends. The page is not re-read: it keeps
    // what the operator set, whatever the controller holds.
    void readBackDecidesTheEnd_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("controller"); // "stores less", "silent read-back", "no check"
        QTest::addColumn<QString>("message");    // empty: none after the confirmation
        QTest::addColumn<QString>("note");       // empty: hidden
        QTest::addColumn<int>("frames");
        QTest::addRow("stores less, English")
            << 1 << "stores less"
            << "The controller holds other values than were sent:\n"
               "over voltage: sent 300 V, the controller holds 295 V"
            << "Read-back differs " << 16;
        QTest::addRow("stores less, Chinese") << 0 << "stores less"
                                              << "写入后读回，控制器中保存的数值与写入的不同：\n电"
                                                 "压上限值：写入 300 V，控制器中为 295 V"
                                              << "读回与写入不同 " << 16;
        QTest::addRow("silent read-back, English")
            << 1 << "silent read-back"
            << "Every item was written and confirmed by the controller, but the read-back after "
               "the write got no usable answer: written, not verified."
            << "Written, not verified " << 15;
        QTest::addRow("silent read-back, Chinese")
            << 0 << "silent read-back"
            << "各项均已写入并经控制器确认，但写入后的读回没有得到有效应答：已写入，未校验。"
            << "已写入，未校验 " << 15;
        QTest::addRow("verify after writing off") << 1 << "no check"
                                                  << ""
                                                  << "Written, not verified " << 14;
        QTest::addRow("verified, Chinese") << 0 << ""
                                           << ""
                                           << "已写入并校验 " << 16;
    }
    void readBackDecidesTheEnd() {
        QFETCH(int, lang);
        QFETCH(QString, controller);
        QFETCH(QString, message);
        QFETCH(QString, note);
        QFETCH(int, frames);
        FormRig rig{std::uint8_t(lang)};
        rig.page().setPosition(ScrollParam::OverVolt, 300);
        int writes = 0;
        if (controller == QStringLiteral("stores less"))
            rig.model.setStoreOffset(9, -5);
        if (controller == QStringLiteral("silent read-back"))
            rig.peer.script = [&writes](const QByteArray &f) -> std::optional<QByteArray> {
                if (f.size() == 8)
                    ++writes;
                else if (writes == WriteStepCount)
                    return QByteArray();
                return std::nullopt;
            };
        if (controller == QStringLiteral("no check"))
            rig.form.writeContext().verify = false;
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        verifyFinished(rig, run);
        QCOMPARE(rig.frames().size(), frames);
        QCOMPARE(writeFrames(rig).size(), WriteStepCount);
        QCOMPARE(run.held, QStringLiteral("已完成 100%")); // the hold as before
        if (message.isEmpty()) {
            QCOMPARE(rig.prompter.messages().size(), 1);
        } else {
            QCOMPARE(rig.prompter.messages().size(), 2);
            const auto &m = rig.prompter.messages().last();
            QCOMPARE(m.text, message);
            QCOMPARE(m.buttons, PromptButtons::Ok);
            QCOMPARE(m.title, lang ? QStringLiteral("Write check") : QStringLiteral("写入校验"));
        }
        auto *shown = rig.control<QLabel>("Write_Result_Label");
        QCOMPARE(!shown->isHidden(), !note.isEmpty());
        if (!note.isEmpty())
            QVERIFY2(shown->text().startsWith(note), qPrintable(shown->text()));
        QCOMPARE(rig.page().display(ScrollParam::OverVolt), QStringLiteral("300"));
    }

    // A read-back that finds other values warns, and leaves a red note on the page until the
    // next read or write says something newer; the controller's limits are then known.
    void aDifferingReadBackWarnsAndLeavesARedNote() {
        FormRig rig;
        rig.page().setPosition(ScrollParam::OverVolt, 300);
        rig.model.setStoreOffset(9, -5);
        rig.prompter.answer(PromptAnswer::Ok);
        verifyFinished(rig, writeAndWait(rig));
        const auto &told = rig.prompter.messages().last();
        QCOMPARE(told.icon, PromptIcon::Exclamation);
        auto *note = rig.control<QLabel>("Write_Result_Label");
        QVERIFY(!note->isHidden());
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(192, 0, 0));
        const WriteContext &writes = rig.form.writeContext();
        QCOMPARE(writes.heldValue(OverVoltageItem), std::optional<int>(295));
        QCOMPARE(writes.heldValue(UnderVoltageItem), std::optional<int>(172));
        // Still there after the page is used, until a read.
        rig.page().setPosition(ScrollParam::BelowVolt, 180);
        QVERIFY(!note->isHidden());
        QSignalSpy read(rig.form.findChild<ParameterRead *>(), &ParameterRead::finished);
        rig.clickLater("Read_Command");
        QVERIFY(read.wait(5000));
        QVERIFY2(note->text().startsWith(QStringLiteral("Read ")), qPrintable(note->text()));
        // The next write that matches leaves its own green note in its place.
        rig.model.setStoreOffset(9, 0);
        rig.prompter.answer(PromptAnswer::Ok);
        verifyFinished(rig, writeAndWait(rig));
        QVERIFY2(note->text().startsWith(QStringLiteral("Written and verified ")),
                 qPrintable(note->text()));
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    // The backup file holds what the controller held before the write, corrections included.
    void backupFileHoldsWhatTheControllerHeld() {
        FormRig rig;
        const std::map<int, int> before{{1, 2},    {2, 0},    {3, 0},    {6, 9},    {7, 4},
                                        {8, 30},   {9, 250},  {10, 160}, {17, 3},   {18, 12},
                                        {19, 1},   {11, 221}, {12, 222}, {13, 223}, {14, 224},
                                        {15, 225}, {16, 226}};
        for (const auto &[item, value] : before)
            rig.model.setItem(item, quint16(value));
        rig.form.writeContext().noteVersion(17);
        rig.prompter.answer(PromptAnswer::Ok);
        verifyFinished(rig, writeAndWait(rig));
        QCOMPARE(rig.model.item(9), 264); // the page's value went out

        const auto backups = rig.form.writeContext().store.list();
        QCOMPARE(backups.size(), 1);
        QCOMPARE(backups.first().port, QStringLiteral("COM1"));
        QCOMPARE(backups.first().version, std::optional<quint8>(17));
        const auto b = rig.form.writeContext().store.load(backups.first().path, nullptr);
        QVERIFY(b);
        std::map<int, int> held;
        for (const auto &[item, value] : b->values.items)
            held[item] = value;
        QCOMPARE(held, before);
    }

    // Items 1 and 3 go out as this write's own backup read finds them in the controller,
    // whatever the page was told of them: read, set, or a file loaded.
    void hiddenItemsKeepTheControllersValues_data() {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("fileLoad");
        QTest::addColumn<int>("priority");   // sent and held afterwards
        QTest::addColumn<int>("genContact"); // sent and held afterwards
        QTest::addRow("never read") << false << false << 1 << 0;
        QTest::addRow("read, then set on the page") << true << false << 1 << 0;
        QTest::addRow("read, then a file loaded") << true << true << 1 << 0;
        QTest::addRow("a file loaded") << false << true << 1 << 0;
    }
    void hiddenItemsKeepTheControllersValues() {
        QFETCH(bool, read);
        QFETCH(bool, fileLoad);
        QFETCH(int, priority);
        QFETCH(int, genContact);
        FormRig rig;
        rig.model.setItem(1, 1); // no main
        rig.model.setItem(3, 0); // normally open
        if (read) {
            QSignalSpy readDone(rig.form.findChild<ParameterRead *>(), &ParameterRead::finished);
            rig.clickLater("Read_Command");
            QVERIFY(readDone.wait(5000));
            QCOMPARE(rig.page().priority(), Priority::NoMain);
        }
        // What a page holds that was never meant for this controller.
        rig.page().setPriority(Priority::Source2);
        rig.page().setGenContact(GenContact::NormallyClosed);
        if (fileLoad) {
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("saved.Qcf"));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Header, six corrections, then 7 s, 7 s, 50 s, 280 V, 150 V, AC 1, 2 s, 0.3 s, off.
            f.write("QMX9200000" + QByteArray("00220").repeated(6) +
                    "000070000700050002800015000001000020000300000\r\n");
            f.close();
            QVERIFY(rig.form.findChild<ConfigCommands *>()->loadFrom(file));
        }
        rig.prompter.clear();
        rig.prompter.answer(PromptAnswer::Ok);
        verifyFinished(rig, writeAndWait(rig));
        QCOMPARE(writeFrames(rig).at(0), writeFrame(1, quint16(priority)));
        QCOMPARE(writeFrames(rig).at(2), writeFrame(3, quint16(genContact)));
        QCOMPARE(rig.model.item(1), priority);
        QCOMPARE(rig.model.item(3), genContact);
        QCOMPARE(rig.prompter.messages().size(), 1); // verified
        if (fileLoad)
            QCOMPARE(rig.model.item(8), 50); // the file's values went out
    }

    // No backup: the operator is asked, and the default answer sends nothing. Items 1 and 3 are
    // then unknown: they go out only as a new unit's values, when the operator takes them.
    void backupReadFailureAsks_data() {
        QTest::addColumn<bool>("writeWithout");
        QTest::addColumn<bool>("newUnitValues");
        QTest::addColumn<int>("written");
        QTest::addRow("default No") << false << false << 0;
        QTest::addRow("without a backup, a new unit's values") << true << true << 11;
        QTest::addRow("without a backup, no values for items 1 and 3") << true << false << 0;
    }
    void backupReadFailureAsks() {
        QFETCH(bool, writeWithout);
        QFETCH(bool, newUnitValues);
        QFETCH(int, written);
        FormRig rig;
        int writes = 0;
        rig.peer.script = [&writes](const QByteArray &f) -> std::optional<QByteArray> {
            if (f.size() == 8)
                ++writes;
            else if (writes == 0 && isRead(f, Func::ReadParams))
                return QByteArray();
            return std::nullopt;
        };
        rig.model.setItem(1, 2);
        rig.model.setItem(3, 0);
        rig.model.setItem(9, 250);
        rig.prompter.answer(PromptAnswer::Ok);
        if (writeWithout)
            rig.prompter.answer(PromptAnswer::Ok);
        if (newUnitValues)
            rig.prompter.answer(PromptAnswer::Ok);
        verifyFinished(rig, writeAndWait(rig));
        QCOMPARE(writeFrames(rig).size(), written);
        QCOMPARE(rig.model.item(9), written ? 264 : 250);
        // Never the values the page opened with or another unit's: a new unit's, when taken.
        QCOMPARE(rig.model.item(1), written ? 3 : 2);
        QCOMPARE(rig.model.item(3), written ? 1 : 0);
        QVERIFY(rig.form.writeContext().store.list().isEmpty());
        const auto &m = rig.prompter.messages();
        QCOMPARE(m.size(), writeWithout ? 3 : 2);
        QCOMPARE(m.at(1).buttons, PromptButtons::OkCancel);
        QVERIFY2(m.at(1).text.endsWith(QStringLiteral("Write without a backup?")),
                 qPrintable(m.at(1).text));
        if (writeWithout) {
            QCOMPARE(m.last().buttons, PromptButtons::OkCancel);
            QVERIFY2(m.last().text.contains(QStringLiteral(
                         "What the controller holds for Priority Select, Gens start state could "
                         "not be read before the write")) &&
                         m.last().text.contains(QStringLiteral(
                             "Write the factory values for a new unit: Priority Select: 3 (1# "
                             "main), Gens start state: 1 (close)? Cancel sends nothing.")),
                     qPrintable(m.last().text));
        }
        // Nothing sent is said as such; a write without a backup says how it ended.
        QVERIFY(!rig.control<QLabel>("Write_Result_Label")->isHidden());
        QCOMPARE(noteWithoutTime(rig), written ? QStringLiteral("Written and verified")
                                               : QStringLiteral("Not written: nothing was sent"));
    }

    // After Cancel at the Retry/Cancel box the backup goes back on request, checked the same way.
    void restoreAfterAnEarlyEnd() {
        FormRig rig;
        rig.model.setItem(8, 45);
        rig.page().setPosition(ScrollParam::StopDelay, 20);
        rig.page().setPosition(ScrollParam::OverVolt, 290);
        std::array<quint16, 20> before{};
        for (int item = 1; item <= 19; ++item)
            before[std::size_t(item)] = rig.model.item(item);
        int unanswered = 0;
        rig.peer.script = [&unanswered](const QByteArray &f) -> std::optional<QByteArray> {
            // The first three tries of item 10 go unanswered; the restore gets through.
            if (f.size() == 8 && quint8(f[3]) == 10 && unanswered < TriesPerSeries) {
                ++unanswered;
                return QByteArray();
            }
            return std::nullopt;
        };
        rig.prompter.answer(PromptAnswer::Ok);     // Really write?
        rig.prompter.answer(PromptAnswer::Cancel); // Communication fail!
        rig.prompter.answer(PromptAnswer::Ok);     // write the backup back
        verifyFinished(rig, writeAndWait(rig));
        for (int item = 1; item <= 19; ++item)
            QCOMPARE(rig.model.item(item), before[std::size_t(item)]);
        // Items 1..9 written, 10 tried three times, then the eleven back and the read-back.
        QCOMPARE(itemsOf(rig.frames()), (QList<int>{1, 2, 3, 6, 7, 8, 9,  10, 10, 10, 1,
                                                    2, 3, 6, 7, 8, 9, 10, 17, 18, 19}));
        QCOMPARE(writeFrames(rig).at(15), writeFrame(8, 45));
        QVERIFY(isRead(rig.frames().last(), Func::ReadParams));
        const auto &m = rig.prompter.messages();
        QCOMPARE(m.size(), 4);
        QCOMPARE(m.last().text,
                 QStringLiteral("The backup was written back; the controller holds the backup's "
                                "values."));
        QCOMPARE(noteWithoutTime(rig),
                 QStringLiteral("Write ended early: 7 items confirmed, 1 unconfirmed, 3 not sent; "
                                "backup put back and verified"));
    }

    void portFailureFinishesTheWrite() {
        FormRig rig;
        rig.peer.onFrame = [&rig](const QByteArray &f) {
            if (quint8(f[3]) == 6)
                rig.port.vanish();
        };
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        QCOMPARE(itemsOf(rig.frames()), (QList<int>{1, 2, 3, 6}));
        QCOMPARE(rig.prompter.messages().size(), 2);
        // No offer to put the backup back: the port is gone.
        const auto &told = rig.prompter.messages().last();
        QCOMPARE(told.buttons, PromptButtons::Ok);
        QCOMPARE(told.text,
                 QStringLiteral("The serial port failed; the write stopped. Written and confirmed "
                                "by the controller: Priority Select, AC System, Gens start state. "
                                "Sent but not confirmed: 1# abnormal delay. Not sent: 2# "
                                "abnormal delay, generator stop delay, over voltage, under "
                                "voltage, Switch delay, Over Close Delay, Miss Phase."));
        QCOMPARE(noteWithoutTime(rig),
                 QStringLiteral("Write ended early: 3 items confirmed, 1 unconfirmed, 7 not sent"));
        QCOMPARE(noteColour(rig), NoteRed);
        verifyFinished(rig, run);
    }

    // The same notes in Chinese, the singular count in English, and a write that ends at its
    // first question (a blank unit's factory values declined): nothing sent, no backup kept.
    void outcomeNotesInBothLanguages_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("stopAt"); // the item whose echo never comes; 0: none
        QTest::addColumn<bool>("blank");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QColor>("colour");
        QTest::addRow("ended early, Chinese")
            << 0 << 6 << false << "写入提前结束：3 项已确认，1 项未确认，7 项未发送" << NoteRed;
        QTest::addRow("one item confirmed")
            << 1 << 2 << false
            << "Write ended early: 1 item confirmed, 1 unconfirmed, "
               "9 not sent"
            << NoteRed;
        QTest::addRow("blank unit, factory values declined, Chinese")
            << 0 << 0 << true << "未写入：没有发送任何数据" << NoteAmber;
        QTest::addRow("blank unit, factory values declined")
            << 1 << 0 << true << "Not written: nothing was sent" << NoteAmber;
    }
    void outcomeNotesInBothLanguages() {
        QFETCH(int, lang);
        QFETCH(int, stopAt);
        QFETCH(bool, blank);
        QFETCH(QString, note);
        QFETCH(QColor, colour);
        FormRig rig{std::uint8_t(lang)};
        rig.peer.script = [stopAt](const QByteArray &f) -> std::optional<QByteArray> {
            if (f.size() == 8 && quint8(f[3]) == stopAt)
                return QByteArray();
            return std::nullopt;
        };
        if (blank)
            for (std::uint8_t item : parameterItems())
                rig.model.setItem(item, 0xFFFF);
        rig.prompter.answer(PromptAnswer::Ok);
        rig.prompter.answer(PromptAnswer::Cancel); // the next question, whichever it is
        verifyFinished(rig, writeAndWait(rig));
        QCOMPARE(noteWithoutTime(rig), note);
        QCOMPARE(noteColour(rig), colour);
        QCOMPARE(writeFrames(rig).isEmpty(), blank);
        // A backup is kept only when a frame of the write went out.
        QCOMPARE(rig.form.writeContext().store.list().size(), blank ? 0 : 1);
        QCOMPARE(noteColour(rig), colour);
    }
};

QTEST_MAIN(ParameterWriteTest)
#include "test_parameter_write.moc"
