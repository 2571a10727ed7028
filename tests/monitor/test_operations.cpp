#include "controls.h"
#include "correction_panel.h"
#include "lamp_colours.h"
#include "main_window.h"
#include "monitor_rig.h"
#include "operator_commands.h"
#include "sampling_cycle.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;

namespace {
// The correction boxes' object names, 1A to 2C.
QString correctionBoxName(int index) {
    static const char *const names[] = {"volt1a_corr", "volt1b_corr", "volt1c_corr",
                                        "volt2a_corr", "volt2b_corr", "volt2c_corr"};
    return QString::fromLatin1(names[index]);
}

QByteArray hex(const char *h) {
    return QByteArray::fromHex(h);
}
bool isWrite(const QByteArray &f, int item) {
    return f.size() == 8 && f[1] == 2 && f[3] == char(item);
}
QList<QByteArray> writes(const MonitorRig &rig) {
    QList<QByteArray> out;
    for (const QByteArray &f : rig.sentFrames())
        if (f.size() == 8)
            out << f;
    return out;
}
QByteArray writeFrame(std::uint8_t item, quint16 value) {
    return toByteArray(commandFrame(Func::Write, item, value));
}
// The operator confirms the write of all six corrections, then types `text` into the box `box`
// (0..5 = 1A..2C) as the frame of 1B goes out.
void writeAllEditingMidway(MonitorRig &rig, int box, const QString &text) {
    rig.peer.onFrame = [&rig, box, text](const QByteArray &f) {
        if (isWrite(f, 12))
            rig.w<QLineEdit>(correctionBoxName(box))->setText(text);
    };
    rig.prompter.answer(PromptAnswer::Ok);
    rig.form->correctionPanel()->writeAll();
}
} // namespace

class OperationsTest : public QObject {
    Q_OBJECT
private slots:
    void singleCorrectionWriteAndReadBack() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        s.onTimer();
        QCOMPARE(s.correctionsLoaded(), true);
        rig.w<QLineEdit>("volt2b_corr")->setText("230");
        rig.w<QLineEdit>("volt1a_corr")->setText("111"); // edited, not written
        rig.prompter.answer(PromptAnswer::Ok);
        QSignalSpy done(rig.form->correctionPanel(), &CorrectionPanel::finished);
        QTest::mouseClick(rig.w<QPushButton>("write_correct_2B"), Qt::LeftButton);
        QVERIFY(done.size() == 1 || done.wait(2000));
        QCOMPARE(writes(rig).size(), 1);
        QVERIFY(isWrite(writes(rig).first(), 15));
        QCOMPARE(writes(rig).first().mid(4, 2), hex("00E6"));
        QCOMPARE(rig.model.item(15), 230);
        QCOMPARE(rig.prompter.messages().first().text, QStringLiteral("确实要写入？"));
        QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("写入参数"));
        QCOMPARE(s.correctionsLoaded(), false);
        QVERIFY(rig.form->sampling().isRunning());
        // The next read shows what the controller holds, the edited box included.
        rig.form->sampling().pause();
        s.onTimer();
        QCOMPARE(rig.w<QLineEdit>("volt1a_corr")->text(), QStringLiteral("220"));
        QCOMPARE(rig.w<QLineEdit>("volt2b_corr")->text(), QStringLiteral("230"));
    }

    // A correction write reads function 5 back: a controller that keeps another value than
    // it echoed is named and leaves a red note, one that keeps it the note of a verified write.
    void correctionReadBack_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("offset"); // what the controller keeps of item 15 beyond the sent
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("note");
        QTest::addRow("1B verified") << 0 << false << 0 << ""
                                     << "已写入并校验 ";
        QTest::addRow("2B stores less") << 0 << false << -2
                                        << "写入后读回，控制器中保存的数值与写入的不同：\nⅡ路B相电"
                                           "压修正值：写入 230 V，控制器中为 228 V"
                                        << "读回与写入不同 ";
        QTest::addRow("all six, stores less, English")
            << 1 << true << -2
            << "The controller holds other values than were sent:\n"
               "2# B Correction: sent 230 V, the controller holds 228 V"
            << "Read-back differs ";
        QTest::addRow("all six verified, English") << 1 << true << 0 << ""
                                                   << "Written and verified ";
    }
    void correctionReadBack() {
        QFETCH(int, lang);
        QFETCH(bool, all);
        QFETCH(int, offset);
        QFETCH(QString, message);
        QFETCH(QString, note);
        MonitorRig rig{std::uint8_t(lang)};
        rig.correctionsShown();
        rig.model.setStoreOffset(15, offset);
        rig.w<QLineEdit>("volt2b_corr")->setText("230");
        rig.prompter.answer(PromptAnswer::Ok);
        if (all)
            rig.form->correctionPanel()->writeAll();
        else
            rig.form->correctionPanel()->writeOne(4);
        QList<QByteArray> expected{hex("010100001850"), hex("01030000D8F1"), hex("01050000D911")};
        for (int item = all ? 11 : 15; item <= (all ? 16 : 15); ++item)
            expected << writeFrame(std::uint8_t(item), item == 15 ? 230 : 220);
        expected << hex("01050000D911");
        QCOMPARE(rig.sentFrames(), expected);
        QCOMPARE(int(rig.model.item(15)), 230 + offset);
        const auto &m = rig.prompter.messages();
        QCOMPARE(m.size(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty())
            QCOMPARE(m.last().text, message);
        auto *shown = rig.w<QLabel>("Correction_Result_Label");
        QCOMPARE(!shown->isHidden(), !note.isEmpty());
        if (!note.isEmpty())
            QVERIFY2(shown->text().startsWith(note), qPrintable(shown->text()));
        // Written either way: the next tick reads the six back into the boxes.
        QCOMPARE(rig.form->sampling().correctionsLoaded(), false);
        QVERIFY(rig.form->sampling().isRunning());
    }

    // The read-back is announced (the window shows "Verifying…" then) after the last write, for
    // the settling pause and function 5, and its end follows; without read-back only the end.
    void correctionReadBackIsAnnounced_data() {
        QTest::addColumn<bool>("verify");
        QTest::addRow("with read-back") << true;
        QTest::addRow("without read-back") << false;
    }
    void correctionReadBackIsAnnounced() {
        QFETCH(bool, verify);
        MonitorRig rig;
        rig.form->writeContext().verify = verify;
        CorrectionPanel *panel = rig.form->correctionPanel();
        QList<QByteArray> sentWhenAnnounced;
        bool announced = false;
        connect(panel, &CorrectionPanel::readBackStarted, this, [&] {
            announced = true;
            sentWhenAnnounced = rig.sentFrames();
        });
        QSignalSpy ended(panel, &CorrectionPanel::readBackEnded);
        rig.w<QLineEdit>("volt2b_corr")->setText("230");
        rig.prompter.answer(PromptAnswer::Ok);
        panel->writeOne(4);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(announced, verify);
        if (!verify)
            return;
        QCOMPARE(sentWhenAnnounced.last(), writeFrame(15, 230));
        QCOMPARE(rig.sentFrames().mid(sentWhenAnnounced.size()),
                 QList<QByteArray>{hex("01050000D911")});
    }

    // After the last confirmed correction the line stays quiet for the settling pause before
    // function 5 is read back, judged by the link's own time stamps.
    void readBackWaitsOutTheSettlingPause_data() {
        QTest::addColumn<bool>("all");
        QTest::addRow("one") << false;
        QTest::addRow("all six") << true;
    }
    void readBackWaitsOutTheSettlingPause() {
        QFETCH(bool, all);
        MonitorRig rig;
        rig.correctionsShown();
        QList<WireEvent> wire;
        connect(&rig.form->link(), &Link::wire, this, [&](const WireEvent &e) { wire << e; });
        rig.prompter.answer(PromptAnswer::Ok);
        if (all)
            rig.form->correctionPanel()->writeAll();
        else
            rig.form->correctionPanel()->writeOne(2);
        qint64 lastEcho = -1, readBack = -1;
        for (const WireEvent &e : wire) {
            if (!e.sent && e.fate == RxFate::Taken && e.request.size() == 8)
                lastEcho = e.atMs;
            if (e.sent && lastEcho >= 0 && e.bytes == hex("01050000D911"))
                readBack = e.atMs;
        }
        QVERIFY(lastEcho >= 0);
        QVERIFY(readBack >= 0);
        QVERIFY2(readBack - lastEcho >= CorrectionPanel::SettleBeforeReadBackMs,
                 qPrintable(QString::number(readBack - lastEcho)));
        QVERIFY(rig.w<QLabel>("Correction_Result_Label")
                    ->text()
                    .startsWith(QStringLiteral("已写入并校验 ")));
    }

    void emptyBoxWritesZero() {
        MonitorRig rig(1);
        rig.w<QLineEdit>("volt1c_corr")->clear();
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeOne(2);
        QCOMPARE(writes(rig).size(), 1);
        QCOMPARE(writes(rig).first().left(6), hex("0102000D0000"));
        QCOMPARE(rig.prompter.messages().first().text, QStringLiteral("Really write?"));
    }

    void badBoxIsRefusedBeforeAnythingIsSent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("fragment");
        QTest::addRow("negative") << "-5" << 1 << "1# B Correction";
        QTest::addRow("fraction") << "1.5" << 1 << "whole number";
        QTest::addRow("letters") << "abc" << 0 << "Ⅰ路B相电压修正值";
    }
    void badBoxIsRefusedBeforeAnythingIsSent() {
        QFETCH(QString, text);
        QFETCH(int, lang);
        QFETCH(QString, fragment);
        MonitorRig rig{std::uint8_t(lang)};
        rig.w<QLineEdit>("volt1b_corr")->setText(text);
        rig.form->correctionPanel()->writeOne(1);
        rig.form->correctionPanel()->writeAll();
        QVERIFY(rig.port.sent().isEmpty());
        QCOMPARE(rig.prompter.messages().size(), 2); // one refusal each, no confirmation
        QVERIFY2(rig.prompter.messages().first().text.contains(fragment),
                 qPrintable(rig.prompter.messages().first().text));
        QCOMPARE(rig.w<QLineEdit>("volt1b_corr")->text(), text);
    }

    // Blanks of any kind before the number, as input methods and pasted text bring them: the
    // number the box shows is the number sent, by one box's button and by the write of all six.
    void blankPrefixedCorrectionSendsItsNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addRow("ideographic space") << QString(QChar(0x3000)) + "230" << 230;
        QTest::addRow("no-break space") << QString(QChar(0x00A0)) + "230" << 230;
        QTest::addRow("em space") << QString(QChar(0x2003)) + "230" << 230;
        QTest::addRow("carriage return") << "\r5" << 5;
        QTest::addRow("vertical tab") << "\v5" << 5;
        QTest::addRow("form feed") << "\f230" << 230;
    }
    void blankPrefixedCorrectionSendsItsNumber() {
        QFETCH(QString, text);
        QFETCH(int, value);
        MonitorRig rig;
        rig.correctionsShown();
        rig.w<QLineEdit>("volt1b_corr")->setText(text);
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeOne(1);
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeAll();
        const QByteArray expected = writeFrame(12, quint16(value));
        QCOMPARE(writes(rig).size(), 1 + 6);
        QCOMPARE(writes(rig)[0], expected);
        QCOMPARE(writes(rig)[2], expected);
        QCOMPARE(rig.model.item(12), value);
        QCOMPARE(rig.prompter.messages().size(), 2); // the two confirmations, no refusal
    }

    // Every box is checked against the range the boxes take before the first frame, so a write
    // that cannot complete sends nothing, and the message names that range.
    void writeAllWithABoxOutOfRangeSendsNothing_data() {
        QTest::addColumn<QStringList>("boxes"); // 1A..2C
        QTest::addColumn<QString>("refused"); // the first box out of range, as the message names it
        QTest::addRow("5000 to 40000")
            << QStringList{"5000", "10000", "15000", "20000", "30000", "40000"}
            << "1# A Correction holds \"5000\"";
        QTest::addRow("2C at 1000") << QStringList{"220", "220", "220", "220", "220", "1000"}
                                    << "2# C Correction holds \"1000\"";
        QTest::addRow("1B at 32767") << QStringList{"220", "32767", "220", "220", "220", "220"}
                                     << "1# B Correction holds \"32767\"";
        QTest::addRow("2A past 16 bits") << QStringList{"220", "220", "220", "70000", "220", "220"}
                                         << "2# A Correction holds \"70000\"";
    }
    void writeAllWithABoxOutOfRangeSendsNothing() {
        QFETCH(QStringList, boxes);
        QFETCH(QString, refused);
        MonitorRig rig(1);
        rig.correctionsShown();
        for (int i = 0; i < 6; ++i)
            rig.w<QLineEdit>(correctionBoxName(i))->setText(boxes[i]);
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeAll();
        QVERIFY(rig.port.sent().isEmpty());
        for (int item = 11; item <= 16; ++item)
            QCOMPARE(rig.model.item(item), 220);
        QCOMPARE(rig.prompter.messages().size(), 1); // the refusal, before any confirmation
        const QString message = rig.prompter.messages().first().text;
        QVERIFY2(message.contains(refused), qPrintable(message));
        QVERIFY2(message.contains("from 0 to 999"), qPrintable(message));
        QVERIFY2(message.endsWith("Nothing was sent."), qPrintable(message));
    }

    // A box edited while the write of all six waits for echoes: the value is taken, and checked,
    // when its turn comes. An invalid value stops the write there, naming the box and what was
    // written; nothing after it is sent.
    void invalidEditDuringWriteAllStopsAtThatBox_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("written");
        QTest::addRow("2A letters") << 3 << "abc"
                                    << "2# A Correction holds \"abc\""
                                    << "1# A Correction, 1# B Correction, 1# C Correction";
        QTest::addRow("2B negative")
            << 4 << "-5"
            << "2# B Correction holds \"-5\""
            << "1# A Correction, 1# B Correction, 1# C Correction, 2# A Correction";
        QTest::addRow("2C past 999") << 5 << "1000"
                                     << "2# C Correction holds \"1000\""
                                     << "1# A Correction, 1# B Correction, 1# C Correction, 2# "
                                        "A Correction, 2# B Correction";
        QTest::addRow("1C, next in turn, letters") << 2 << "x"
                                                   << "1# C Correction holds \"x\""
                                                   << "1# A Correction, 1# B Correction";
    }
    void invalidEditDuringWriteAllStopsAtThatBox() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QString, written);
        MonitorRig rig(1);
        rig.correctionsShown();
        writeAllEditingMidway(rig, box, text);
        QList<QByteArray> expected;
        for (int i = 0; i < box; ++i)
            expected << writeFrame(std::uint8_t(11 + i), 220);
        QCOMPARE(writes(rig), expected);
        QCOMPARE(rig.sentFrames().size(), 3 + box);  // the backup read, then the items
        QCOMPARE(rig.prompter.messages().size(), 2); // the confirmation, then the refusal
        const QString message = rig.prompter.messages().last().text;
        QVERIFY2(message.contains(refusal + ", which is not a whole number from 0 to 999. The "
                                            "write stopped at this item."),
                 qPrintable(message));
        QVERIFY2(message.contains("Written and confirmed by the controller: " + written +
                                  ". Sent but not confirmed: none. Not sent: "),
                 qPrintable(message));
        // The boxes already written can go back as they were.
        QCOMPARE(rig.prompter.messages().last().buttons, PromptButtons::OkCancel);
        QVERIFY2(message.contains("Write the backup taken before this write ("),
                 qPrintable(message));
        QVERIFY(rig.w("ProgressBar2")->isHidden());
        QVERIFY(rig.w("write_correct")->isEnabled());
        QCOMPARE(rig.w<QLineEdit>(correctionBoxName(box))->text(), text);
    }

    // Edits that do not stop the write: a box already sent, and a valid value in a later box,
    // which is sent as edited.
    void editDuringWriteAllThatGoesOn_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("sent"); // items 11..16
        QTest::addRow("1A, already sent, to letters")
            << 0 << "abc" << QList<int>{220, 220, 220, 220, 220, 220};
        QTest::addRow("1B, being sent, emptied")
            << 1 << "" << QList<int>{220, 220, 220, 220, 220, 220};
        QTest::addRow("2C to 231") << 5 << "231" << QList<int>{220, 220, 220, 220, 220, 231};
        QTest::addRow("1C to 0") << 2 << "0" << QList<int>{220, 220, 0, 220, 220, 220};
    }
    void editDuringWriteAllThatGoesOn() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QList<int>, sent);
        MonitorRig rig(1);
        rig.correctionsShown();
        writeAllEditingMidway(rig, box, text);
        QList<QByteArray> expected;
        for (int i = 0; i < 6; ++i)
            expected << writeFrame(std::uint8_t(11 + i), quint16(sent[i]));
        QCOMPARE(writes(rig), expected);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(rig.model.item(11 + i), sent[i]);
        QCOMPARE(rig.prompter.messages().size(), 1); // the confirmation only
        QCOMPARE(rig.w<QProgressBar>("ProgressBar2")->value(), 100);
    }

    void cancelledConfirmationSendsNothing() {
        MonitorRig rig;
        rig.correctionsShown();
        rig.form->sampling().resume();
        rig.w("ProgressBar2")->show();
        rig.prompter.answer(PromptAnswer::Cancel);
        rig.form->correctionPanel()->writeAll();
        QVERIFY(writes(rig).isEmpty());
        QVERIFY(rig.w("ProgressBar2")->isHidden());
        QVERIFY(rig.w("write_correct")->isEnabled());
        QVERIFY(rig.form->sampling().isRunning());
    }

    void writeAllCancelledAtTheThirdItem() {
        MonitorRig rig;
        rig.correctionsShown();
        rig.peer.script = [](const QByteArray &f) -> std::optional<QByteArray> {
            if (isWrite(f, 13))
                return QByteArray(); // the controller does not confirm 1C
            return std::nullopt;
        };
        for (const char *n : {"volt1a_corr", "volt1b_corr", "volt1c_corr"})
            rig.w<QLineEdit>(n)->setText("225");
        rig.prompter.answer(PromptAnswer::Ok);
        rig.prompter.answer(PromptAnswer::Cancel); // the Retry/Cancel box
        rig.form->sampling().resume();
        rig.form->correctionPanel()->writeAll();
        QCOMPARE(rig.model.item(11), 225);
        QCOMPARE(rig.model.item(12), 225);
        QCOMPARE(rig.model.item(13), 220);
        QCOMPARE(writes(rig).size(), 2 + 3);
        auto *bar = rig.w<QProgressBar>("ProgressBar2");
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->value(), 32);
        QVERIFY(rig.w("write_correct")->isEnabled());
        QVERIFY(!rig.form->sampling().isRunning());
        const auto &m = rig.prompter.messages();
        QCOMPARE(m.size(), 3);
        QCOMPARE(m.at(1).text, QStringLiteral("通讯失败！"));
        // 1C went out three times without an echo: sent, not confirmed, and read back.
        QVERIFY2(m.last().text.startsWith(QStringLiteral(
                     "写入在“Ⅰ路C相电压修正值”处取消。已写入并经控制器确认：Ⅰ路A相电压修正值、"
                     "Ⅰ路B相电压修正值。已发送但未经确认：Ⅰ路C相电压修正值。未发送：Ⅱ路A相电压"
                     "修正值、Ⅱ路B相电压修正值、Ⅱ路C相电压修正值。控制器中现在为：Ⅰ路A相电压修正"
                     "值：225 V、Ⅰ路B相电压修正值：225 V、Ⅰ路C相电压修正值：220 "
                     "V。\n\n要把写入前的备份（")),
                 qPrintable(m.last().text));
    }

    void completeWriteAllLeavesTheBarAt100() {
        MonitorRig rig;
        rig.correctionsShown();
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeAll();
        QCOMPARE(writes(rig).size(), 6);
        for (int i = 0; i < 6; ++i)
            QVERIFY(isWrite(writes(rig)[i], 11 + i));
        QCOMPARE(rig.w<QProgressBar>("ProgressBar2")->value(), 100);
        QCOMPARE(rig.form->sampling().correctionsLoaded(), false);
        QVERIFY(rig.form->sampling().isRunning());
    }

    void commandFramesAndLampsWithASilentController_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QColor>("shape7");
        QTest::addRow("1# shut") << "Shut_Button(0)" << hex("010D000000000B2C") << lamp::DesignGrey;
        QTest::addRow("2# shut") << "Shut_Button(1)" << hex("010D00010000CB7D") << lamp::DesignGrey;
        QTest::addRow("auto") << "auto_manu(0)" << hex("010D000300000BDC") << lamp::Green;
        QTest::addRow("manual") << "auto_manu(1)" << hex("010D00040000CA6D") << lamp::White;
    }
    void commandFramesAndLampsWithASilentController() {
        QFETCH(QString, button);
        QFETCH(QByteArray, frame);
        QFETCH(QColor, shape7);
        MonitorRig rig(1);
        rig.peer.script = [](const QByteArray &) {
            return std::optional<QByteArray>(QByteArray());
        };
        OperatorCommands &c = *rig.form->operatorCommands();
        QSignalSpy done(&c, &OperatorCommands::finished);
        const int index = button.endsWith("(0)") ? 0 : 1;
        if (button.startsWith("Shut"))
            c.closeOnto(index);
        else
            c.setMode(index);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), false);
        QCOMPARE(rig.sentFrames(), QList<QByteArray>{frame});
        QVERIFY(rig.port.sent().first().atMs >= 1495); // the pause before the command
        QCOMPARE(lampColour(rig.w("Shape7")), shape7);
        if (button == u"auto_manu(1)")
            QCOMPARE(lampColour(rig.w("Shape8")), lamp::Green);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().first().text,
                 QStringLiteral("Warning!       \rNo respond or data tranfer error!"));
        QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("warning"));
        for (const char *b : {"Shut_Button(0)", "Shut_Button(1)", "auto_manu(0)", "auto_manu(1)"})
            QVERIFY(rig.w(b)->isEnabled());
        QVERIFY(rig.form->sampling().isRunning());
        QCOMPARE(rig.form->sampling().intervalMs(), 1000);
    }

    // The cycle's own timer is the only sampling timer: a command pauses it for its exchange and
    // resumes it a full interval before the next tick, at the one interval there is.
    void commandPausesSamplingThroughItsOwner() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        const auto timers = rig.form->findChildren<QTimer *>(QStringLiteral("Graph_Sample_Timer"));
        QCOMPARE(timers.size(), 1);
        QTimer *timer = timers.first();
        QCOMPARE(timer->parent(), &s);
        s.resume();
        QVERIFY(timer->isActive());
        QList<bool> runningAtCommand;
        rig.peer.onFrame = [&](const QByteArray &frame) {
            if (frame.size() == 8)
                runningAtCommand << timer->isActive();
        };
        rig.form->operatorCommands()->setMode(1);
        QCOMPARE(runningAtCommand, QList<bool>{false});
        QVERIFY(s.isRunning());
        QCOMPARE(timer->interval(), SamplingCycle::IntervalMs);
        QCOMPARE(SamplingCycle::IntervalMs, 1000);
        QVERIFY(timer->remainingTime() > SamplingCycle::IntervalMs / 2);
        s.pause();
        QVERIFY(!timer->isActive());
    }

    void confirmedCommandChangesTheControllerQuietly() {
        MonitorRig rig;
        rig.form->operatorCommands()->setMode(1);
        QCOMPARE(rig.model.status().mode, std::uint8_t(1));
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    void commandWithoutAPortEndsAsUnanswered() {
        MonitorRig rig;
        rig.port.close();
        rig.form->operatorCommands()->closeOnto(0);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("告警"));
        QVERIFY(rig.w("Shut_Button(1)")->isEnabled());
        QVERIFY(rig.form->sampling().isRunning());
    }

    void writeDuringATickWaitNeverInterleaves() {
        MonitorRig rig;
        rig.correctionsShown();
        rig.prompter.answer(PromptAnswer::Ok);
        SamplingCycle &s = rig.form->sampling();
        // Click while the tick waits for its first reply.
        QTimer::singleShot(100, rig.form, [&] {
            QVERIFY(rig.form->link().busy());
            QTest::mouseClick(rig.w<QPushButton>("write_correct_1A"), Qt::LeftButton);
            rig.form->operatorCommands()->setMode(0); // the button is hidden and disabled
        });
        QSignalSpy done(rig.form->operatorCommands(), &OperatorCommands::finished);
        s.onTimer();
        QVERIFY(done.wait(5000));
        QCOMPARE(rig.model.interleavedCount(), 0);
        // The tick gave way after its first poll; the write (backup read, item, read-back) and
        // the command followed.
        const auto frames = rig.sentFrames();
        QCOMPARE(frames.size(), 1 + 3 + 1 + 1 + 1);
        QCOMPARE(frames.first().size(), 6);
        QCOMPARE(frames[1], hex("010100001850"));
        QCOMPARE(frames[2], hex("01030000D8F1"));
        QCOMPARE(frames[3], hex("01050000D911"));
        QVERIFY(isWrite(frames[4], 11));
        QCOMPARE(frames[5], hex("01050000D911"));
        QCOMPARE(frames.last(), hex("010D000300000BDC"));
        QCOMPARE(rig.model.status().mode, std::uint8_t(0));
    }

    // A box whose value was neither read from the unit on this connection nor typed is greyed
    // (or, read but out of range, red) with the reason, and never sent: not the start value, not a
    // blank unit's 0xFFFF, not what an earlier connection read. What the operator types is.
    void onlyReadOrTypedCorrectionsAreSent_data() {
        QTest::addColumn<QString>("boxes"); // "start", "blank unit", "port lost"
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("why");
        QTest::addRow("start value")
            << "start"
            << "220"
            << "Not read from the controller: not the value it holds"
            << "2# B Correction shows neither a value read from the controller nor one typed: "
               "wait for the reading, or type the value to write.";
        QTest::addRow("blank unit")
            << "blank unit"
            << "65535"
            << "The controller holds 65535, which is not from 0 to 999"
            << "The controller holds 65535 for 2# B Correction, which is not from 0 to 999: type "
               "the value to write.";
        QTest::addRow("port lost")
            << "port lost"
            << "224"
            << "Read on an earlier connection, out of date: perhaps another unit's value"
            << "2# B Correction shows a value read on an earlier connection (perhaps another "
               "unit's): wait for the new reading, or type the value to write.";
    }
    void onlyReadOrTypedCorrectionsAreSent() {
        QFETCH(QString, boxes);
        QFETCH(QString, shown);
        QFETCH(QString, tip);
        QFETCH(QString, why);
        MonitorRig rig(1);
        for (std::uint8_t item : correctionItems())
            rig.model.setItem(item, boxes == "blank unit" ? 0xFFFF : quint16(item + 209));
        if (boxes != "start") {
            SamplingCycle &s = rig.form->sampling();
            s.onTimer(); // the corrections' first reading
            QCOMPARE(s.correctionsLoaded(), true);
        }
        if (boxes == "port lost")
            rig.form->readingsView().markStale(true);
        auto *box = rig.w<QLineEdit>("volt2b_corr");
        QCOMPARE(box->text(), shown);
        QCOMPARE(box->toolTip(), tip);
        QCOMPARE(box->accessibleDescription(), tip);
        // Greyed as a value that is not live, or red as one no item takes; never the orange of a
        // value to write.
        const QColor orange(255, 128, 0);
        QVERIFY(box->palette().color(QPalette::Active, QPalette::Text) != orange);
        if (boxes == "blank unit")
            QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), QColor(192, 0, 0));
        rig.port.clearSent();

        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeOne(4);
        rig.form->correctionPanel()->writeAll();
        QVERIFY(rig.port.sent().isEmpty());
        const auto &m = rig.prompter.messages();
        QCOMPARE(m.size(), 2); // no question: the two refusals
        QCOMPARE(m.first().text, why + QStringLiteral(" Nothing was sent."));
        // The write of all six names every box it cannot send, in one message.
        QCOMPARE(m.last().text.count(QStringLiteral("Correction")), 6);

        // Typed, the box is the operator's: orange, and sent as typed.
        rig.prompter.clear();
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("231"));
        QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), orange);
        QVERIFY(box->toolTip().isEmpty());
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeOne(4);
        QCOMPARE(writes(rig), QList<QByteArray>{writeFrame(15, 231)});
        QCOMPARE(rig.model.item(15), 231);
    }

    void correctionControlsNeedThePassword() {
        // The gating is the main window's, so this case builds the window, on memory ports.
        MemoryPort port, okPort;
        TestPrompter prompter;
        MainWindow form(0, false, port, prompter);
        form.startUp();
        QVERIFY(!form.control("write_correct_1A")->isEnabled());
        QVERIFY(!form.control("volt1a_corr")->isEnabled());
        MainWindow ok(0, true, okPort, prompter);
        ok.startUp();
        QVERIFY(ok.control("write_correct_1A")->isEnabled());
    }
};

QTEST_MAIN(OperationsTest)
#include "test_operations.moc"
