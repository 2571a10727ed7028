/*
 * Relays one TCP client at a time to the simulator's pseudo-terminal: each accepted connection
 * opens the line path afresh, client bytes are written to the line, and line bytes are sent back.
 * With rfc2217, client bytes first pass through the Telnet decoder, negotiations are answered,
 * COM-PORT subnegotiations are acknowledged, and outgoing data is escaped. dropClient closes both
 * the line and the socket, and the destructor calls it too.
 */
#include "network_server.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTextStream>
#include <QTime>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qmx::sim {

std::optional<NetworkServerOptions> parseListenAddress(const QString &text) {
    NetworkServerOptions o;
    QString portText = text;
    // The last colon separates the port, so "[::1]:5000" keeps "::1" as the host once the brackets
    // are removed. Plain "5000" keeps the default address.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        QString host = text.left(colon);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        // An empty or unreadable host, as in ":5000", makes the whole text invalid.
        if (!o.address.setAddress(host))
            return std::nullopt;
        portText = text.mid(colon + 1);
    }
    bool ok = false;
    const int port = portText.toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return std::nullopt;
    o.port = quint16(port);
    return o;
}

NetworkServer::NetworkServer(const NetworkServerOptions &options, std::function<QString()> line,
                             QTextStream &log, QObject *parent)
    : QObject(parent), m_options(options), m_linePath(std::move(line)), m_log(log) {
    connect(&m_server, &QTcpServer::newConnection, this, &NetworkServer::onConnection);
}

NetworkServer::~NetworkServer() {
    dropClient({});
}

bool NetworkServer::listen(QString *error) {
    if (m_server.listen(m_options.address, m_options.port))
        return true;
    *error = QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(m_options.address.toString())
                 .arg(m_options.port)
                 .arg(m_server.errorString());
    return false;
}

QString NetworkServer::address() const {
    const QHostAddress a = m_server.serverAddress();
    const QString host =
        a.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + a.toString() + u']' : a.toString();
    return host + u':' + QString::number(m_server.serverPort());
}

void NetworkServer::onConnection() {
    // Drains every pending connection in one pass; a connection that is turned away is aborted and
    // freed later, never kept.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_client) {
            // One line, one connection: a second one is turned away, as converters do.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const QByteArray path = QFile::encodeName(m_linePath());
        const int fd = path.isEmpty()
                           ? -1
                           : ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            socket->abort(); // no line to relay to (unplugged)
            socket->deleteLater();
            continue;
        }
        m_client = socket;
        m_line = fd;
        m_lineNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_lineNotifier.get(), &QSocketNotifier::activated, this,
                &NetworkServer::onLineReadable);
        connect(socket, &QTcpSocket::readyRead, this, &NetworkServer::onClientBytes);
        connect(socket, &QTcpSocket::disconnected, this,
                [this] { dropClient(QStringLiteral("closed by the tool")); });
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The decoder and the option state start fresh for each client, so a half-read sequence
        // from an earlier connection cannot leak into the next one.
        m_decoder.reset();
        m_telnetOptions.reset();
        m_log << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << " NET connected "
              << socket->peerAddress().toString() << ':' << socket->peerPort() << Qt::endl;
        if (m_options.rfc2217) {
            m_telnetOptions.emplace(std::set<std::uint8_t>{telnet::Binary, telnet::SuppressGoAhead},
                                    std::set<std::uint8_t>{telnet::Binary, telnet::ComPort});
            socket->write(m_telnetOptions->requests());
        }
    }
}

void NetworkServer::onClientBytes() {
    if (!m_client)
        return;
    const QByteArray raw = m_client->readAll();
    QByteArray data = raw;
    if (m_telnetOptions) {
        telnet::Decoded d;
        m_decoder.feed(raw, d);
        QByteArray answers;
        for (const telnet::Negotiation &n : std::as_const(d.negotiations))
            answers += m_telnetOptions->answer(n);
        if (!answers.isEmpty())
            m_client->write(answers);
        for (const telnet::Subnegotiation &sb : std::as_const(d.subnegotiations))
            subnegotiation(sb);
        data = d.data;
    }
    // A failed write means the pseudo-terminal has closed (unplugged), so the client is dropped
    // along with it.
    if (!data.isEmpty() && ::write(m_line, data.constData(), size_t(data.size())) < 0)
        dropClient(QStringLiteral("the line is gone"));
}

void NetworkServer::subnegotiation(const telnet::Subnegotiation &sb) {
    if (sb.option != telnet::ComPort || sb.payload.isEmpty() || !m_client)
        return;
    const auto code = std::uint8_t(sb.payload.at(0));
    QByteArray value = sb.payload.mid(1);
    if (code == telnet::PurgeData && !value.isEmpty()) {
        const auto which = std::uint8_t(value.at(0));
        // The purge selector value 3 satisfies both tests and flushes both the receive and
        // transmit queues.
        if (which == telnet::PurgeReceive || which == 3)
            ::tcflush(m_line, TCIFLUSH);
        if (which == telnet::PurgeTransmit || which == 3)
            ::tcflush(m_line, TCOFLUSH);
    } else if (code == telnet::SetBaudRate && value == QByteArray(4, '\0')) {
        // A baud rate of zero is a query; it is answered with 0x2580, that is 9600, since the
        // line's rate never changes.
        value = QByteArray::fromHex("00002580"); // asked, not set: the line's 9600
    }
    if (code != telnet::PurgeData)
        m_log << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")) << " NET set "
              << code << ' ' << value.toHex(' ') << Qt::endl;
    // Each command is acknowledged with its code plus ServerReply, echoing the value it carried
    // (or 9600 for a baud query).
    m_client->write(telnet::subnegotiation(
        telnet::ComPort, QByteArray(1, char(code + telnet::ServerReply)) + value));
}

void NetworkServer::onLineReadable() {
    char buffer[512];
    const ssize_t n = ::read(m_line, buffer, sizeof buffer);
    // A read of 0 means the other side of the pseudo-terminal has closed. EAGAIN and EINTR are
    // only spurious wakeups and leave the connection up.
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        dropClient(QStringLiteral("the line is gone"));
        return;
    }
    toClient(QByteArray(buffer, n));
}

void NetworkServer::toClient(const QByteArray &data) {
    if (!m_client)
        return;
    // In Telnet mode, data bytes that equal IAC must be escaped so the client does not take them
    // for commands.
    m_client->write(m_telnetOptions ? telnet::escape(data) : data);
    m_client->flush();
}

void NetworkServer::dropClient(const QString &why) {
    // The notifier is removed before the descriptor is closed, so it never watches a closed or
    // reused fd.
    m_lineNotifier.reset();
    if (m_line >= 0)
        ::close(m_line);
    m_line = -1;
    if (!m_client)
        return;
    QTcpSocket *client = std::exchange(m_client, nullptr);
    // Cutting this object's connections first stops the disconnected signal raised by abort from
    // calling dropClient again.
    client->disconnect(this);
    client->abort();
    client->deleteLater();
    // An empty reason, as the destructor passes, leaves no log line.
    if (!why.isEmpty())
        m_log << QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))
              << " NET disconnected: " << why << Qt::endl;
}

} // namespace qmx::sim
