// Every caption of the main window in both languages, exactly, blanks included.

#include "app_rig.h"
#include "captions.h"
#include "layout.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

// Builds one Chinese (language 0) and one English (language 1) window once for the whole run; each
// test looks controls up by object name in both and compares their texts exactly.
class TestCaptions : public QObject {
    Q_OBJECT
private:
    // Shared by every test, so a test that changes the windows (languageSetIsStable calls
    // applyLanguage) leaves them changed for any test that follows.
    std::unique_ptr<FormRig> m_zh, m_en;

    // What a screen reader announces as the control's name: for a list on Linux, the name of the
    // label that labels it (Qt names the list itself by its entry there).
    static QString heardName(QWidget *w) {
        // No interface gives an empty name, which everyInputNamed then fails on.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a)
            return {};
        if (qobject_cast<QComboBox *>(w)) {
            // The loop returns on its first pass, so only the first labelling relation counts; a
            // list with none is heard as empty.
            for (const auto &[other, relation] : a->relations(QAccessible::Label))
                return other->text(QAccessible::Name).trimmed();
            return {};
        }
        return a->text(QAccessible::Name);
    }

    QObject *find(const FormRig &rig, const QString &name) const {
        // The window is not its own child, so findChild cannot find it by its own name; null when
        // nothing has the name.
        if (name == rig.form->objectName())
            return rig.form.get();
        return rig.form->findChild<QObject *>(name);
    }

private slots:
    void initTestCase() {
        // FormRig's defaults: no password, port 1 only, sampling paused.
        m_zh = std::make_unique<FormRig>(0);
        m_en = std::make_unique<FormRig>(1);
    }
    void cleanupTestCase() {
        m_zh.reset();
        m_en.reset();
    }

    // One row per caption-table entry, tagged by the control's name so a failure names the
    // control.
    void everyRow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        for (const auto &c : qmx::ui::mainCaptions())
            QTest::addRow("%s", qPrintable(c.name)) << c.name << c.zh << c.en;
    }
    void everyRow() {
        QFETCH(QString, name);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QObject *zhObject = find(*m_zh, name);
        QObject *enObject = find(*m_en, name);
        // A name missing from either window fails with that name as the message.
        QVERIFY2(zhObject && enObject, qPrintable(name));
        // Compared exactly, so a trailing blank or a colon's width counts.
        QCOMPARE(qmx::ui::caption(zhObject), zh);
        QCOMPARE(qmx::ui::caption(enObject), en);
    }

    // The design's own texts, written out here rather than taken from the caption table, where
    // they look like mistakes: misspellings, trailing blanks, half-width colons, short forms.
    // A "correction" of the table fails here.
    void designOddities_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("Write_Command") << "Write_Command"
                                       << "写入控制器"
                                       << "Write to contrller";
        QTest::newRow("Read_Command") << "Read_Command"
                                      << "从控制器读入"
                                      << "Read from contrller";
        QTest::newRow("Label61") << "Label61"
                                 << "发电机组停机延时"
                                 << "generator stop delay ";
        QTest::newRow("Label57") << "Label57"
                                 << "发电机组开机延时"
                                 << "gens start delay ";
        // Label8 and Label26 share the Chinese text and differ in English only by a trailing
        // blank, so both forms must stay.
        QTest::newRow("Label8") << "Label8"
                                << "II路主用"
                                << "2# main ";
        QTest::newRow("Label26") << "Label26"
                                 << "II路主用"
                                 << "2# main";
        // Here the trailing blank is in the Chinese text only.
        QTest::newRow("Label22") << "Label22"
                                 << "电压上限值 "
                                 << "over voltage";
        QTest::newRow("Label21") << "Label21"
                                 << "电压下限值 "
                                 << "under voltage";
        QTest::newRow("Label10") << "Label10"
                                 << "手动"
                                 << "Manu";
        QTest::newRow("auto_manu(1)") << "auto_manu(1)"
                                      << "手动"
                                      << "Manu";
        QTest::newRow("Label55") << "Label55"
                                 << "Ⅰ路电压正常延时"
                                 << "1# normal delay";
        QTest::newRow("Label23") << "Label23"
                                 << "I路正常"
                                 << "1# Normal";
        QTest::newRow("Hint_Label(0)") << "Hint_Label(0)"
                                       << "通信参数:9600,8,N,2"
                                       << "Baud rate:9600,8,N,2";
        QTest::newRow("Label28") << "Label28"
                                 << "串行口:"
                                 << "Serial port:";
        QTest::newRow("Label72") << "Label72"
                                 << "控制器软件版本"
                                 << "Control soft";
        QTest::newRow("Frame10") << "Frame10"
                                 << "参数"
                                 << "Item";
        // The English exit item has a mnemonic; the Chinese one has none.
        QTest::newRow("Menu_Exit") << "Menu_Exit"
                                   << "软件退出"
                                   << "Exit(&X)";
    }
    // Reuses everyRow's body: QFETCH reads the current row of this test's own data, which has the
    // same three columns.
    void designOddities() { everyRow(); }

    // Screen readers and automation hear the caption beside each control, in the language shown.
    void accessibleNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("HScroll2") << "HScroll2"
                                  << "Ⅱ路电压异常延时"
                                  << "2# abnormal delay";
        QTest::newRow("ABNormalⅡ_Delay") << "ABNormalⅡ_Delay"
                                         << "Ⅱ路电压异常延时"
                                         << "2# abnormal delay";
        // The heard names carry no trailing blank, though captions such as "generator stop delay "
        // in designOddities do.
        QTest::newRow("HScroll7") << "HScroll7"
                                  << "发电机组停机延时"
                                  << "generator stop delay";
        QTest::newRow("HScroll9") << "HScroll9"
                                  << "电压下限值"
                                  << "under voltage";
        QTest::newRow("AC_Combo") << "AC_Combo"
                                  << "交流制式"
                                  << "AC System";
        QTest::newRow("Check1") << "Check1"
                                << "缺相检测"
                                << "Miss Phase";
        // A list, so heardName takes the text of its label, colon included.
        QTest::newRow("Com_Combo") << "Com_Combo"
                                   << "串行口:"
                                   << "Serial port:";
        QTest::newRow("volt2b_corr") << "volt2b_corr"
                                     << "Ⅱ路B相电压修正值"
                                     << "2# B Correction";
        QTest::newRow("Start_Delay") << "Start_Delay"
                                     << "发电机组开机延时"
                                     << "gens start delay";
        QTest::newRow("TXD_Lamp") << "TXD_Lamp"
                                  << "发送"
                                  << "Txd";
        QTest::newRow("Shape8") << "Shape8"
                                << "手动"
                                << "Manu";
        QTest::newRow("Shape21") << "Shape21"
                                 << "电压过低"
                                 << "under volt";
    }
    void accessibleNames() {
        QFETCH(QString, name);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        // Each row is checked in both windows, against both the name the accessibility interface
        // reports and the widget's accessibleName property.
        for (const auto &[rig, expected] : {std::pair{m_zh.get(), zh}, std::pair{m_en.get(), en}}) {
            QCOMPARE(heardName(rig->w<QWidget>(name)), expected);
            QCOMPARE(rig->w<QWidget>(name)->accessibleName(), expected);
        }
    }

    // No input is named after the frame it sits in, as Qt would name it by default.
    void everyInputNamed() {
        // Collects the scroll bars, line edits, lists and check boxes of each window as the inputs
        // to check.
        for (const FormRig *rig : {m_zh.get(), m_en.get()}) {
            QList<QWidget *> inputs;
            for (auto *w : rig->form->findChildren<QScrollBar *>())
                inputs << w;
            for (auto *w : rig->form->findChildren<QLineEdit *>())
                inputs << w;
            for (auto *w : rig->form->findChildren<QComboBox *>())
                inputs << w;
            for (auto *w : rig->form->findChildren<QCheckBox *>())
                inputs << w;
            for (QWidget *w : inputs) {
                if (w->objectName().isEmpty())
                    continue; // a part of a list's drop-down, not a control of the window
                const QString heard = heardName(w);
                const auto *frame = qobject_cast<QGroupBox *>(w->parentWidget());
                QVERIFY2(!heard.isEmpty(), qPrintable(w->objectName()));
                // A heard name equal to the enclosing group box's title fails, since that is the
                // name the default gives.
                QVERIFY2(!frame || heard != frame->title(), qPrintable(w->objectName()));
            }
        }
    }

    // Spot checks of single captions that do not depend on the caption table being read correctly.
    void examples() {
        auto en = [this](const char *n) {
            return qmx::ui::caption(find(*m_en, QString::fromUtf8(n)));
        };
        QCOMPARE(en("Label8"), QStringLiteral("2# main "));
        QCOMPARE(en("Label26"), QStringLiteral("2# main"));
        QCOMPARE(en("Label57"), QStringLiteral("gens start delay "));
        QCOMPARE(en("Label23"), QStringLiteral("1# Normal"));
        QCOMPARE(en("Label2(0)"), QStringLiteral("2# Normal"));
        QCOMPARE(en("Frame1"), QStringLiteral("2# Correct value"));
        // The two window titles differ beyond translation.
        QCOMPARE(m_en->form->windowTitle(), QStringLiteral("QMX920 test v1.2"));
        QCOMPARE(m_zh->form->windowTitle(), QStringLiteral("QMX920 V1.2"));
        // Texts without Chinese stay as they are; the address tooltip stays Chinese.
        QCOMPARE(en("Label35"), QStringLiteral("9600"));
        QCOMPARE(en("Label6(1)"), QStringLiteral("L-N"));
        QCOMPARE(en("unit_HScroll3"), QStringLiteral("0.1s"));
        QCOMPARE(m_en->w<QWidget>("Test_Addr_Label")->toolTip(), QStringLiteral("当前地址"));
        QCOMPARE(m_zh->w<QWidget>("Test_Addr_Label")->toolTip(), QStringLiteral("当前地址"));
    }

    // applyLanguage changes nothing in Chinese, and a second call in English changes nothing more.
    void languageSetIsStable() {
        m_zh->form->applyLanguage();
        m_en->form->applyLanguage();
        // Both windows were already built in their language, so this single extra call tests that
        // applying it again leaves every caption equal to the table.
        for (const auto &c : qmx::ui::mainCaptions()) {
            QCOMPARE(qmx::ui::caption(find(*m_zh, c.name)), c.zh);
            QCOMPARE(qmx::ui::caption(find(*m_en, c.name)), c.en);
        }
    }
};

QTEST_MAIN(TestCaptions)
#include "test_captions.moc"
