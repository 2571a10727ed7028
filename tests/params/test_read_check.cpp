/*
 * Checks how replies to the two read requests are decoded and judged: decodeValues takes a
 * function and the reply bytes and returns an outcome, the item values it holds and, on a refusal,
 * the refused item and value. Options replies carry the AC system index and the priority and
 * generator contact codes, while parameter replies carry eight numeric items. The cases cover
 * replies that are short, too long, corrupted or answering another request, how held codes map to
 * page options, and the exact no-reply texts.
 */
#include "read_check.h"
#include "reply_bytes.h"
#include "texts.h"

#include <QTest>

using namespace qmx;

// Registering both types lets them serve as data columns read back with QFETCH.
Q_DECLARE_METATYPE(ParamsBody)
Q_DECLARE_METATYPE(qmx::ReadOutcome)

class ReadCheckTest : public QObject {
    Q_OBJECT
private slots:
    // Codes with no page option still decode, are applied and are held as sent; only the mapping
    // gives nothing. For example, priority 4 and gen 2 both map to -1 while the reply is applied,
    // unlike an AC index of 2, which is refused.
    void optionsReplyCodes_data() {
        QTest::addColumn<int>("priority");
        QTest::addColumn<int>("gen");
        QTest::addColumn<int>("expectPriority"); // -1: group left alone
        QTest::addColumn<int>("expectGen");
        QTest::addRow("priority 0 unchanged") << 0 << 1 << -1 << 1;
        QTest::addRow("priority 1 no main") << 1 << 0 << 1 << 0;
        QTest::addRow("priority 2 source II") << 2 << 1 << 2 << 1;
        QTest::addRow("priority 3 source I") << 3 << 0 << 3 << 0;
        QTest::addRow("priority 4, gen 2 unchanged") << 4 << 2 << -1 << -1;
        QTest::addRow("gen 255 unchanged") << 3 << 255 << 3 << -1;
    }
    void optionsReplyCodes() {
        QFETCH(int, priority);
        QFETCH(int, gen);
        QFETCH(int, expectPriority);
        QFETCH(int, expectGen);
        // Each row runs with AC index 0 and 1, the two indexes taken; 2 and 255 are refused in the
        // next test.
        for (quint8 ac : {0, 1}) {
            const auto r =
                decodeValues(Func::ReadOptions, bytesOf(optionsReply(priority, ac, gen)));
            QCOMPARE(r.outcome, ReadOutcome::Apply);
            QCOMPARE(r.values.at(AcSystemItem), std::optional<int>(ac));
            // The codes as held, and the option the page takes for each.
            QCOMPARE(r.values.at(PriorityItem), std::optional<int>(priority));
            QCOMPARE(r.values.at(GenContactItem), std::optional<int>(gen));
            // priorityOf and genContactOf return an empty optional for a code with no option,
            // shown as -1; gen 255 with priority 3 keeps priority 3 but gives no contact option.
            const auto p = priorityOf(priority);
            const auto g = genContactOf(gen);
            QCOMPARE(p ? int(*p) : -1, expectPriority);
            QCOMPARE(g ? int(*g) : -1, expectGen);
        }
    }

    void optionsReplyRefused_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ReadOutcome>("outcome");
        QTest::addRow("AC index 2") << optionsReply(3, 2, 1) << ReadOutcome::Rejected;
        QTest::addRow("AC index 255") << optionsReply(3, 255, 1) << ReadOutcome::Rejected;
        QByteArray badCrc = optionsReply(3, 1, 1);
        // Flips the low bit of byte 8, the last of the nine-byte reply (the "10 bytes" row adds
        // one), so the reply fails its check without changing length.
        badCrc[8] = char(badCrc[8] ^ 0x01);
        QTest::addRow("wrong CRC") << badCrc << ReadOutcome::BadCrc;
        // Right length and CRC, but the answer to another request: refused like a wrong CRC.
        QTest::addRow("function 4's reply")
            << asAnswerOf(optionsReply(3, 1, 1), 1, 4) << ReadOutcome::BadCrc;
        QTest::addRow("from address 2")
            << asAnswerOf(optionsReply(3, 1, 1), 2, 1) << ReadOutcome::BadCrc;
        // A reply one byte longer than nine, or an empty one, counts as not come whole and gives
        // NoReply, not BadCrc.
        QTest::addRow("10 bytes") << optionsReply(3, 1, 1) + '\0' << ReadOutcome::NoReply;
        QTest::addRow("empty") << QByteArray() << ReadOutcome::NoReply;
    }
    void optionsReplyRefused() {
        QFETCH(QByteArray, reply);
        QFETCH(ReadOutcome, outcome);
        const auto r = decodeValues(Func::ReadOptions, bytesOf(reply));
        QCOMPARE(r.outcome, outcome);
        // A reply that did not come whole holds nothing; one the page cannot take names why.
        QCOMPARE(r.values.items.empty(), outcome != ReadOutcome::Rejected);
        if (outcome == ReadOutcome::Rejected)
            QCOMPARE(int(r.refused.item), int(AcSystemItem));
    }

    void paramsReplyAppliedInReplyOrder() {
        ParamsBody p;
        p.abnormal1 = 30;
        p.abnormal2 = 1;
        p.stopDelay = 7;
        p.overVolt = 300;
        p.belowVolt = 50;
        p.switchDelay = 20;
        p.overClose = 50;
        p.missPhase = 2;
        // Each value lies inside what the page takes; the refusal rows below show 0 for abnormal1
        // and switchDelay, 31 for abnormal2, 61 for stopDelay, 49 for belowVolt and 51 for
        // overClose being refused.
        const auto r = decodeValues(Func::ReadParams, bytesOf(paramsReply(p)));
        QCOMPARE(r.outcome, ReadOutcome::Apply);
        // Items 6, 7, 8, 9, 10, 17, 18 and 19, as the reply carries them.
        const ControllerValues expected{
            {{6, 30}, {7, 1}, {8, 7}, {9, 300}, {10, 50}, {17, 20}, {18, 50}, {19, 2}}};
        QCOMPARE(r.values, expected);
        QCOMPARE(missPhaseCheckOf(*r.values.at(MissPhaseItem)), CheckChecked);
    }

    void missPhaseIsOnAboveZero_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("check1");
        // Row names give the value's two bytes as carried; 0x7FFF is the largest expected to be
        // taken, since 0xFFFF is refused below.
        QTest::addRow("00 00") << 0 << CheckUnchecked;
        QTest::addRow("00 01") << 1 << CheckChecked;
        QTest::addRow("00 02") << 2 << CheckChecked;
        QTest::addRow("7F FF") << 0x7FFF << CheckChecked;
    }
    void missPhaseIsOnAboveZero() {
        QFETCH(int, value);
        QFETCH(int, check1);
        ParamsBody p;
        p.missPhase = quint16(value);
        const auto r = decodeValues(Func::ReadParams, bytesOf(paramsReply(p)));
        QCOMPARE(r.outcome, ReadOutcome::Apply);
        QCOMPARE(missPhaseCheckOf(*r.values.at(MissPhaseItem)), check1);
    }

    void paramsValueThePageCannotTake_data() {
        QTest::addColumn<ParamsBody>("body");
        QTest::addColumn<QString>("key"); // the item's stable name, as the wire trace logs it
        QTest::addColumn<int>("item");    // which names the field in the operator's message
        QTest::addColumn<int>("value");   // -1: a 16-bit value of 32768 or more
        // The body is reset to its defaults between rows, so each row carries exactly one value
        // the page refuses.
        ParamsBody p;
        p.abnormal1 = 0;
        QTest::addRow("abnormal I 0") << p << "abnormal1_delay" << 6 << 0;
        p = {};
        p.abnormal2 = 31;
        QTest::addRow("abnormal II 31") << p << "abnormal2_delay" << 7 << 31;
        p = {};
        p.stopDelay = 61;
        QTest::addRow("stop 61") << p << "stop_delay" << 8 << 61;
        p = {};
        // Values of 0x8000 and above are refused with no value to report, so the expected refused
        // value is nullopt (value column -1).
        p.overVolt = 0x8000;
        QTest::addRow("over volt 32768") << p << "over_voltage" << 9 << -1;
        p = {};
        p.belowVolt = 49;
        QTest::addRow("below volt 49") << p << "under_voltage" << 10 << 49;
        p = {};
        p.switchDelay = 0;
        QTest::addRow("switch 0") << p << "switch_delay" << 17 << 0;
        p = {};
        p.overClose = 51;
        QTest::addRow("over close 51") << p << "over_close_delay" << 18 << 51;
        p = {};
        p.missPhase = 0xFFFF;
        QTest::addRow("miss phase FFFF") << p << "miss_phase" << 19 << -1;
    }
    void paramsValueThePageCannotTake() {
        QFETCH(ParamsBody, body);
        QFETCH(QString, key);
        QFETCH(int, item);
        QFETCH(int, value);
        const auto r = decodeValues(Func::ReadParams, bytesOf(paramsReply(body)));
        QCOMPARE(r.outcome, ReadOutcome::Rejected);
        QCOMPARE(QLatin1String(itemInfo(r.refused.item).key), key);
        QCOMPARE(int(r.refused.item), item);
        QCOMPARE(r.refused.value, value < 0 ? std::nullopt : std::optional<int>(value));
    }

    void paramsReplyOfWrongShape() {
        QByteArray bad = paramsReply({});
        // Flipping the top bit of byte 17 corrupts the 19-byte reply without changing its length,
        // giving BadCrc; cutting it to 18 bytes gives NoReply instead.
        bad[17] = char(bad[17] ^ 0x80);
        QCOMPARE(decodeValues(Func::ReadParams, bytesOf(bad)).outcome, ReadOutcome::BadCrc);
        QCOMPARE(decodeValues(Func::ReadParams, bytesOf(paramsReply({}).left(18))).outcome,
                 ReadOutcome::NoReply);
        // A reply of 19 bytes with a right CRC to another function is refused like a wrong CRC.
        const QByteArray other = asAnswerOf(paramsReply({}), 1, 5);
        QCOMPARE(decodeValues(Func::ReadParams, bytesOf(other)).outcome, ReadOutcome::BadCrc);
    }

    void noReplyMessage() {
        // The texts are compared character for character, including the run of spaces and the
        // carriage return between the two lines.
        QCOMPARE(text(Text::NoResponse, Language::Chinese),
                 QStringLiteral("警告!       \r控制器没反应或数据传输错误!"));
        QCOMPARE(text(Text::NoResponseTitle, Language::Chinese), QStringLiteral("告警"));
        QCOMPARE(text(Text::NoResponse, Language::English),
                 QStringLiteral("Warning!       \rNo respond or data tranfer error!"));
        QCOMPARE(text(Text::NoResponseTitle, Language::English), QStringLiteral("warning"));
    }
};

// Runs the slots without creating an application object, as none of these checks needs one.
QTEST_APPLESS_MAIN(ReadCheckTest)
#include "test_read_check.moc"
