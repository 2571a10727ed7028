#include "frame.h"
#include "texts.h"
#include "write_plan.h"

#include <QTest>

using namespace qmx;

namespace {
WritePageValues factoryPage() {
    WritePageValues v;
    v.priority = Priority::Source1;
    v.acIndex = FactoryAcIndex;
    v.genContact = GenContact::NormallyClosed; // Option5, selected when the window opens
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        v.displays[i] = QString::number(scrollParams[i].factory);
    v.check1 = CheckUnchecked;
    return v;
}

QString &display(WritePageValues &v, ScrollParam p) {
    return v.displays[static_cast<std::size_t>(p)];
}
} // namespace

class WritePlanTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsGiveTheTableFrames() {
        const WritePlan plan = planWrite(factoryPage(), Language::English);
        QVERIFY2(plan.ok(), qPrintable(plan.error));
        const QStringList expected{"010200010003CB69", "0102000200010A18", "010200030001CA49",
                                   "0102000600050858", "010200070005C809", "01020008003CD9F9",
                                   "0102000901085EA8", "0102000A00AC7558", "010200110001CFE9",
                                   "0102001200000FD8", "010200130000CF89"};
        QCOMPARE(plan.steps.size(), std::size_t(WriteStepCount));
        for (int i = 0; i < WriteStepCount; ++i) {
            const WriteStep &s = plan.steps[std::size_t(i)];
            const auto f = commandFrame(Func::Write, s.item, s.value);
            const QByteArray bytes(reinterpret_cast<const char *>(f.data()), f.size());
            QCOMPARE(bytes, QByteArray::fromHex(expected[i].toLatin1()));
        }
    }

    void progressTexts_data() {
        QTest::addColumn<Language>("lang");
        QTest::addColumn<QStringList>("texts");
        QTest::addRow("English") << Language::English
                                 << QStringList{"finishing 10%", "已完成 15%",    "finishing 20%",
                                                "finishing 35%", "finishing 50%", "finishing 60%",
                                                "finishing 70%", "finishing 80%", "finishing 90%",
                                                "finishing 90%", "finishing 90%", "已完成 100%"};
        QTest::addRow("Chinese") << Language::Chinese
                                 << QStringList{
                                        "写入已完成 10%", "已完成 15%",     "写入已完成 20%",
                                        "写入已完成 35%", "写入已完成 50%", "写入已完成 60%",
                                        "写入已完成 70%", "写入已完成 80%", "写入已完成 90%",
                                        "写入已完成 90%", "写入已完成 90%", "已完成 100%"};
    }
    void progressTexts() {
        QFETCH(Language, lang);
        QFETCH(QStringList, texts);
        const WritePlan plan = planWrite(factoryPage(), lang);
        QStringList got;
        QList<int> shownAfter;
        for (const WriteStep &s : plan.steps) {
            got << s.progressText;
            QVERIFY(s.progressText.contains(QString::number(s.progress) + u'%'));
            if (s.showProgress)
                shownAfter << s.item;
        }
        got << plan.doneText;
        QCOMPARE(got, texts);
        QCOMPARE(shownAfter, (QList<int>{1, 3}));
    }

    void pageValuesGoToTheirItems_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("value");
        QTest::addRow("typed 12 in ABNormalII_Delay") << 7 << 12;
        QTest::addRow("grey Check1") << 19 << 2;
        QTest::addRow("no main") << 1 << 1;
        QTest::addRow("normally open") << 3 << 0;
        QTest::addRow("single phase") << 2 << 0;
    }
    void pageValuesGoToTheirItems() {
        QFETCH(int, item);
        QFETCH(int, value);
        WritePageValues v = factoryPage();
        display(v, ScrollParam::Abnormal2) = QStringLiteral("12");
        v.check1 = CheckGrey;
        v.priority = Priority::NoMain;
        v.genContact = GenContact::NormallyOpen;
        v.acIndex = 0;
        const WritePlan plan = planWrite(v, Language::Chinese);
        QVERIFY2(plan.ok(), qPrintable(plan.error));
        const auto it = std::find_if(plan.steps.begin(), plan.steps.end(),
                                     [item](const WriteStep &s) { return s.item == item; });
        QVERIFY(it != plan.steps.end());
        QCOMPARE(int(it->value), value);
    }

    void typedDelayOutsideOneToThirtyIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addRow("99") << "99";
        QTest::addRow("abc") << "abc";
        QTest::addRow("0") << "0";
        QTest::addRow("31") << "31";
        QTest::addRow("empty") << "";
        QTest::addRow("fraction") << "12.5";
        QTest::addRow("negative") << "-3";
        QTest::addRow("huge") << "70000";
        QTest::addRow("plus sign") << "+5";
        QTest::addRow("exponent") << "1e1";
        QTest::addRow("full-width digits") << QStringLiteral("１２");
        QTest::addRow("blank-prefixed 99") << QStringLiteral("\u300099");
    }
    void typedDelayOutsideOneToThirtyIsRefused() {
        QFETCH(QString, typed);
        WritePageValues v = factoryPage();
        display(v, ScrollParam::Abnormal2) = typed;
        const WritePlan en = planWrite(v, Language::English);
        QVERIFY(!en.ok());
        QVERIFY(en.steps.empty());
        QVERIFY2(en.error.contains(QStringLiteral("2# abnormal delay")), qPrintable(en.error));
        QVERIFY2(en.error.contains(u'"' + typed + u'"'), qPrintable(en.error));
        QVERIFY2(en.error.contains(QStringLiteral("from 1 to 30")), qPrintable(en.error));
        QVERIFY2(en.error.endsWith(QStringLiteral("Nothing was sent.")), qPrintable(en.error));
        const WritePlan zh = planWrite(v, Language::Chinese);
        QVERIFY2(zh.error.contains(QStringLiteral("Ⅱ路电压异常延时")), qPrintable(zh.error));
    }

    // During the write each item's value is taken at its turn, and only it is checked then: a
    // bad text in another item's box does not stop this one.
    void eachTurnChecksOnlyItsOwnValue() {
        WritePageValues v = factoryPage();
        display(v, ScrollParam::Abnormal2) = QStringLiteral("abc");
        for (int step = 0; step < WriteStepCount; ++step) {
            const TakenValue t = takeValue(v, step, Language::English);
            if (writeItemAt(step) != info(ScrollParam::Abnormal2).item) {
                QVERIFY2(t.value, qPrintable(t.refusal));
                continue;
            }
            QVERIFY(!t.value);
            QVERIFY2(t.refusal.contains(QStringLiteral("2# abnormal delay")),
                     qPrintable(t.refusal));
            QVERIFY2(t.refusal.contains(QStringLiteral("\"abc\"")), qPrintable(t.refusal));
        }
        display(v, ScrollParam::Abnormal2) = QStringLiteral("\u300012");
        QCOMPARE(takeValue(v, 4, Language::English).value, std::optional<quint16>(12));
    }

    void acSystemWithoutEntryIsRefused() {
        WritePageValues v = factoryPage();
        v.acIndex = -1;
        const WritePlan plan = planWrite(v, Language::English);
        QVERIFY(!plan.ok());
        QVERIFY2(plan.error.contains(QStringLiteral("AC System")), qPrintable(plan.error));
    }

    void confirmationTexts() {
        QCOMPARE(text(Text::WriteConfirm, Language::Chinese), QStringLiteral("确实要写入？"));
        QCOMPARE(text(Text::WriteConfirmTitle, Language::Chinese), QStringLiteral("写入参数"));
        QCOMPARE(text(Text::WriteConfirm, Language::English), QStringLiteral("Really write?"));
        QCOMPARE(text(Text::WriteConfirmTitle, Language::English),
                 QStringLiteral("write parameters"));
    }
};

QTEST_APPLESS_MAIN(WritePlanTest)
#include "test_write_plan.moc"
