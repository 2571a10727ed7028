#include "config_file.h"

#include <QTest>

using namespace qmx;

namespace {
const QString workedExample = QStringLiteral(
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000");

ConfigSaveInput factoryInput() {
    ConfigSaveInput in;
    in.corrections.fill(QStringLiteral("220"));
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        in.positions[i] = scrollParams[i].factory;
    in.switchDelayText = QStringLiteral("1");
    in.overCloseText = QStringLiteral("0");
    in.acIndex = FactoryAcIndex;
    in.check1 = CheckUnchecked;
    return in;
}

ConfigValues factoryValues() {
    ConfigValues v;
    v.corrections.fill(220);
    v.abnormal1 = 5;
    v.abnormal2 = 5;
    v.stopDelay = 60;
    v.overVolt = 264;
    v.belowVolt = 172;
    v.acIndex = 1;
    v.switchDelay = 1;
    v.overClose = 0;
    v.check1 = 0;
    return v;
}

// The worked example with the five characters of field k (from 1) replaced.
QString withField(int k, const QString &five) {
    QString t = workedExample;
    t.replace(5 * k + 5, 5, five);
    return t;
}
} // namespace

class ConfigFileTest : public QObject {
    Q_OBJECT
private slots:
    void savingFactoryDefaultsGivesTheWorkedExample() {
        const ConfigSaveResult r = SaveConfigVal2(factoryInput(), 1);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.text, workedExample);
        QCOMPARE(r.text.size(), ConfigTextLength);
    }

    void savedFieldsFollowTheControls() {
        ConfigSaveInput in = factoryInput();
        in.corrections = {"0", "7", "999", " 45", "12345", "99999"};
        in.positions[static_cast<std::size_t>(ScrollParam::Abnormal2)] = 30;
        in.positions[static_cast<std::size_t>(ScrollParam::SwitchDelay)] = 3; // not stored
        in.switchDelayText = QStringLiteral("20");
        in.overCloseText = QStringLiteral("50");
        in.acIndex = 0;
        in.check1 = CheckGrey;
        const ConfigSaveResult r = SaveConfigVal2(in, 0);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.text, QStringLiteral("QMX9200000"
                                        "00000"
                                        "00007"
                                        "00999"
                                        "00045"
                                        "12345"
                                        "99999"
                                        "00005"
                                        "00030"
                                        "00060"
                                        "00264"
                                        "00172"
                                        "00000"
                                        "00020"
                                        "00050"
                                        "00002"));
    }

    void saveRefusesACorrectionTheFieldCannotHold_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::addRow("empty") << 0 << ""
                               << "1# A Correction";
        QTest::addRow("letters") << 2 << "abc"
                                 << "1# C Correction";
        QTest::addRow("negative") << 3 << "-5"
                                  << "2# A Correction";
        QTest::addRow("fraction") << 4 << "2.5"
                                  << "2# B Correction";
        QTest::addRow("six digits") << 5 << "100000"
                                    << "2# C Correction";
    }
    void saveRefusesACorrectionTheFieldCannotHold() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, named);
        ConfigSaveInput in = factoryInput();
        in.corrections[static_cast<std::size_t>(box)] = text;
        const ConfigSaveResult r = SaveConfigVal2(in, 1);
        QVERIFY(!r.ok());
        QVERIFY(r.text.isEmpty());
        QVERIFY2(r.error.contains(named), qPrintable(r.error));
        QVERIFY2(r.error.contains(u'"' + text + u'"'), qPrintable(r.error));
    }

    void saveRefusalFollowsTheLanguage() {
        ConfigSaveInput in = factoryInput();
        in.corrections[1] = QStringLiteral("x");
        QVERIFY(SaveConfigVal2(in, 0).error.contains(QStringLiteral("Ⅰ路B相电压修正值")));
    }

    void saveRefusesAnAcSystemWithNoEntrySelected() {
        ConfigSaveInput in = factoryInput();
        in.acIndex = -1;
        const ConfigSaveResult r = SaveConfigVal2(in, 1);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(QStringLiteral("AC System")), qPrintable(r.error));
    }

    void loadingTheWorkedExample_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("exact") << workedExample;
        QTest::addRow("with line end") << workedExample + "\r\n";
        QTest::addRow("trailing text ignored") << workedExample + "99999garbage\r\nmore";
        QTest::addRow("other header 8-10") << QString(workedExample).replace(7, 3, "ABC");
    }
    void loadingTheWorkedExample() {
        QFETCH(QString, text);
        for (std::uint8_t lang : {0, 1}) {
            const ConfigLoadResult r = LoadConfigVal2(text, lang);
            QVERIFY2(r.values.has_value(), qPrintable(r.message));
            QCOMPARE(*r.values, factoryValues());
        }
    }

    void savedValuesLoadBack() {
        ConfigValues v;
        v.corrections = {0, 1, 999, 1000, 32767, 99999};
        v.abnormal1 = 30;
        v.abnormal2 = 1;
        v.stopDelay = 60;
        v.overVolt = 300;
        v.belowVolt = 50;
        v.acIndex = 0;
        v.switchDelay = 20;
        v.overClose = 50;
        v.check1 = CheckGrey;
        const auto text = configText(v);
        QVERIFY(text);
        const ConfigLoadResult r = LoadConfigVal2(*text, 1);
        QVERIFY2(r.values.has_value(), qPrintable(r.message));
        QCOMPARE(*r.values, v);
    }

    void fieldsAreReadLeniently_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("chars");
        QTest::addColumn<int>("value");
        QTest::addRow("leading blanks") << 7 << "   12" << 12;
        QTest::addRow("ends at a letter") << 8 << "7abcd" << 7;
        QTest::addRow("half to even, down") << 9 << "002.5" << 2;
        QTest::addRow("half to even, up") << 9 << "003.5" << 4;
        QTest::addRow("exponent") << 10 << "1.2e2" << 120;
        QTest::addRow("non-numeric is 0") << 15 << "abcde" << 0;
        QTest::addRow("blank is 0") << 14 << "     " << 0;
        QTest::addRow("correction trailing blanks") << 1 << "230  " << 230;
    }
    void fieldsAreReadLeniently() {
        QFETCH(int, field);
        QFETCH(QString, chars);
        QFETCH(int, value);
        const ConfigLoadResult r = LoadConfigVal2(withField(field, chars), 1);
        QVERIFY2(r.values.has_value(), qPrintable(r.message));
        ConfigValues expected = factoryValues();
        int *members[] = {&expected.abnormal1,   &expected.abnormal2, &expected.stopDelay,
                          &expected.overVolt,    &expected.belowVolt, &expected.acIndex,
                          &expected.switchDelay, &expected.overClose, &expected.check1};
        if (field <= CorrectionCount)
            expected.corrections[static_cast<std::size_t>(field - 1)] = value;
        else
            *members[field - CorrectionCount - 1] = value;
        QCOMPARE(*r.values, expected);
    }

    void wrongHeaderGivesTheFileMessage_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("other product") << QString(workedExample).replace(0, 7, "QMX9300");
        QTest::addRow("lower case") << QString(workedExample).replace(0, 3, "qmx");
        QTest::addRow("empty file") << QString();
        QTest::addRow("header only in part") << QStringLiteral("QMX92");
        QTest::addRow("leading blank") << u' ' + workedExample;
    }
    void wrongHeaderGivesTheFileMessage() {
        QFETCH(QString, text);
        for (std::uint8_t lang : {0, 1}) {
            const ConfigLoadResult r = LoadConfigVal2(text, lang);
            QVERIFY(!r.values);
            QCOMPARE(r.message, QStringLiteral("载入错误的文件！        "));
            QCOMPARE(r.title, QStringLiteral("错误"));
        }
    }

    void fieldThePageCannotTakeIsNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        QTest::addRow("field 8 of 99") << withField(8, "00099") << "field 8 (2# abnormal delay)";
        QTest::addRow("field 7 of 0") << withField(7, "00000") << "field 7 (1# abnormal delay)";
        QTest::addRow("field 10 of 70000") << withField(10, "70000") << "field 10 (over voltage)";
        QTest::addRow("field 11 below 50") << withField(11, "00049") << "field 11 (under voltage)";
        QTest::addRow("field 9 above 60")
            << withField(9, "00061") << "field 9 (generator stop delay)";
        QTest::addRow("AC index 2") << withField(12, "00002") << "field 12 (AC System)";
        QTest::addRow("switch delay 21") << withField(13, "00021") << "field 13 (Switch delay)";
        QTest::addRow("over close 51") << withField(14, "00051") << "field 14 (Over Close Delay)";
        QTest::addRow("phase loss 3") << withField(15, "00003") << "field 15 (Miss Phase)";
        QTest::addRow("negative") << withField(14, "-0001") << "field 14 (Over Close Delay)";
        QTest::addRow("negative correction")
            << withField(2, "-0001") << "field 2 (1# B Correction)";
        QTest::addRow("first bad field wins")
            << withField(9, "00000").replace(65, 5, "00009") << "field 9";
    }
    void fieldThePageCannotTakeIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        const ConfigLoadResult r = LoadConfigVal2(text, 1);
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(named), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("Nothing was changed")), qPrintable(r.message));
        QCOMPARE(r.title, QStringLiteral("Error"));
    }

    void shortFileIsRefused_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("named");
        QTest::addRow("header only") << 10 << "field 1 ";
        QTest::addRow("fields 7 to 15 missing") << 40 << "field 7 ";
        QTest::addRow("last field cut") << 84 << "field 15 ";
    }
    void shortFileIsRefused() {
        QFETCH(int, length);
        QFETCH(QString, named);
        const ConfigLoadResult r = LoadConfigVal2(workedExample.left(length), 1);
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(QStringLiteral("too short")), qPrintable(r.message));
        QVERIFY2(r.message.contains(named), qPrintable(r.message));
    }

    void loadMessageFollowsTheLanguage() {
        const ConfigLoadResult r = LoadConfigVal2(withField(8, "00099"), 0);
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(QStringLiteral("第8项（Ⅱ路电压异常延时）")),
                 qPrintable(r.message));
        QCOMPARE(r.title, QStringLiteral("错误"));
    }

    void fileTextWithArgMarkersIsQuotedAsIs() {
        // The field's characters are shown verbatim even when they look like placeholders.
        const ConfigLoadResult r = LoadConfigVal2(withField(8, "%4%5x"), 1);
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(QStringLiteral("\"%4%5x\"")), qPrintable(r.message));
    }
};

QTEST_APPLESS_MAIN(ConfigFileTest)
#include "test_config_file.moc"
