// Every caption of the main window in both languages, exactly, blanks included.

#include "app_rig.h"
#include "captions.h"
#include "layout.h"

#include <QTest>

class TestCaptions : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FormRig> m_zh, m_en;

    QObject *find(const FormRig &rig, const QString &name) const {
        if (name == rig.form->objectName())
            return rig.form.get();
        return rig.form->findChild<QObject *>(name);
    }

private slots:
    void initTestCase() {
        m_zh = std::make_unique<FormRig>(0);
        m_en = std::make_unique<FormRig>(1);
    }
    void cleanupTestCase() {
        m_zh.reset();
        m_en.reset();
    }

    void everyRow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        for (const auto &c : qmx::ui::mainCaptions())
            QTest::addRow("%s", c.name)
                << QString::fromUtf8(c.name) << QString::fromUtf8(c.zh) << QString::fromUtf8(c.en);
    }
    void everyRow() {
        QFETCH(QString, name);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QObject *zhObject = find(*m_zh, name);
        QObject *enObject = find(*m_en, name);
        QVERIFY2(zhObject && enObject, qPrintable(name));
        QCOMPARE(qmx::ui::caption(zhObject), zh);
        QCOMPARE(qmx::ui::caption(enObject), en);
    }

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
        QCOMPARE(m_en->form->windowTitle(), QStringLiteral("QMX920 test v1.2"));
        QCOMPARE(m_zh->form->windowTitle(), QStringLiteral("QMX920 V1.2"));
        // Texts without Chinese stay as they are; the address tooltip stays Chinese.
        QCOMPARE(en("Label35"), QStringLiteral("9600"));
        QCOMPARE(en("Label6(1)"), QStringLiteral("L-N"));
        QCOMPARE(en("unit_HScroll3"), QStringLiteral("0.1s"));
        QCOMPARE(m_en->w<QWidget>("Test_Addr_Label")->toolTip(), QStringLiteral("当前地址"));
        QCOMPARE(m_zh->w<QWidget>("Test_Addr_Label")->toolTip(), QStringLiteral("当前地址"));
    }

    // Language_Set changes nothing in Chinese, and a second call in English changes nothing more.
    void languageSetIsStable() {
        m_zh->form->Language_Set();
        m_en->form->Language_Set();
        for (const auto &c : qmx::ui::mainCaptions()) {
            QCOMPARE(qmx::ui::caption(find(*m_zh, QString::fromUtf8(c.name))),
                     QString::fromUtf8(c.zh));
            QCOMPARE(qmx::ui::caption(find(*m_en, QString::fromUtf8(c.name))),
                     QString::fromUtf8(c.en));
        }
    }
};

QTEST_MAIN(TestCaptions)
#include "test_captions.moc"
