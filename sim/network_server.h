#pragma once
// The simulator behind a serial-to-network converter: one TCP connection at a time is relayed to
// the controller's pseudo-terminal, as raw bytes or, with RFC 2217, through Telnet with the
// COM-PORT-OPTION answered (the line is the simulator's own, so settings are acknowledged as
// asked, and a purge flushes the pseudo-terminal's buffer).

#include "telnet.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QTextStream;

namespace qmx::sim {

struct NetworkServerOptions {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 0; // 0: one the system picks
    bool rfc2217 = false;
};

// "[ADDR:]PORT" ("4001", "127.0.0.1:4001", "[::1]:4001"); nullopt when it is not that.
std::optional<NetworkServerOptions> parseListenAddress(const QString &text);

class NetworkServer : public QObject {
    Q_OBJECT
public:
    // `line` gives the pseudo-terminal's path at the moment a connection comes (it changes when
    // the line is plugged in again).
    NetworkServer(const NetworkServerOptions &options, std::function<QString()> line,
                  QTextStream &log, QObject *parent = nullptr);
    ~NetworkServer() override;

    bool listen(QString *error);
    QString address() const; // "ADDR:PORT" listened on

private:
    void onConnection();
    void onClientBytes();
    void onLineReadable();
    void toClient(const QByteArray &data);
    void subnegotiation(const telnet::Subnegotiation &sb);
    void dropClient(const QString &why);

    NetworkServerOptions m_options;
    std::function<QString()> m_linePath;
    QTextStream &m_log;
    QTcpServer m_server;
    QTcpSocket *m_client = nullptr;
    int m_line = -1;
    std::unique_ptr<QSocketNotifier> m_lineNotifier;
    telnet::Decoder m_decoder;
    std::optional<telnet::Options> m_telnetOptions;
};

} // namespace qmx::sim
