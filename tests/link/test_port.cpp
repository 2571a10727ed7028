/*
 * Checks how port failures reach a person. Each failure kind comes from a real operation on the
 * in-memory port or the Link over it. Its English and Chinese texts are then checked against
 * expected wording and against the names of the design's serial control. Further tests check
 * device names and opening a port by its location. On POSIX, they also check that the real
 * SerialPort tells a missing device, a busy one and a lost line apart, using a pseudo-terminal
 * whose master end the test closes to end the line.
 */
#include "frame.h"
#include "link.h"
#include "memory_port.h"
#include "prompts.h"
#include "serial_port.h"
#include "texts.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

using namespace qmx;

namespace {

// everyKindHasItsOwnWords walks from Missing to Ending by number, so every entry in between must
// be one that failureOf can produce.
enum Failure { Missing, Busy, Permission, Closed, Lost, Failed, Ending };

// The failure as a caller meets it: from a real operation wherever the memory port can make it.
std::optional<PortError> failureOf(Failure f) {
    MemoryPort port;
    // Only COM1 exists, so opening COM5 fails as missing, while COM1 opens for the cases that need
    // an open port.
    port.setAvailable({1});
    // Reads through this Link raise the closed, lost and ending cases.
    Link link(port);
    try {
        switch (f) {
        case Missing:
            port.open(PortDevice::com(5), ControllerLine);
            break;
        case Busy:
            port.holdElsewhere(1);
            port.open(PortDevice::com(1), ControllerLine);
            break;
        case Permission:
            port.refuseAccess({2, QStringLiteral("/dev/ttyS1"), QStringLiteral("dialout"),
                               QStringLiteral("operator"), AccessRemedy::JoinGroup});
            port.open(PortDevice::com(2), ControllerLine);
            break;
        case Closed:
            // The port was never opened.
            link.read(Func::ReadStatus, 10);
            break;
        case Lost:
            port.open(PortDevice::com(1), ControllerLine);
            port.vanish(); // the adapter is pulled out
            link.read(Func::ReadStatus, 10);
            break;
        case Failed:
            // Thrown directly with a system-style reason, so that the checks on the system's own
            // words have text to look for.
            throw PortError(PortError::Kind::Failed, QStringLiteral("Unknown error"));
        case Ending:
            port.open(PortDevice::com(1), ControllerLine);
            // After shutdown, a read must fail as Ending even though the port is still open.
            link.shutdown();
            link.read(Func::ReadStatus, 10);
            break;
        }
    } catch (const PortError &e) {
        return e;
    }
    // No exception was thrown; the caller treats this as the operation not failing.
    return std::nullopt;
}

// What a person must never be told: the names of the design's serial control and its
// properties.
const QRegularExpression designNames(QStringLiteral(
    "CommPort|PortOpen|Settings|InputLen|InBufferCount|OutBufferCount|RThreshold|\\bOutput\\b|"
    "\\bInput\\b|MSComm"));

} // namespace

class PortTest : public QObject {
    Q_OBJECT
private slots:
    void failuresReadInPlainWords_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("english");
        QTest::addRow("missing") << int(Missing) << int(PortError::Kind::Missing)
                                 << "no such device";
        QTest::addRow("busy") << int(Busy) << int(PortError::Kind::Busy)
                              << "the device is in use by another program";
        QTest::addRow("permission") << int(Permission) << int(PortError::Kind::Permission)
                                    << "this user may not open the device";
        QTest::addRow("closed") << int(Closed) << int(PortError::Kind::Closed)
                                << "the port is not open";
        QTest::addRow("lost") << int(Lost) << int(PortError::Kind::Lost)
                              << "the line went away (adapter unplugged?)";
        QTest::addRow("failed, with the system's reason")
            << int(Failed) << int(PortError::Kind::Failed) << "the port failed: Unknown error";
        QTest::addRow("ending") << int(Ending) << int(PortError::Kind::Ending)
                                << "the program is ending";
    }
    void failuresReadInPlainWords() {
        QFETCH(int, failure);
        QFETCH(int, kind);
        QFETCH(QString, english);
        const auto e = failureOf(Failure(failure));
        QVERIFY2(e, "the operation did not fail");
        QCOMPARE(int(e->kind()), kind);
        QCOMPARE(portErrorText(*e, Language::English), english);
        const QString chinese = portErrorText(*e, Language::Chinese);
        QVERIFY(!chinese.isEmpty());
        // The Chinese text must be a translation, not the English copied over.
        QVERIFY(chinese != english);
        const QString what = QString::fromStdString(e->what());
        QVERIFY(!what.isEmpty());
        // what(), the English text and the Chinese text are all checked, so none of the ways the
        // error reaches a person carries a design name.
        for (const QString &words : {what, english, chinese})
            QVERIFY2(!designNames.match(words).hasMatch(), qPrintable(words));
        // The system's own words come along wherever it gave any.
        QCOMPARE(what.contains(e->reason()), true);
        QCOMPARE(chinese.contains(e->reason()), true);
    }

    // Each kind has its own words: a person can tell a missing device from a busy one.
    void everyKindHasItsOwnWords() {
        QSet<QString> seen;
        for (int f = Missing; f <= Ending; ++f) {
            // The error is rebuilt from its kind alone, without the system's reason, so the texts
            // can differ only by kind.
            const PortError e(failureOf(Failure(f))->kind());
            for (Language l : {Language::English, Language::Chinese})
                seen << portErrorText(e, l) + QString::number(int(l));
        }
        // Appending the language number keeps an English and a Chinese text apart even if they
        // read the same; seven kinds in two languages must give 14 distinct entries.
        QCOMPARE(seen.size(), 2 * (Ending + 1));
    }

    void deviceNamesAreWhatTheOperatorKnows() {
        QCOMPARE(PortDevice::com(3).name(), QStringLiteral("COM3"));
        QCOMPARE(PortDevice::at(QStringLiteral("/dev/ttyUSB0")).name(),
                 QStringLiteral("/dev/ttyUSB0"));
        // A numbered device and a location are not equal, even when the location reads COM3.
        QVERIFY(!(PortDevice::com(3) == PortDevice::at(QStringLiteral("COM3"))));
    }

    void memoryPortOpensADeviceGivenByItsLocation() {
        MemoryPort port;
        // With no numbered ports and no locations yet, the first open must throw.
        port.setAvailable({});
        const PortDevice device = PortDevice::at(QStringLiteral("/dev/ttyUSB3"));
        QVERIFY_THROWS_EXCEPTION(PortError, port.open(device, ControllerLine));
        port.setAvailableLocations({device.location});
        port.open(device, ControllerLine);
        QVERIFY(port.isOpen());
        QCOMPARE(port.device(), device);
        // ControllerLine opens at 9600 baud, 8 data bits, no parity and 2 stop bits.
        QCOMPARE(port.settings(), (LineSettings{9600, 8, Parity::None, 2}));
    }

    // The real port tells a missing device, a busy one and a lost line apart.
    void serialPortNamesWhyADeviceFails() {
#ifndef Q_OS_UNIX
        QSKIP("Pseudo-terminals exist only on POSIX systems.");
#else
        SerialPort port;
        try {
            port.open(PortDevice::at(QStringLiteral("/dev/qmx920-no-such-tty")), ControllerLine);
            QFAIL("a missing device opened");
        } catch (const PortError &e) {
            QCOMPARE(e.kind(), PortError::Kind::Missing);
        }
        QVERIFY(!port.isOpen());

        // A pseudo-terminal gives a real tty device whose far end the test controls.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const PortDevice pty = PortDevice::at(QString::fromLocal8Bit(::ptsname(master)));
        port.open(pty, ControllerLine);
        QVERIFY(port.isOpen());

        // A second SerialPort on the same device must be refused as Busy while the first one holds
        // it.
        SerialPort other;
        try {
            other.open(pty, ControllerLine);
            QFAIL("a device held by another port opened again");
        } catch (const PortError &e) {
            QCOMPARE(e.kind(), PortError::Kind::Busy);
        }

        // lineLost is delivered through the event loop; wait spins the loop for up to 3000 ms.
        QSignalSpy lost(&port, &Port::lineLost);
        ::close(master); // the far end hangs up
        QVERIFY(lost.wait(3000));
        QVERIFY(!port.isOpen());
        // After the loss, isOpen is false, yet calls report Lost rather than Closed until close()
        // is called.
        try {
            port.bytesWaiting();
            QFAIL("a lost port answered");
        } catch (const PortError &e) {
            QCOMPARE(e.kind(), PortError::Kind::Lost);
        }
        port.close(); // the caller has heard: from now on the port is simply closed
        // readAll is called twice: once to check that it throws, once to read the kind.
        QVERIFY_THROWS_EXCEPTION(PortError, port.readAll());
        try {
            port.readAll();
        } catch (const PortError &e) {
            QCOMPARE(e.kind(), PortError::Kind::Closed);
        }
#endif
    }
};

QTEST_GUILESS_MAIN(PortTest)
#include "test_port.moc"
