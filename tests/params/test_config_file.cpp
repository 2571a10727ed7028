/*
 * Tests the file format of the configuration without any window. It covers turning save input or
 * controller values into the fixed 85-character text, and parsing text back into values or a
 * refusal. The local wrappers reshape the library's results into what the window would show: a
 * refusal becomes a message and title in a chosen language, and a refused save yields no text.
 * byField, factoryInput and factoryValues build inputs by file field number, so the test rows can
 * name the field they change. The cases check the exact field layout, round trips, the five-digit
 * rule, header and range checks, short text and the language of each message.
 */
#include "config_commands.h"
#include "config_file.h"
#include "refusal_text.h"

#include <QTest>

using namespace qmx;

namespace {
// A load as the window tells it: the values, or the message and its title.
struct ConfigLoadResult {
    std::optional<ControllerValues> values;
    QString message;
    QString title;
};

// The qualified call reaches the library function this wrapper shares a name with. A result
// without values is expected to carry a refusal, which is turned into message and title.
ConfigLoadResult parseConfigText(const QString &text, Language l) {
    const ConfigLoad r = qmx::parseConfigText(text);
    if (r.values)
        return {r.values, {}, {}};
    return {std::nullopt, configLoadText(*r.refusal, l), configLoadTitle(*r.refusal, l)};
}

ConfigSaveResult configText(const ConfigSaveInput &in, Language l) {
    return saveText(in, l);
}

// A refused save gives nullopt, so a test can check success before comparing text.
std::optional<QString> savedText(const ControllerValues &v) {
    const ConfigSave r = qmx::configText(v);
    return r.ok() ? std::optional<QString>(r.text) : std::nullopt;
}

// The values by file field, 1 to 15.
ControllerValues byField(const std::array<int, ConfigFieldCount> &fields) {
    // itemOfFileField maps a field number to its item. Field k takes fields[k-1], so field 1 comes
    // from the first array entry.
    ControllerValues v;
    for (int k = 1; k <= ConfigFieldCount; ++k)
        v.items[itemOfFileField(k)->item] = fields[std::size_t(k - 1)];
    return v;
}

const QString workedExample = QStringLiteral(
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000");

ConfigSaveInput factoryInput() {
    ConfigSaveInput in;
    // Every box holds "220", and each scroll position and its display hold the factory value.
    // Saving this unchanged must give the worked example.
    in.corrections.fill(QStringLiteral("220"));
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        in.positions[i] = *info(ScrollParam(i)).factory;
        in.displays[i] = QString::number(*info(ScrollParam(i)).factory);
    }
    in.acIndex = *itemInfo(AcSystemItem).factory;
    in.check1 = CheckUnchecked;
    return in;
}

ControllerValues factoryValues() {
    // These match the worked example field by field, as loadingTheWorkedExample checks in both
    // languages.
    return byField({220, 220, 220, 220, 220, 220, 5, 5, 60, 264, 172, 1, 1, 0, 0});
}

// The worked example with the five characters of field k (from 1) replaced.
QString withField(int k, const QString &five) {
    QString t = workedExample;
    // Field k starts at 5*k+5. Field 1 therefore starts at 10, right after the header.
    t.replace(5 * k + 5, 5, five);
    return t;
}
} // namespace

class ConfigFileTest : public QObject {
    Q_OBJECT
private slots:
    void savingFactoryDefaultsGivesTheWorkedExample() {
        const ConfigSaveResult r = configText(factoryInput(), languageOfFlag(1));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.text, workedExample);
        QCOMPARE(r.text.size(), ConfigTextLength);
    }

    void savedFieldsFollowTheControls() {
        ConfigSaveInput in = factoryInput();
        in.corrections = {"0", "7", "999", " 45", "12345", "99999"};
        in.positions[static_cast<std::size_t>(ScrollParam::Abnormal2)] = 30;
        in.positions[static_cast<std::size_t>(ScrollParam::SwitchDelay)] = 3; // not stored
        in.displays[static_cast<std::size_t>(ScrollParam::SwitchDelay)] = QStringLiteral("20");
        in.displays[static_cast<std::size_t>(ScrollParam::OverClose)] = QStringLiteral("50");
        in.acIndex = 0;
        in.check1 = CheckGrey;
        const ConfigSaveResult r = configText(in, languageOfFlag(0));
        QVERIFY2(r.ok(), qPrintable(r.error));
        // Traced: " 45" is saved as 00045 and 12345 as is. Field 8 takes Abnormal2's position 30.
        // Field 13 takes the displayed 20, not position 3, and field 14 takes the displayed 50. AC
        // index 0 gives field 12 = 00000 and the grey check gives field 15 = 00002.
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
        // Rows use boxes 0 and 2 to 5. The name shows box i as "1#" for the first three and "2#"
        // for the rest, with phases A, B, C in turn.
        QTest::addRow("empty") << 0 << ""
                               << "1# A Correction";
        QTest::addRow("letters") << 2 << "abc"
                                 << "1# C Correction";
        QTest::addRow("negative") << 3 << "-5"
                                  << "2# A Correction";
        QTest::addRow("fraction") << 4 << "2.5"
                                  << "2# B Correction";
        // 100000 needs six digits, one more than a field holds.
        QTest::addRow("six digits") << 5 << "100000"
                                    << "2# C Correction";
    }
    void saveRefusesACorrectionTheFieldCannotHold() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, named);
        ConfigSaveInput in = factoryInput();
        in.corrections[static_cast<std::size_t>(box)] = text;
        const ConfigSaveResult r = configText(in, languageOfFlag(1));
        QVERIFY(!r.ok());
        QVERIFY(r.text.isEmpty());
        QVERIFY2(r.error.contains(named), qPrintable(r.error));
        // The refused text is quoted in double quotes; for the empty row this is "".
        QVERIFY2(r.error.contains(u'"' + text + u'"'), qPrintable(r.error));
    }

    void saveRefusalFollowsTheLanguage() {
        ConfigSaveInput in = factoryInput();
        in.corrections[1] = QStringLiteral("x");
        // With flag 0 the box is named in Chinese; box 1 is the first source's phase B.
        QVERIFY(
            configText(in, languageOfFlag(0)).error.contains(QStringLiteral("Ⅰ路B相电压修正值")));
    }

    void saveRefusesAnAcSystemWithNoEntrySelected() {
        ConfigSaveInput in = factoryInput();
        // -1 stands for no selected entry, which a save cannot store in field 12.
        in.acIndex = -1;
        const ConfigSaveResult r = configText(in, languageOfFlag(1));
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(QStringLiteral("AC System")), qPrintable(r.error));
    }

    void loadingTheWorkedExample_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("exact") << workedExample;
        QTest::addRow("with line end") << workedExample + "\r\n";
        // Anything after the 85th character is ignored, even another field-like "99999".
        QTest::addRow("trailing text ignored") << workedExample + "99999garbage\r\nmore";
        // Characters 8 to 10 of the header are not checked on load.
        QTest::addRow("other header 8-10") << QString(workedExample).replace(7, 3, "ABC");
    }
    void loadingTheWorkedExample() {
        QFETCH(QString, text);
        for (std::uint8_t lang : {0, 1}) {
            const ConfigLoadResult r = parseConfigText(text, languageOfFlag(lang));
            QVERIFY2(r.values.has_value(), qPrintable(r.message));
            QCOMPARE(*r.values, factoryValues());
        }
    }

    void savedValuesLoadBack() {
        const ControllerValues v =
            byField({0, 1, 999, 1000, 32767, 99999, 30, 1, 60, 300, 50, 0, 20, 50, CheckGrey});
        const auto text = savedText(v);
        QVERIFY(text);
        const ConfigLoadResult r = parseConfigText(*text, languageOfFlag(1));
        QVERIFY2(r.values.has_value(), qPrintable(r.message));
        QCOMPARE(*r.values, v);
    }

    // Files this tool writes hold five digits per field; a damaged field used to load as some
    // other value ("0006O" as 6, "002.5" as 2, a line end as a short zero).
    void fieldThatIsNotFiveDigitsIsRefused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("shown");
        QTest::addRow("letter O for a zero") << withField(9, "0006O") << 9 << "0006O";
        QTest::addRow("decimal point") << withField(9, "002.5") << 9 << "002.5";
        QTest::addRow("exponent") << withField(10, "2.6E2") << 10 << "2.6E2";
        QTest::addRow("leading blanks") << withField(7, "   12") << 7 << "   12";
        QTest::addRow("correction with trailing blanks") << withField(1, "230  ") << 1 << "230  ";
        QTest::addRow("plus sign") << withField(8, "+0005") << 8 << "+0005";
        QTest::addRow("minus sign") << withField(14, "-0001") << 14 << "-0001";
        QTest::addRow("minus sign in a correction") << withField(2, "-0001") << 2 << "-0001";
        QTest::addRow("letters") << withField(15, "abcde") << 15 << "abcde";
        QTest::addRow("blanks") << withField(14, "     ") << 14 << "     ";
        QTest::addRow("full-width digits") << withField(12, "０００００") << 12 << "０００００";
        QTest::addRow("NUL inside a correction")
            << withField(3, QStringLiteral("00") + QChar(0) + QStringLiteral("20")) << 3
            << "00\\x0020";
        // left(83) keeps only "000" of field 15, so the line end fills its last two places. The
        // field reads "000\r\n" and is refused as not five digits rather than as too short.
        QTest::addRow("two characters short, then the line end") << workedExample.left(83) + "\r\n"
                                                                 << 15 << "000\\r\\n";
    }
    void fieldThatIsNotFiveDigitsIsRefused() {
        QFETCH(QString, text);
        QFETCH(int, field);
        QFETCH(QString, shown);
        const ConfigLoadResult en = parseConfigText(text, languageOfFlag(1));
        QVERIFY(!en.values);
        QVERIFY2(en.message.contains(QStringLiteral("field %1 (").arg(field)),
                 qPrintable(en.message));
        // Control characters are shown escaped in the quote, as in the shown column: a NUL as
        // \x00, a line end as \r\n.
        QVERIFY2(en.message.contains(u'"' + shown + QStringLiteral("\", which is not five digits")),
                 qPrintable(en.message));
        QVERIFY2(en.message.contains(QStringLiteral("Nothing was changed")),
                 qPrintable(en.message));
        const ConfigLoadResult zh = parseConfigText(text, languageOfFlag(0));
        QVERIFY(!zh.values);
        QVERIFY2(zh.message.contains(QStringLiteral("第%1项").arg(field)), qPrintable(zh.message));
        QVERIFY2(zh.message.contains(QStringLiteral("不是五位数字")), qPrintable(zh.message));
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
            const ConfigLoadResult r = parseConfigText(text, languageOfFlag(lang));
            QVERIFY(!r.values);
            // The wrong-file text and title are the same fixed Chinese for both language flags.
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
        QTest::addRow("first bad field wins")
            << withField(9, "00000").replace(65, 5, "00009") << "field 9";
    }
    void fieldThePageCannotTakeIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, named);
        const ConfigLoadResult r = parseConfigText(text, languageOfFlag(1));
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(named), qPrintable(r.message));
        QVERIFY2(r.message.contains(QStringLiteral("Nothing was changed")), qPrintable(r.message));
        // These range refusals carry an English title, unlike the wrong-header notice.
        QCOMPARE(r.title, QStringLiteral("Error"));
    }

    void shortFileIsRefused_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("named");
        // 10 characters hold the header only, and 40 hold fields 1 to 6. 84 is one character short
        // of the end, so field 15 is named as cut.
        QTest::addRow("header only") << 10 << "field 1 ";
        QTest::addRow("fields 7 to 15 missing") << 40 << "field 7 ";
        QTest::addRow("last field cut") << 84 << "field 15 ";
    }
    void shortFileIsRefused() {
        QFETCH(int, length);
        QFETCH(QString, named);
        const ConfigLoadResult r = parseConfigText(workedExample.left(length), languageOfFlag(1));
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(QStringLiteral("too short")), qPrintable(r.message));
        QVERIFY2(r.message.contains(named), qPrintable(r.message));
    }

    void loadMessageFollowsTheLanguage() {
        const ConfigLoadResult r = parseConfigText(withField(8, "00099"), languageOfFlag(0));
        QVERIFY(!r.values);
        // The Chinese message names the field by number and by its Chinese item name.
        QVERIFY2(r.message.contains(QStringLiteral("第8项（Ⅱ路电压异常延时）")),
                 qPrintable(r.message));
        QCOMPARE(r.title, QStringLiteral("错误"));
    }

    void fileTextWithArgMarkersIsQuotedAsIs() {
        // The field's characters are shown verbatim even when they look like placeholders.
        const ConfigLoadResult r = parseConfigText(withField(8, "%4%5x"), languageOfFlag(1));
        QVERIFY(!r.values);
        QVERIFY2(r.message.contains(QStringLiteral("\"%4%5x\"")), qPrintable(r.message));
    }
};

// No application object is created, since these tests build no widgets.
QTEST_APPLESS_MAIN(ConfigFileTest)
#include "test_config_file.moc"
