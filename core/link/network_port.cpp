#include "network_port.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <utility>

Q_LOGGING_CATEGORY(lcNetworkPort, "qmx920.network", QtWarningMsg)

namespace qmx {

namespace {
HostLookup &hostLookup() {
    static HostLookup lookup;
    return lookup;
}

constexpr char RawScheme[] = "tcp";
constexpr char Rfc2217Scheme[] = "rfc2217";

std::uint8_t parityCode(Parity p) {
    switch (p) {
    case Parity::Odd:
        return 2;
    case Parity::Even:
        return 3;
    case Parity::None:
        break;
    }
    return telnet::ParityNone;
}
} // namespace

QString NetworkLocation::address() const {
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return h + u':' + QString::number(port);
}

bool isNetworkLocation(const QString &location) {
    return location.startsWith(QLatin1String(RawScheme) + QLatin1String("://"),
                               Qt::CaseInsensitive) ||
           location.startsWith(QLatin1String(Rfc2217Scheme) + QLatin1String("://"),
                               Qt::CaseInsensitive);
}

std::optional<NetworkLocation> parseNetworkLocation(const QString &location) {
    if (!isNetworkLocation(location))
        return std::nullopt;
    const QUrl url(location.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 || !url.userInfo().isEmpty() ||
        !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    NetworkLocation where;
    where.kind = url.scheme().compare(QLatin1String(Rfc2217Scheme), Qt::CaseInsensitive) == 0
                     ? NetworkLocation::Kind::Rfc2217
                     : NetworkLocation::Kind::Raw;
    where.host = url.host();
    where.port = quint16(url.port());
    return where;
}

void NetworkPort::setHostLookup(HostLookup lookup) {
    hostLookup() = std::move(lookup);
}

NetworkPort::NetworkPort(QObject *parent) : Port(parent) {
    connect(&m_socket, &QTcpSocket::readyRead, this, &NetworkPort::takeIn);
    connect(&m_socket, &QTcpSocket::disconnected, this, &NetworkPort::lose);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            lose();
    });
}

NetworkPort::~NetworkPort() {
    // The socket must not call back into a port that is half destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

void NetworkPort::requireOpen() const {
    if (!m_open)
        throw PortError(m_lost ? PortError::Kind::Lost : PortError::Kind::Closed);
}

void NetworkPort::openDevice(const PortDevice &device, const LineSettings &settings) {
    if (m_open || m_opening)
        throw PortError(PortError::Kind::Busy, QStringLiteral("already open here"));
    const auto where = parseNetworkLocation(device.location);
    if (!where)
        throw PortError(PortError::Kind::Missing, device.location);
    m_opening = true;
    m_lost = false;
    m_received.clear();
    m_decoder.reset();
    m_malformed = 0;
    m_lineSettingRefused = false;
    m_telnet = where->kind == NetworkLocation::Kind::Rfc2217;
    m_options.reset();
    if (m_telnet)
        m_options.emplace(std::set<std::uint8_t>{telnet::Binary, telnet::ComPort},
                          std::set<std::uint8_t>{telnet::Binary, telnet::SuppressGoAhead});
    const QDeadlineTimer deadline(ConnectLimitMs);
    try {
        connectWithin(*where, ConnectLimitMs);
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1); // a frame leaves as one
        setKeepAlive();
        if (m_telnet)
            negotiate(*where, settings, deadline);
    } catch (const PortError &) {
        m_opening = false;
        m_socket.abort();
        throw;
    }
    m_opening = false;
    m_open = true;
}

std::optional<PortError> NetworkPort::reach(const QString &location) {
    const auto where = parseNetworkLocation(location);
    if (!where)
        return PortError(PortError::Kind::Missing, location);
    NetworkPort probe;
    probe.m_opening = true;
    try {
        probe.connectWithin(*where, ConnectLimitMs);
    } catch (const PortError &e) {
        return e;
    }
    probe.m_opening = false;
    probe.m_socket.abort();
    return std::nullopt;
}

void NetworkPort::connectWithin(const NetworkLocation &where, int limitMs) {
    m_socket.abort();
    const QHostAddress literal(where.host);
    if (!literal.isNull() || !hostLookup()) {
        m_socket.connectToHost(where.host, where.port); // the system resolves a name
    } else {
        const QList<QHostAddress> found = hostLookup()(where.host);
        if (found.isEmpty())
            throw PortError(PortError::Kind::HostUnknown, where.address());
        m_socket.connectToHost(found.first(), where.port);
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState &&
        m_socket.state() != QAbstractSocket::UnconnectedState) {
        // The event loop runs meanwhile (the window repaints, other exchanges stay queued
        // behind the link's guard); a close() from it ends the wait.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&m_socket, &QAbstractSocket::stateChanged, &loop,
                [&loop](QAbstractSocket::SocketState s) {
                    if (s == QAbstractSocket::ConnectedState ||
                        s == QAbstractSocket::UnconnectedState)
                        loop.quit();
                });
        limit.start(limitMs);
        loop.exec();
    }
    if (!m_opening)
        throw PortError(PortError::Kind::Closed);
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return;
    const QAbstractSocket::SocketError error = m_socket.error();
    const bool timedOut = m_socket.state() != QAbstractSocket::UnconnectedState;
    m_socket.abort();
    if (timedOut)
        throw PortError(PortError::Kind::NoAnswer, where.address());
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        throw PortError(PortError::Kind::HostUnknown, where.address());
    case QAbstractSocket::ConnectionRefusedError:
        throw PortError(PortError::Kind::Refused, where.address());
    case QAbstractSocket::RemoteHostClosedError:
        throw PortError(PortError::Kind::ClosedAtOnce, where.address());
    default:
        throw PortError(PortError::Kind::NoAnswer, where.address());
    }
}

void NetworkPort::setKeepAlive() {
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    // The system's default waits two hours before the first probe: a dead converter would go
    // unnoticed for that long.
    const int fd = int(m_socket.socketDescriptor());
    const int idle = KeepAliveIdleS, interval = KeepAliveIntervalS, probes = KeepAliveProbes;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
}

std::optional<NetworkPort::KeepAlive> NetworkPort::keepAlive() const {
#ifdef Q_OS_LINUX
    if (!m_open)
        return std::nullopt;
    const int fd = int(m_socket.socketDescriptor());
    const auto option = [fd](int level, int name) -> std::optional<int> {
        int value = 0;
        socklen_t size = sizeof value;
        if (::getsockopt(fd, level, name, &value, &size) != 0)
            return std::nullopt;
        return value;
    };
    const auto on = option(SOL_SOCKET, SO_KEEPALIVE);
    const auto idle = option(IPPROTO_TCP, TCP_KEEPIDLE);
    const auto interval = option(IPPROTO_TCP, TCP_KEEPINTVL);
    const auto probes = option(IPPROTO_TCP, TCP_KEEPCNT);
    if (!on || !idle || !interval || !probes)
        return std::nullopt;
    return KeepAlive{*on != 0, *idle, *interval, *probes};
#else
    return std::nullopt;
#endif
}

void NetworkPort::acknowledgeAtOnce() {
#ifdef Q_OS_LINUX
    // A converter that leaves Nagle's algorithm on holds the rest of an answer it sent in pieces
    // until the first piece is acknowledged, and this end would delay that acknowledgement by 40 ms
    // or more, hoping to send it with the next frame: the answer would come that much late. Set
    // after each frame sent, the system acknowledges what comes at once, whether or not this
    // thread runs; after each read too, as the system turns the mode off again by itself.
    const int on = 1;
    ::setsockopt(int(m_socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

void NetworkPort::negotiate(const NetworkLocation &where, const LineSettings &settings,
                            const QDeadlineTimer &deadline) {
    send(m_options->requests());
    // Only whether the converter takes COM-PORT-OPTION is waited for: no answer to a setting,
    // and never one about the modem lines, which a converter may not acknowledge at all.
    while (!m_options->settled(telnet::ComPort)) {
        // It took the connection, so it answers: it closed it, or it does not negotiate (a raw
        // TCP port passes the requests to the line, where nothing answers them).
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            throw PortError(PortError::Kind::ClosedAtOnce, where.address());
        if (deadline.hasExpired())
            throw PortError(PortError::Kind::NotRfc2217, where.address());
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
        connect(&m_socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
        limit.start(int(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
        if (!m_opening)
            throw PortError(PortError::Kind::Closed);
        takeIn();
    }
    if (!m_options->local(telnet::ComPort)) {
        // The bytes still go through; on a line set otherwise they fail their checks.
        m_lineSettingRefused = true;
        qCWarning(lcNetworkPort).noquote()
            << where.address() << "refuses to set the line (RFC 2217)";
        return;
    }
    send(telnet::comPort(telnet::SetBaudRate, std::uint32_t(settings.baud), 4) +
         telnet::comPort(telnet::SetDataSize, std::uint32_t(settings.dataBits), 1) +
         telnet::comPort(telnet::SetParity, parityCode(settings.parity), 1) +
         telnet::comPort(telnet::SetStopSize, std::uint32_t(settings.stopBits), 1) +
         telnet::comPort(telnet::SetControl, telnet::ControlNoFlow, 1));
}

void NetworkPort::takeIn() {
    if (!m_open && !m_opening)
        return;
    const QByteArray raw = m_socket.readAll();
    if (raw.isEmpty())
        return;
    acknowledgeAtOnce();
    QByteArray data;
    if (!m_telnet) {
        data = raw;
    } else {
        telnet::Decoded d;
        m_decoder.feed(raw, d);
        m_malformed += d.malformed;
        QByteArray answers;
        for (const telnet::Negotiation &n : std::as_const(d.negotiations))
            answers += m_options->answer(n);
        if (!answers.isEmpty())
            send(answers);
        // The converter's answers to the settings and its notices carry nothing the link needs.
        data = d.data;
    }
    if (data.isEmpty())
        return;
    m_received += data;
    emit bytesArrived();
}

void NetworkPort::send(const QByteArray &raw) {
    if (raw.isEmpty())
        return;
    if (m_socket.write(raw) != raw.size())
        throw PortError(m_socket.state() == QAbstractSocket::ConnectedState
                            ? PortError::Kind::Failed
                            : PortError::Kind::Lost,
                        m_socket.errorString());
    m_socket.flush();
    acknowledgeAtOnce();
}

void NetworkPort::lose() {
    if (m_opening || !m_open)
        return; // the connect or the negotiation reports it, or it was closed here
    // What came before the connection ended is kept no more than an unplugged adapter's buffer.
    m_open = false;
    m_lost = true;
    m_received.clear();
    m_socket.abort();
    emit lineLost();
}

void NetworkPort::closeDevice() {
    if (m_opening) {
        m_opening = false; // the waiting open() sees it and gives up
        m_socket.abort();
        return;
    }
    if (m_open)
        m_socket.flush();
    // Not open before the socket goes: its disconnection is no lost line.
    m_open = false;
    m_lost = false;
    m_received.clear();
    m_socket.abort();
}

bool NetworkPort::isOpen() const {
    return m_open;
}

void NetworkPort::write(const QByteArray &bytes) {
    requireOpen();
    send(m_telnet ? telnet::escape(bytes) : bytes);
}

QByteArray NetworkPort::readAll() {
    requireOpen();
    takeIn();
    requireOpen(); // the connection may have ended with what was taken in
    return std::exchange(m_received, {});
}

int NetworkPort::bytesWaiting() {
    requireOpen();
    takeIn();
    requireOpen();
    return int(m_received.size());
}

void NetworkPort::discardInput() {
    requireOpen();
    takeIn();
    m_received.clear();
    if (m_telnet && m_options->local(telnet::ComPort))
        send(telnet::comPort(telnet::PurgeData, telnet::PurgeReceive, 1));
}

void NetworkPort::discardOutput() {
    requireOpen();
    if (m_telnet && m_options->local(telnet::ComPort))
        send(telnet::comPort(telnet::PurgeData, telnet::PurgeTransmit, 1));
}

} // namespace qmx
