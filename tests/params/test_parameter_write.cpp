#include "form_rig.h"
#include "frame.h"
#include "parameter_write.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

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
    QList<Seen> seen; // one per frame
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
        if (previous)
            previous(f);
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
        out << quint8(f[3]);
    return out;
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
} // namespace

class ParameterWriteTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsGoOutAsTheTableFrames() {
        FormRig rig;
        for (int item = 1; item <= 19; ++item)
            rig.model.setItem(item, 7);
        rig.prompter.answer(PromptAnswer::Ok);
        const WriteRun run = writeAndWait(rig);
        const QStringList table{"010200010003CB69", "0102000200010A18", "010200030001CA49",
                                "0102000600050858", "010200070005C809", "01020008003CD9F9",
                                "0102000901085EA8", "0102000A00AC7558", "010200110001CFE9",
                                "0102001200000FD8", "010200130000CF89"};
        QList<QByteArray> expected;
        for (const QString &hex : table)
            expected << QByteArray::fromHex(hex.toLatin1());
        QCOMPARE(rig.frames(), expected);
        QCOMPARE(rig.model.item(9), 264);
        QCOMPARE(rig.model.item(11), 7); // corrections are not written here

        QCOMPARE(rig.prompter.messages().size(), 1);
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
        QVERIFY2(run.lastFrameToEndMs >= WriteHoldMs,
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
        QCOMPARE(rig.prompter.messages().size(), 2);
        const auto &fail = rig.prompter.messages().last();
        QCOMPARE(fail.buttons, PromptButtons::RetryCancel);
        QCOMPARE(fail.text, QStringLiteral("Communication fail！"));
        QCOMPARE(fail.title, QStringLiteral("Write error"));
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
        QCOMPARE(rig.frames().size(), WriteStepCount);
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
        QCOMPARE(rig.frames().size(), WriteStepCount);
        QCOMPARE(rig.frames()[4], frame);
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
        QCOMPARE(rig.frames()[4], writeFrame(Abnormal2Item, 12));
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
        const QStringList en{"2# abnormal delay", "The write stopped at this item",
                             "Already written: Priority Select, AC System, Gens start state, "
                             "1# abnormal delay."};
        QTest::addRow("letters") << 1 << "abc" << (en + QStringList{"\"abc\""});
        QTest::addRow("cleared") << 1 << "" << (en + QStringList{"\"\"", "from 1 to 30"});
        QTest::addRow("too large") << 1 << "31" << (en + QStringList{"\"31\""});
        QTest::addRow("blank-prefixed, too large") << 1 << QStringLiteral("\u300099") << en;
        QTest::addRow("fraction") << 1 << "12.5" << (en + QStringList{"\"12.5\""});
        QTest::addRow("Chinese") << 0 << "abc"
                                 << QStringList{
                                        "Ⅱ路电压异常延时", "写入在此项停止",
                                        "已写入：优先级、交流制式、发电机开机、Ⅰ路电压异常延时。"};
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
        QCOMPARE(m.buttons, PromptButtons::Ok);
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
        QCOMPARE(rig.frames().size(), WriteStepCount);
        QCOMPARE(rig.frames()[4], writeFrame(Abnormal2Item, quint16(value)));
        QCOMPARE(rig.frames()[6], writeFrame(9, 280));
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
        QCOMPARE(rig.prompter.messages().last().text, QStringLiteral("Communication fail！"));
        verifyFinished(rig, run);
    }
};

QTEST_MAIN(ParameterWriteTest)
#include "test_parameter_write.moc"
