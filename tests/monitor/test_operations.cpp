#include "correction_panel.h"
#include "monitor_rig.h"
#include "operator_commands.h"
#include "sampling_cycle.h"
#include "status_lamps.h"
#include "ui_access.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;

namespace {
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
} // namespace

class OperationsTest : public QObject {
    Q_OBJECT
private slots:
    void singleCorrectionWriteAndReadBack() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        s.onTimer();
        QCOMPARE(int(s.Corr_Loaded), 1);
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
        QCOMPARE(int(s.Corr_Loaded), 0);
        QVERIFY(rig.form->graphSampleTimer().isActive());
        // The next read shows what the controller holds, the edited box included.
        rig.form->graphSampleTimer().stop();
        s.onTimer();
        QCOMPARE(rig.w<QLineEdit>("volt1a_corr")->text(), QStringLiteral("220"));
        QCOMPARE(rig.w<QLineEdit>("volt2b_corr")->text(), QStringLiteral("230"));
    }

    void emptyBoxWritesZero() {
        MonitorRig rig(true, 1);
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
        MonitorRig rig(true, std::uint8_t(lang));
        rig.w<QLineEdit>("volt1b_corr")->setText(text);
        rig.form->correctionPanel()->writeOne(1);
        rig.form->correctionPanel()->writeAll();
        QVERIFY(rig.port.sent().isEmpty());
        QCOMPARE(rig.prompter.messages().size(), 2); // one refusal each, no confirmation
        QVERIFY2(rig.prompter.messages().first().text.contains(fragment),
                 qPrintable(rig.prompter.messages().first().text));
        QCOMPARE(rig.w<QLineEdit>("volt1b_corr")->text(), text);
    }

    void cancelledConfirmationSendsNothing() {
        MonitorRig rig;
        rig.form->graphSampleTimer().start();
        rig.w("ProgressBar2")->show();
        rig.prompter.answer(PromptAnswer::Cancel);
        rig.form->correctionPanel()->writeAll();
        QVERIFY(writes(rig).isEmpty());
        QVERIFY(rig.w("ProgressBar2")->isHidden());
        QVERIFY(rig.w("write_correct")->isEnabled());
        QVERIFY(rig.form->graphSampleTimer().isActive());
    }

    void writeAllCancelledAtTheThirdItem() {
        MonitorRig rig;
        rig.peer.script = [](const QByteArray &f) -> std::optional<QByteArray> {
            if (isWrite(f, 13))
                return QByteArray(); // the controller does not confirm 1C
            return std::nullopt;
        };
        for (const char *n : {"volt1a_corr", "volt1b_corr", "volt1c_corr"})
            rig.w<QLineEdit>(n)->setText("225");
        rig.prompter.answer(PromptAnswer::Ok);
        rig.prompter.answer(PromptAnswer::Cancel); // the Retry/Cancel box
        rig.form->graphSampleTimer().start();
        rig.form->correctionPanel()->writeAll();
        QCOMPARE(rig.model.item(11), 225);
        QCOMPARE(rig.model.item(12), 225);
        QCOMPARE(rig.model.item(13), 220);
        QCOMPARE(writes(rig).size(), 2 + 3);
        auto *bar = rig.w<QProgressBar>("ProgressBar2");
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->value(), 32);
        QVERIFY(rig.w("write_correct")->isEnabled());
        QVERIFY(!rig.form->graphSampleTimer().isActive());
        QCOMPARE(rig.prompter.messages().last().text, QStringLiteral("通讯失败！"));
    }

    void completeWriteAllLeavesTheBarAt100() {
        MonitorRig rig;
        rig.prompter.answer(PromptAnswer::Ok);
        rig.form->correctionPanel()->writeAll();
        QCOMPARE(writes(rig).size(), 6);
        for (int i = 0; i < 6; ++i)
            QVERIFY(isWrite(writes(rig)[i], 11 + i));
        QCOMPARE(rig.w<QProgressBar>("ProgressBar2")->value(), 100);
        QCOMPARE(int(rig.form->sampling().Corr_Loaded), 0);
        QVERIFY(rig.form->graphSampleTimer().isActive());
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
        MonitorRig rig(true, 1);
        rig.peer.script = [](const QByteArray &) {
            return std::optional<QByteArray>(QByteArray());
        };
        OperatorCommands &c = *rig.form->operatorCommands();
        QSignalSpy done(&c, &OperatorCommands::finished);
        const int index = button.endsWith("(0)") ? 0 : 1;
        if (button.startsWith("Shut"))
            c.Shut_Button_Click(index);
        else
            c.auto_manu_Click(index);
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
        QVERIFY(rig.form->graphSampleTimer().isActive());
        QCOMPARE(rig.form->graphSampleTimer().interval(), 1000);
    }

    void confirmedCommandChangesTheControllerQuietly() {
        MonitorRig rig;
        rig.form->operatorCommands()->auto_manu_Click(1);
        QCOMPARE(rig.model.status().mode, std::uint8_t(1));
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    void commandWithoutAPortEndsAsUnanswered() {
        MonitorRig rig;
        rig.port.setPortOpen(false);
        rig.form->operatorCommands()->Shut_Button_Click(0);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages().first().title, QStringLiteral("告警"));
        QVERIFY(rig.w("Shut_Button(1)")->isEnabled());
        QVERIFY(rig.form->graphSampleTimer().isActive());
    }

    void writeDuringATickWaitNeverInterleaves() {
        MonitorRig rig;
        rig.prompter.answer(PromptAnswer::Ok);
        SamplingCycle &s = rig.form->sampling();
        // Click while the tick waits for its first reply.
        QTimer::singleShot(100, rig.form.get(), [&] {
            QVERIFY(rig.form->link().busy());
            QTest::mouseClick(rig.w<QPushButton>("write_correct_1A"), Qt::LeftButton);
            rig.form->operatorCommands()->auto_manu_Click(0); // the button is hidden and disabled
        });
        QSignalSpy done(rig.form->operatorCommands(), &OperatorCommands::finished);
        s.onTimer();
        QVERIFY(done.wait(5000));
        QCOMPARE(rig.model.interleavedCount(), 0);
        // The tick gave way after its first poll; the write and the command followed.
        const auto frames = rig.sentFrames();
        QCOMPARE(frames.first().size(), 6);
        QVERIFY(isWrite(frames[1], 11));
        QCOMPARE(frames.last(), hex("010D000300000BDC"));
        QCOMPARE(rig.model.status().mode, std::uint8_t(0));
    }

    void correctionControlsNeedThePassword() {
        MonitorRig rig(false);
        QVERIFY(!rig.w("write_correct_1A")->isEnabled());
        QVERIFY(!rig.w("volt1a_corr")->isEnabled());
        MonitorRig ok(true);
        QVERIFY(ok.w("write_correct_1A")->isEnabled());
    }
};

QTEST_MAIN(OperationsTest)
#include "test_operations.moc"
