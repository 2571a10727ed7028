/*
 * Tests serial port handling against an in-memory port. The tests cover the scan that lists the
 * COM entries that open, the change that reopens a port, and the warning a caller shows when a
 * change fails. They also cover parsing an entry into a port number and mapping COM numbers to
 * Linux device paths. MemoryPort's `setAvailable` decides which numbers can open, so a test can
 * make a port vanish between calls.
 */
#include "memory_port.h"
#include "port_map.h"
#include "port_selection.h"
#include "prompts.h"
#include "test_prompter.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qmx;

class PortSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void scanListsUsablePortsAndClosesThem() {
        MemoryPort port;
        port.setAvailable({1, 3, 18});
        const PortScan scan = scanPorts(port);
        QCOMPARE(scan.found, (QStringList{"COM1", "COM3"})); // COM18 is never tried
        QVERIFY(!port.isOpen());
        // The scan's last number is 17, the highest COM that `deviceForCom` maps in `portMap`,
        // which is why COM18 lies outside it.
        QCOMPARE(int(scan.last), 17);
    }

    void changeReopensWithTheLineSettings() {
        MemoryPort port;
        port.setAvailable({1, 3});
        std::uint8_t no = 0;
        QVERIFY(portChange(port, QStringLiteral("COM1"), no));
        // Bytes left in the receive buffer here must be gone after the change at the next line;
        // the check on `bytesWaiting` proves that.
        port.deliver("stale");
        QVERIFY(portChange(port, QStringLiteral("COM3"), no));
        QCOMPARE(port.portNumber(), 3);
        QCOMPARE(int(no), 3);
        // Each successful change opens with these same line settings, compared as a whole.
        QCOMPARE(port.settings(), (LineSettings{9600, 8, Parity::None, 2}));
        QCOMPARE(port.bytesWaiting(), 0);
        // The same entry again closes and reopens, emptying the receive buffer.
        port.deliver("more");
        QVERIFY(portChange(port, QStringLiteral("COM3"), no));
        QCOMPARE(port.bytesWaiting(), 0);
        // Three opens: COM1, COM3, then COM3 again.
        QCOMPARE(port.openCount(), 3);
    }

    void failuresWarnAndLeaveNoPortOpen_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // The language is given as the flag `languageOfFlag` takes: 0 yields the Chinese texts and
        // 1 the English. The rows fail in three ways: a port that disappears, the placeholder
        // entry, and a number beyond a byte.
        QTest::addRow("vanished zh") << "COM3" << 0 << "无有效串行通讯口！"
                                     << "警  告";
        QTest::addRow("vanished en") << "COM3" << 1 << "Please check Commuication port!"
                                     << "Warning";
        QTest::addRow("placeholder zh") << "无效" << 0 << "无有效串行通讯口！"
                                        << "警  告";
        QTest::addRow("placeholder en") << "none" << 1 << "Please check Commuication port!"
                                        << "Warning";
        QTest::addRow("above 255") << "COM256" << 1 << "Please check Commuication port!"
                                   << "Warning";
    }
    void failuresWarnAndLeaveNoPortOpen() {
        QFETCH(QString, entry);
        QFETCH(int, lang);
        QFETCH(QString, text);
        QFETCH(QString, title);
        MemoryPort port;
        port.setAvailable({1, 3});
        TestPrompter p;
        std::uint8_t no = 0;
        QVERIFY(portChange(port, QStringLiteral("COM1"), no));
        // Only the vanished rows take COM3 away, so the entry parses but cannot open.
        if (entry == u"COM3") {
            port.setAvailable({1});
        }
        // COM1 was open before this failed change, and the next check proves it is closed as well.
        QVERIFY(!portChange(port, entry, no));
        QVERIFY(!port.isOpen());
        // A failed change is the caller's to report: the window shows this warning.
        const Language l = languageOfFlag(static_cast<std::uint8_t>(lang));
        showNoPortWarning(p, l);
        QCOMPARE(p.messages().size(), 1);
        QCOMPARE(p.messages().first().text, text);
        QCOMPARE(p.messages().first().title, title);
        QCOMPARE(p.messages().first().icon, PromptIcon::Information);
        // The placeholder entries in the data rows are exactly these texts, so a change to them
        // must fail.
        QCOMPARE(qmx::text(Text::NoPortEntry, Language::Chinese), QStringLiteral("无效"));
        QCOMPARE(qmx::text(Text::NoPortEntry, Language::English), QStringLiteral("none"));
    }

    void portNumbers_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("number"); // -1: names no port
        QTest::addRow("COM1") << "COM1" << 1;
        QTest::addRow("COM12") << "COM12" << 12;
        QTest::addRow("COM255") << "COM255" << 255;
        // 256 does not fit the `std::uint8_t` port number, so it names no port.
        QTest::addRow("COM256") << "COM256" << -1;
        QTest::addRow("four digits") << "COM1234" << -1;
        QTest::addRow("lower case") << "com1" << -1;
        QTest::addRow("no digits") << "COM" << -1;
    }
    void portNumbers() {
        QFETCH(QString, entry);
        QFETCH(int, number);
        const auto n = portNumberOf(entry);
        // A value exists exactly when the row expects a number.
        QCOMPARE(n.has_value(), number >= 0);
        if (n)
            QCOMPARE(int(*n), number);
    }

    void portMap() {
        QTemporaryDir home;
        // Redirecting the data home puts the port links directory inside the temporary directory,
        // so the test leaves no link behind.
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QCOMPARE(portLinksDir(), home.path() + "/qmx920/ports");
        // The fixed mapping checked here: COM1 to 4 are ttyS0 to 3, COM5 to 12 are ttyUSB0 to 7,
        // COM13 to 17 are ttyACM0 to 4, and COM18 has no device.
        QCOMPARE(deviceForCom(1), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(deviceForCom(4), QStringLiteral("/dev/ttyS3"));
        QCOMPARE(deviceForCom(5), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(deviceForCom(12), QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(deviceForCom(13), QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(deviceForCom(17), QStringLiteral("/dev/ttyACM4"));
        QVERIFY(deviceForCom(18).isEmpty());
        QVERIFY(QDir().mkpath(portLinksDir()));
        // A symbolic link named COM2 in the links directory overrides the fixed mapping.
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/42"), portLinksDir() + "/COM2"));
        QCOMPARE(deviceForCom(2), QStringLiteral("/dev/pts/42"));
    }
};

QTEST_GUILESS_MAIN(PortSelectionTest)
#include "test_port_selection.moc"
