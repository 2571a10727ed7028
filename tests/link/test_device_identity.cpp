// One device, one link: names that reach one device are known as one, and a serial device opened
// under one name is busy under every other, held by this very program.

#include "device_identity.h"
#include "port_words.h"
#include "serial_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace qmx;

namespace {

// A pseudo-terminal's device, open on the master side while it lives.
class Terminal {
public:
    Terminal() : m_master(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_device = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Terminal() {
        if (m_master >= 0)
            ::close(m_master);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    const QString &device() const { return m_device; }

private:
    int m_master;
    QString m_device;
};

} // namespace

class TestDeviceIdentity : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    Terminal m_first, m_second;

    // "first", "second": the terminals; "link", "link to link": links to the first; anything
    // else as written.
    QString name(const QString &what) const {
        if (what == u"first")
            return m_first.device();
        if (what == u"second")
            return m_second.device();
        if (what == u"link" || what == u"link to link")
            return m_dir.filePath(what).replace(u' ', u'_');
        return what;
    }

private slots:
    void initTestCase() {
        QVERIFY(!m_first.device().isEmpty() && !m_second.device().isEmpty());
        QVERIFY(QFile::link(m_first.device(), name(QStringLiteral("link"))));
        QVERIFY(QFile::link(name(QStringLiteral("link")), name(QStringLiteral("link to link"))));
    }

    void namesOfOneDeviceAreOne_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::addRow("a terminal and a link to it") << "first"
                                                     << "link" << true;
        QTest::addRow("a link to a link") << "link to link"
                                          << "first" << true;
        QTest::addRow("two terminals") << "second"
                                       << "link" << false;
        QTest::addRow("one converter by both schemes") << "tcp://127.0.0.1:4001"
                                                       << "rfc2217://127.0.0.1:4001" << true;
        QTest::addRow("an address written two ways") << "tcp://[::1]:4001"
                                                     << "rfc2217://[0:0::1]:4001" << true;
        QTest::addRow("a host name's case and final dot") << "tcp://Bench-7:4001"
                                                          << "tcp://bench-7.:4001" << true;
        QTest::addRow("two ports of one converter") << "tcp://127.0.0.1:4001"
                                                    << "tcp://127.0.0.1:4002" << false;
    }
    void namesOfOneDeviceAreOne() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(identityOfLocation(name(a)) == identityOfLocation(name(b)), same);
        QCOMPARE(firstSharedDevice({PortDevice::at(name(a)), PortDevice::at(name(b))}).has_value(),
                 same);
    }

    // A COM number is its device as the port map gives it; a number with no device behind it
    // is nobody's second name.
    void aComIsItsDevice() {
        QTemporaryDir data;
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("qmx920/ports")));
        QVERIFY(QFile::link(m_first.device(), data.filePath(QStringLiteral("qmx920/ports/COM3"))));
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const auto shared = firstSharedDevice({PortDevice::com(200), PortDevice::com(201),
                                               PortDevice::at(m_second.device()),
                                               PortDevice::com(3), PortDevice::at(name("link"))});
        qputenv("XDG_DATA_HOME", saved);
        QVERIFY(shared);
        QCOMPARE(shared->first, 3);
        QCOMPARE(shared->second, 4);
        QCOMPARE(shared->device.shown, m_first.device());
    }

    // The lock is the device's, whatever the name: a second open under another name is refused
    // as busy, and the holder is this program, not another one.
    void aDeviceOpenUnderOneNameIsBusyUnderAnother() {
        SerialPort first;
        first.open(PortDevice::at(name(QStringLiteral("link to link"))), ControllerLine);
        SerialPort second;
        try {
            second.open(PortDevice::at(m_first.device()), ControllerLine);
            QFAIL("opened twice");
        } catch (const PortError &e) {
            QCOMPARE(e.kind(), PortError::Kind::Busy);
            QCOMPARE(e.holderPid(), std::optional<qint64>(QCoreApplication::applicationPid()));
            const QString said = portErrorText(e, Language::English);
            QVERIFY2(said.startsWith(QStringLiteral(
                         "the device is already open in this program under another name")),
                     qPrintable(said));
        }
        first.close();
        second.open(PortDevice::at(name(QStringLiteral("link"))), ControllerLine);
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "test_device_identity.moc"
