// The main window explains a port that is there but refused to the user: once after the start-up
// scan, and at a port change, in the chosen language.

#include "main_window.h"
#include "memory_port.h"
#include "test_prompter.h"

#include <QComboBox>
#include <QTest>

using namespace qmx;

namespace {

PortAccessProblem refused(int number, const QString &device) {
    return {number, device, QStringLiteral("dialout"), QStringLiteral("alice"),
            AccessRemedy::JoinGroup};
}

} // namespace

class PortAccessWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startUpExplainsRefusedPortsOnce_data() {
        QTest::addColumn<std::uint8_t>("lang");
        QTest::addColumn<QSet<int>>("usable");
        QTest::addColumn<QStringList>("titles"); // every message of the start-up, in order
        QTest::addColumn<QString>("fragment");   // in the permission message
        const QString zh = QStringLiteral("串口权限");
        const QString en = QStringLiteral("Serial port permission");
        QTest::newRow("Chinese, COM1 usable") << std::uint8_t(0) << QSet<int>{1} << QStringList{zh}
                                              << QStringLiteral("串口 COM5（/dev/ttyUSB0）");
        QTest::newRow("English, COM1 usable") << std::uint8_t(1) << QSet<int>{1} << QStringList{en}
                                              << QStringLiteral("COM5 (/dev/ttyUSB0)");
        // Before the start-up's own warning and the placeholder's: the reason comes first.
        QTest::newRow("English, no usable port")
            << std::uint8_t(1) << QSet<int>{} << QStringList{en, "Warning", "Warning"}
            << QStringLiteral("COM12 (/dev/ttyUSB7)");
    }
    void startUpExplainsRefusedPortsOnce() {
        QFETCH(std::uint8_t, lang);
        QFETCH(QSet<int>, usable);
        QFETCH(QStringList, titles);
        QFETCH(QString, fragment);
        MemoryPort port;
        port.setAvailable(usable);
        port.refuseAccess(refused(5, QStringLiteral("/dev/ttyUSB0")));
        port.refuseAccess(refused(12, QStringLiteral("/dev/ttyUSB7")));
        TestPrompter prompter;
        MainWindow form(lang, false, port, prompter);
        form.startUp();
        form.sampling().pause();

        QStringList shown;
        for (const auto &m : prompter.messages())
            shown << m.title;
        QCOMPARE(shown, titles);
        const QString text = prompter.messages().first().text;
        QVERIFY2(text.contains(fragment), qPrintable(text));
        QCOMPARE(text.count(u"usermod -aG dialout alice"), 1); // one fix for both ports
        QCOMPARE(port.isOpen(), !usable.isEmpty());
    }

    void portChangeExplainsARefusedPort() {
        MemoryPort port;
        port.setAvailable({1, 3});
        TestPrompter prompter;
        MainWindow form(0, false, port, prompter);
        form.startUp();
        form.sampling().pause();
        QVERIFY(prompter.messages().isEmpty());

        // Since the start-up COM3's device has been given to a group this user is not in.
        port.refuseAccess(refused(3, QStringLiteral("/dev/ttyS2")));
        QTest::keyClick(form.findChild<QComboBox *>(QStringLiteral("Com_Combo")), Qt::Key_Down);
        QCOMPARE(prompter.messages().size(), 2);
        QCOMPARE(prompter.messages()[0].text, QStringLiteral("无有效串行通讯口！"));
        QCOMPARE(prompter.messages()[1].title, QStringLiteral("串口权限"));
        QVERIFY(prompter.messages()[1].text.contains(u"串口 COM3（/dev/ttyS2）"));
        QVERIFY(!port.isOpen());
    }
};

QTEST_MAIN(PortAccessWindowTest)
#include "test_port_access_window.moc"
