// Network ports against a peer of the test's own on the loopback interface: bytes exact both
// ways, the RFC 2217 line settings, a connection that ends mid-frame, converters that cannot be
// reached; and the port map file that sends COM numbers to them.

#include "link.h"
#include "network_port.h"
#include "port_factory.h"
#include "port_map.h"
#include "port_words.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qmx;
using namespace qmx::telnet;

namespace {

// One accepted connection; what it received so far.
struct Peer {
    QTcpServer server;
    QTcpSocket *socket = nullptr;
    QByteArray received;

    Peer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this] { received += socket->readAll(); });
        });
    }
    QString url(const char *scheme) const {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(QLatin1String(scheme))
            .arg(server.serverPort());
    }
    void send(const QByteArray &b) {
        socket->write(b);
        socket->flush();
    }
};

QByteArray hex(const char *h) {
    return QByteArray::fromHex(h);
}

// A listening socket whose queue of connections is full and never taken: further connections to
// it get no answer at all, as with a host that is off.
struct Unanswering {
    int listening = -1, filler = -1;
    quint16 port = 0;

    Unanswering() {
        listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(listening, reinterpret_cast<sockaddr *>(&a), size) != 0 ||
            ::listen(listening, 0) != 0 ||
            ::getsockname(listening, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return;
        port = ntohs(a.sin_port);
        // The one connection the queue holds, never accepted.
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(filler, reinterpret_cast<sockaddr *>(&a), size);
    }
    ~Unanswering() {
        ::close(filler);
        ::close(listening);
    }
};

// Host names as the tests' own resolver knows them: "converter.test" is this machine, nothing
// else resolves.
QList<QHostAddress> testLookup(const QString &host) {
    if (host == QLatin1String("converter.test"))
        return {QHostAddress(QHostAddress::LocalHost)};
    return {};
}

// Waits (events running) until `port` has `n` bytes or the time is up.
bool waitForBytes(Port &port, int n) {
    return QTest::qWaitFor([&] { return port.bytesWaiting() >= n; }, 3000);
}

} // namespace

class TestNetworkPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { NetworkPort::setHostLookup(testLookup); }

    // A converter's host name goes through the resolver given, never the system's.
    void hostNamesGoThroughTheLookupGiven() {
        Peer peer;
        NetworkPort port;
        port.open(
            PortDevice::at(QStringLiteral("tcp://converter.test:%1").arg(peer.server.serverPort())),
            ControllerLine);
        QVERIFY(port.isOpen());
        QVERIFY(QTest::qWaitFor([&] { return peer.socket != nullptr; }, 3000));
    }

    // A converter that dies without a word is noticed: the connection probes after a few
    // seconds of silence instead of the system's two hours.
    void keepAliveIsSetOnTheConnection() {
#ifndef Q_OS_LINUX
        QSKIP("the probes are set where the system has the options");
#endif
        Peer peer;
        NetworkPort port;
        port.open(PortDevice::at(peer.url("tcp")), ControllerLine);
        const auto k = port.keepAlive();
        QVERIFY(k);
        QVERIFY(k->on);
        QCOMPARE(k->idleS, NetworkPort::KeepAliveIdleS);
        QCOMPARE(k->intervalS, NetworkPort::KeepAliveIntervalS);
        QCOMPARE(k->probes, NetworkPort::KeepAliveProbes);
        // Each probe counts: a dead converter is given up within a quarter of a minute.
        QVERIFY(k->idleS + k->intervalS * k->probes <= 15);
    }

    // rfc2217:// to something that is not an RFC 2217 converter says what it is, by its address:
    // a peer that takes the connection and never negotiates (a raw TCP port), one that closes it
    // at once; only one that never answers "could not be reached".
    void peersThatAreNoRfc2217ConverterAreNamed_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        QTest::addRow("raw TCP port") << "silent" << int(PortError::Kind::NotRfc2217)
                                      << "answers, but not as an RFC 2217 converter: is it a raw "
                                         "TCP port?";
        QTest::addRow("raw TCP port echoing") << "echo" << int(PortError::Kind::NotRfc2217)
                                              << "answers, but not as an RFC 2217 converter";
        QTest::addRow("closes at once") << "close" << int(PortError::Kind::ClosedAtOnce)
                                        << "took the connection and closed it at once";
        QTest::addRow("nothing answers")
            << "unanswering" << int(PortError::Kind::NoAnswer) << "could not be reached within 2 s";
    }
    void peersThatAreNoRfc2217ConverterAreNamed() {
        QFETCH(QString, peer);
        QFETCH(int, kind);
        QFETCH(QString, says);
        Peer listening;
        Unanswering unanswering;
        quint16 at = listening.server.serverPort();
        QObject::connect(
            &listening.server, &QTcpServer::newConnection, &listening.server, [&listening, peer] {
                if (peer == QLatin1String("close"))
                    listening.socket->close();
                else if (peer == QLatin1String("echo"))
                    QObject::connect(listening.socket, &QTcpSocket::readyRead, listening.socket,
                                     [&listening] { listening.send(QByteArray("\r\n")); });
            });
        if (peer == QLatin1String("unanswering")) {
            QVERIFY(unanswering.port != 0);
            at = unanswering.port;
        }
        const QString address = QStringLiteral("127.0.0.1:%1").arg(at);
        NetworkPort port;
        QElapsedTimer took;
        took.start();
        try {
            port.open(PortDevice::at(QStringLiteral("rfc2217://") + address), ControllerLine);
            QFAIL("opened");
        } catch (const PortError &e) {
            QCOMPARE(int(e.kind()), kind);
            const QString words = portErrorText(e, Language::English);
            QVERIFY2(words.contains(address) && words.contains(says), qPrintable(words));
            QVERIFY2(portErrorText(e, Language::Chinese).contains(address),
                     qPrintable(portErrorText(e, Language::Chinese)));
        }
        QVERIFY(!port.isOpen());
        // Within the connect's own limit, whatever the peer does.
        QVERIFY2(took.elapsed() < NetworkPort::ConnectLimitMs + 1000,
                 qPrintable(QString::number(took.elapsed())));
    }

    // Raw TCP: the frame goes out as it is, 0xFF and all, and the reply comes back as it is.
    void rawPortPassesBytesUnchanged() {
        Peer peer;
        NetworkPort port;
        port.open(PortDevice::at(peer.url("tcp")), ControllerLine);
        QVERIFY(peer.socket || QTest::qWaitFor([&] { return peer.socket != nullptr; }, 3000));
        const QByteArray frame = hex("0102000900ff1234");
        port.write(frame);
        QVERIFY(QTest::qWaitFor([&] { return peer.received.size() >= frame.size(); }, 3000));
        QCOMPARE(peer.received, frame);
        peer.send(hex("ffff01"));
        QVERIFY(waitForBytes(port, 3));
        QCOMPARE(port.readAll(), hex("ffff01"));
    }

    // RFC 2217: the line is set to 9600 8N2 without flow control once the converter takes the
    // option; data bytes of 0xFF are escaped both ways; a discard purges the converter's buffer;
    // nothing about the modem lines is asked.
    void rfc2217SetsTheLineAndEscapes() {
        Peer peer;
        QTcpServer &server = peer.server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&peer] {
            peer.send(command(DO, ComPort) + command(WILL, Binary) + command(DO, Binary));
        });
        NetworkPort port;
        port.open(PortDevice::at(peer.url("rfc2217")), ControllerLine);
        QVERIFY(!port.lineSettingRefused());
        const QByteArray settings = comPort(SetBaudRate, 9600, 4) + comPort(SetDataSize, 8, 1) +
                                    comPort(SetParity, ParityNone, 1) + comPort(SetStopSize, 2, 1) +
                                    comPort(SetControl, ControlNoFlow, 1);
        QVERIFY(QTest::qWaitFor([&] { return peer.received.contains(settings); }, 3000));
        peer.received.clear();
        port.discardInput();
        port.write(hex("010300ff"));
        const QByteArray expected = comPort(PurgeData, PurgeReceive, 1) + hex("010300ffff");
        QVERIFY(QTest::qWaitFor([&] { return peer.received.size() >= expected.size(); }, 3000));
        QCOMPARE(peer.received, expected);
        // The converter's answer, a notice and an unknown command between the bytes of a reply.
        peer.send(comPort(SetBaudRate + ServerReply, 9600, 4) + hex("01ffff") + hex("fff1") +
                  hex("ff10") + hex("02"));
        QVERIFY(waitForBytes(port, 3));
        QCOMPARE(port.readAll(), hex("01ff02"));
        QCOMPARE(port.malformedTelnet(), 1);
    }

    // A converter that will not set the line: the port opens (the bytes still go through) and
    // says so.
    void refusedComPortOptionStillOpens() {
        Peer peer;
        QObject::connect(&peer.server, &QTcpServer::newConnection, &peer.server,
                         [&peer] { peer.send(command(DONT, ComPort)); });
        NetworkPort port;
        port.open(PortDevice::at(peer.url("rfc2217")), ControllerLine);
        QVERIFY(port.isOpen());
        QVERIFY(port.lineSettingRefused());
    }

    // The converter goes away mid-frame: the half frame is no reply, the port is lost as an
    // unplugged adapter is, and every operation says so.
    void connectionEndingMidFrameIsALostLine() {
        Peer peer;
        DevicePort port;
        QSignalSpy lost(&port, &Port::lineLost);
        port.open(PortDevice::at(peer.url("tcp")), ControllerLine);
        QVERIFY(QTest::qWaitFor([&] { return peer.socket != nullptr; }, 3000));
        peer.send(hex("0103"));
        peer.socket->disconnectFromHost();
        QVERIFY(lost.wait(3000) || lost.count() == 1);
        QVERIFY(!port.isOpen());
        try {
            port.bytesWaiting();
            QFAIL("a lost port answered");
        } catch (const PortError &e) {
            QCOMPARE(e.kind(), PortError::Kind::Lost);
        }
    }

    // A converter that leaves Nagle's algorithm on and sends an echo in two pieces holds the
    // second piece until the first one is acknowledged. That acknowledgement must go as the
    // piece is read, not wait for the next frame or the system's delayed-acknowledgement timer
    // (at least 40 ms): otherwise every answer comes that much late. Judged by the link's own
    // round trips, past the first exchanges, which the system acknowledges at once anyway.
    void echoInPiecesIsNotHeldBackByTheAcknowledgement() {
#ifndef Q_OS_LINUX
        QSKIP("the delayed acknowledgement is the Linux one");
#endif
        Peer peer;
        QObject::connect(&peer.server, &QTcpServer::newConnection, &peer.server, [&peer] {
            peer.socket->setSocketOption(QAbstractSocket::LowDelayOption, 0);
            QObject::connect(peer.socket, &QTcpSocket::readyRead, peer.socket, [&peer] {
                while (peer.received.size() >= qsizetype(CommandFrameLength)) {
                    const QByteArray frame = peer.received.left(CommandFrameLength);
                    peer.received.remove(0, CommandFrameLength);
                    peer.send(frame.left(3));
                    peer.send(frame.mid(3));
                }
            });
        });
        NetworkPort port;
        port.open(PortDevice::at(peer.url("tcp")), ControllerLine);
        Link link(port);
        std::vector<qint64> roundTrips;
        QObject::connect(&link, &Link::wire, &link, [&roundTrips](const WireEvent &e) {
            if (!e.sent && e.fate == RxFate::Taken && e.roundTripMs())
                roundTrips.push_back(*e.roundTripMs());
        });
        constexpr int Exchanges = 24;
        for (int i = 0; i < Exchanges; ++i)
            QCOMPARE(link.command(commandFrame(Func::Write, 9, quint16(i))), EchoResult::Confirmed);
        QCOMPARE(roundTrips.size(), std::size_t(Exchanges));
        std::vector<qint64> later(roundTrips.begin() + Exchanges / 2, roundTrips.end());
        std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
        const qint64 median = later[later.size() / 2];
        QVERIFY2(median < 40, qPrintable(QStringLiteral("median round trip %1 ms").arg(median)));
    }

    // A converter that cannot be reached is named with its address, by why.
    void unreachableConvertersAreNamed_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("named");
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 freePort = closed.serverPort();
        closed.close(); // nothing listens there now
        QTest::newRow("refused") << QStringLiteral("tcp://127.0.0.1:%1").arg(freePort)
                                 << int(PortError::Kind::Refused)
                                 << QStringLiteral("127.0.0.1:%1").arg(freePort);
        QTest::newRow("no such host")
            << QStringLiteral("rfc2217://no-such-converter.test:4001")
            << int(PortError::Kind::HostUnknown) << QStringLiteral("no-such-converter.test:4001");
        QTest::newRow("not a location")
            << QStringLiteral("tcp://10.0.0.7") << int(PortError::Kind::Missing)
            << QStringLiteral("tcp://10.0.0.7");
    }
    void unreachableConvertersAreNamed() {
        QFETCH(QString, location);
        QFETCH(int, kind);
        QFETCH(QString, named);
        DevicePort port;
        try {
            port.open(PortDevice::at(location), ControllerLine);
            QFAIL("opened");
        } catch (const PortError &e) {
            QCOMPARE(int(e.kind()), kind);
            QVERIFY2(portErrorText(e, Language::English).contains(named),
                     qPrintable(portErrorText(e, Language::English)));
        }
        QVERIFY(!port.isOpen());
        if (kind != int(PortError::Kind::Missing)) {
            const auto reach = NetworkPort::reach(location);
            QVERIFY(reach);
            QCOMPARE(int(reach->kind()), kind);
        }
    }

    // The port map file: good lines are used, bad ones listed with their numbers, and COMn
    // resolves through it before anything else.
    void portMapFileUsesGoodLinesAndListsBadOnes() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ports.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# converters on the bench\n"
                "[ports]\n"
                "COM5=rfc2217://10.0.0.7:4001\n"
                "com6 = tcp://[::1]:4002\n"
                "COM7=/dev/ttyUSB3\n"
                "COM8=tcp://10.0.0.7\n"   // no port
                "COM9=ttyUSB0\n"          // relative
                "COM5=tcp://10.0.0.8:1\n" // again
                "COM300=/dev/ttyS0\n"     // out of range
                "garbage\n");
        f.close();
        const PortMap map = readPortMap(path);
        QCOMPARE(map.devices, (std::map<int, QString>{{5, "rfc2217://10.0.0.7:4001"},
                                                      {6, "tcp://[::1]:4002"},
                                                      {7, "/dev/ttyUSB3"}}));
        QList<int> bad;
        for (const PortMapLine &l : map.unused)
            bad << l.number;
        QCOMPARE(bad, (QList<int>{6, 7, 8, 9, 10}));
        QVERIFY(portMapText(map, Language::English).contains(QStringLiteral("Line 6")));
        QVERIFY(portMapText(map, Language::Chinese).contains(QStringLiteral("第 6 行")));

        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("qmx920"))));
        QVERIFY(QFile::copy(path, portMapPath()));
        QCOMPARE(deviceForCom(5), QStringLiteral("rfc2217://10.0.0.7:4001"));
        QVERIFY(isNetworkDevice(PortDevice::com(6)));
        QVERIFY(!isNetworkDevice(PortDevice::com(7)));
        QCOMPARE(deviceForCom(1), defaultDeviceForCom(1));
    }

    // Something other than a regular file at the path is never opened (a pipe would block).
    void portMapPipeIsRefusedUnread() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ports.ini"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        const PortMap map = readPortMap(path);
        QVERIFY(map.notAFile);
        QVERIFY(map.devices.empty());
        QVERIFY(portMapText(map, Language::English).contains(path));
    }
};

QTEST_GUILESS_MAIN(TestNetworkPort)
#include "test_network_port.moc"
