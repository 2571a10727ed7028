/*
 * Tests how the write plan is built from what the parameter page shows: PageShown holds each
 * control's state and answers, item by item, the value the page would take, and qmx::planWrite
 * asks it for every item to build the write steps or one refusal. A refusal becomes the window's
 * message in the chosen language. The cases cover the frames built from factory values, the
 * progress text after each step, where each control's value lands, which typed delays are refused,
 * and that each turn checks only its own item.
 */
#include "frame.h"
#include "parameter_page.h"
#include "parameter_write.h"
#include "refusal_text.h"
#include "texts.h"
#include "write_plan.h"

#include <QTest>

using namespace qmx;

namespace {
// The page's edge without its widgets: what each control shows, taken as the page takes it.
struct PageShown {
    Priority priority = Priority::Source1;
    // Starts at the AC system item's factory index; the optional is read unchecked, so that item
    // must have a factory value.
    int acIndex = *itemInfo(AcSystemItem).factory;
    GenContact genContact = GenContact::NormallyClosed; // Option5, selected when the window opens
    // One displayed text per scroll parameter, indexed by ScrollParam position, so a test can put
    // any typed string in a box.
    std::array<QString, ScrollParamCount> displays;
    int check1 = CheckUnchecked;

    TakenValue take(std::uint8_t item) const {
        // Scroll items are parsed from their text; the others are numbers that takeNumber can
        // still refuse, as an acIndex of -1 shows.
        if (const auto p = scrollParamOf(item))
            return takeShown(item, displays[static_cast<std::size_t>(*p)]);
        switch (item) {
        case PriorityItem:
            return takeNumber(item, int(priority));
        case GenContactItem:
            return takeNumber(item, int(genContact));
        case AcSystemItem:
            return takeNumber(item, acIndex);
        default:
            // Any item not listed takes check1's state; here that is item 19, where a grey check
            // gives 2.
            return takeNumber(item, check1);
        }
    }
};

PageShown factoryPage() {
    PageShown v;
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        v.displays[i] = QString::number(*info(ScrollParam(i)).factory);
    return v;
}

QString &display(PageShown &v, ScrollParam p) {
    return v.displays[static_cast<std::size_t>(p)];
}

// The plan and, when it is refused, the window's message.
struct Planned {
    std::vector<WriteStep> steps;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

Planned planWrite(const PageShown &v, Language l) {
    const WritePlan plan = qmx::planWrite([&v](std::uint8_t item) { return v.take(item); });
    if (plan.ok())
        return {plan.steps, {}};
    // On a refusal the steps stay empty and the message joins the refusal with the nothing-sent
    // sentence, which the English message must end with.
    return {{}, sentences(valueRefusalText(*plan.refusal, l), text(CommonText::NothingSent, l), l)};
}

// Maps a step index to its item with writeItemAt and takes that item alone, as the write does at
// each turn.
TakenValue takeValue(const PageShown &v, int step) {
    return v.take(writeItemAt(step));
}

// Empty when the value was taken, so it can be the failure message in QVERIFY2.
QString refusalOf(const TakenValue &t) {
    return t.refusal ? valueRefusalText(*t.refusal, Language::English) : QString();
}
} // namespace

class WritePlanTest : public QObject {
    Q_OBJECT
private slots:
    void factoryDefaultsGiveTheTableFrames() {
        const Planned plan = planWrite(factoryPage(), Language::English);
        QVERIFY2(plan.ok(), qPrintable(plan.error));
        const QStringList expected{"010200010003CB69", "0102000200010A18", "010200030001CA49",
                                   "0102000600050858", "010200070005C809", "01020008003CD9F9",
                                   "0102000901085EA8", "0102000A00AC7558", "010200110001CFE9",
                                   "0102001200000FD8", "010200130000CF89"};
        // One frame per write step, compared byte for byte in plan order against the hex strings
        // above.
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
        // The second and last entries use the done wording and are the same in both languages; the
        // rest carry the language's write wording.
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
        const Planned plan = planWrite(factoryPage(), lang);
        QStringList got;
        QList<int> shownAfter;
        // Percent after each step: 10, 15, 20, 35, 50, 60, 70, 80, then 90 for the last three,
        // with 100 appended once all steps are done.
        for (std::size_t i = 0; i < plan.steps.size(); ++i) {
            const WriteProgress p = writeProgressAt(int(i));
            const QString shown = progressText(p.percent, lang, p.doneWording);
            got << shown;
            QVERIFY(shown.contains(QString::number(p.percent) + u'%'));
            // Only steps flagged to show progress are recorded; this test expects that after items
            // 1 and 3 only.
            if (p.showProgress)
                shownAfter << plan.steps[i].item;
        }
        got << progressText(WriteDoneProgress, lang, true);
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
        // All five controls change on one page, so one plan shows each reaching only its own item:
        // text 12 on item 7, grey check on 19 as 2, no-main on 1 as 1, normally open on 3 as 0, AC
        // index 0 on 2 as 0.
        PageShown v = factoryPage();
        display(v, ScrollParam::Abnormal2) = QStringLiteral("12");
        v.check1 = CheckGrey;
        v.priority = Priority::NoMain;
        v.genContact = GenContact::NormallyOpen;
        v.acIndex = 0;
        const Planned plan = planWrite(v, Language::Chinese);
        QVERIFY2(plan.ok(), qPrintable(plan.error));
        const auto it = std::find_if(plan.steps.begin(), plan.steps.end(),
                                     [item](const WriteStep &s) { return s.item == item; });
        QVERIFY(it != plan.steps.end());
        QCOMPARE(int(it->value), value);
    }

    void typedDelayOutsideOneToThirtyIsRefused_data() {
        QTest::addColumn<QString>("typed");
        // Every row is refused: outside 1 to 30, empty, signed, fractional, exponent or full-width
        // digits; "+5" is refused although 5 is in range.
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
        // A leading ideographic space is trimmed (the next test takes it before 12 as 12), so this
        // row is refused for 99's range, not for the blank.
        QTest::addRow("blank-prefixed 99") << QStringLiteral("\u300099");
    }
    void typedDelayOutsideOneToThirtyIsRefused() {
        QFETCH(QString, typed);
        PageShown v = factoryPage();
        display(v, ScrollParam::Abnormal2) = typed;
        const Planned en = planWrite(v, Language::English);
        QVERIFY(!en.ok());
        QVERIFY(en.steps.empty());
        QVERIFY2(en.error.contains(QStringLiteral("2# abnormal delay")), qPrintable(en.error));
        // The message quotes the text exactly as typed and names the field and its range.
        QVERIFY2(en.error.contains(u'"' + typed + u'"'), qPrintable(en.error));
        QVERIFY2(en.error.contains(QStringLiteral("from 1 to 30")), qPrintable(en.error));
        QVERIFY2(en.error.endsWith(QStringLiteral("Nothing was sent.")), qPrintable(en.error));
        const Planned zh = planWrite(v, Language::Chinese);
        QVERIFY2(zh.error.contains(QStringLiteral("Ⅱ路电压异常延时")), qPrintable(zh.error));
    }

    // During the write each item's value is taken at its turn, and only it is checked then: a
    // bad text in another item's box does not stop this one.
    void eachTurnChecksOnlyItsOwnValue() {
        PageShown v = factoryPage();
        display(v, ScrollParam::Abnormal2) = QStringLiteral("abc");
        // Steps are taken one at a time with takeValue rather than through planWrite, which
        // refuses the whole plan for Abnormal2's text.
        for (int step = 0; step < WriteStepCount; ++step) {
            const TakenValue t = takeValue(v, step);
            if (writeItemAt(step) != info(ScrollParam::Abnormal2).item) {
                QVERIFY2(t.value, qPrintable(refusalOf(t)));
                continue;
            }
            QVERIFY(!t.value);
            QVERIFY2(refusalOf(t).contains(QStringLiteral("2# abnormal delay")),
                     qPrintable(refusalOf(t)));
            QVERIFY2(refusalOf(t).contains(QStringLiteral("\"abc\"")), qPrintable(refusalOf(t)));
        }
        display(v, ScrollParam::Abnormal2) = QStringLiteral("\u300012");
        // Step 4 is Abnormal2's turn; with an ideographic space before 12 the value is taken as
        // 12.
        QCOMPARE(takeValue(v, 4).value, std::optional<quint16>(12));
    }

    void acSystemWithoutEntryIsRefused() {
        PageShown v = factoryPage();
        // An index of -1, with no entry chosen, is refused and the message names AC System.
        v.acIndex = -1;
        const Planned plan = planWrite(v, Language::English);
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
