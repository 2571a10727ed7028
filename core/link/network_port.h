#pragma once
// A port on a serial-to-network converter: "tcp://HOST:PORT" passes bytes through unchanged
// (the converter is set to the controller's line on its own side), "rfc2217://HOST:PORT" sets
// the line over Telnet's COM-PORT-OPTION. A lost connection is a lost line, as an adapter pulled
// out is; the connect gives up after ConnectLimitMs, the event loop running meanwhile.

#include "port.h"
#include "telnet.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace qmx {

struct NetworkLocation {
    enum class Kind { Raw, Rfc2217 };
    Kind kind = Kind::Raw;
    QString host;
    quint16 port = 0;

    // "HOST:PORT" as people write it ("[::1]:4001" for an IPv6 address).
    QString address() const;
    bool operator==(const NetworkLocation &) const = default;
};

// True for "tcp://..." and "rfc2217://...", well-formed or not: such a location is never a device
// path.
bool isNetworkLocation(const QString &location);
// The location's parts, or nullopt when it is not a network location written as above.
std::optional<NetworkLocation> parseNetworkLocation(const QString &location);

// How a converter's host name becomes its addresses; empty: it does not resolve. A location that
// names an address is never looked up.
using HostLookup = std::function<QList<QHostAddress>(const QString &host)>;

class NetworkPort final : public Port {
    Q_OBJECT
public:
    static constexpr int ConnectLimitMs = 2000;
    // Every network port of the process looks host names up this way from now on; an empty
    // lookup gives the system's resolver back. For tests, which never ask the system's.
    static void setHostLookup(HostLookup lookup);
    // Keepalive: probes after this many seconds of silence, every KeepAliveIntervalS, and the
    // connection counts as lost after KeepAliveProbes unanswered ones.
    static constexpr int KeepAliveIdleS = 5;
    static constexpr int KeepAliveIntervalS = 2;
    static constexpr int KeepAliveProbes = 3;

    explicit NetworkPort(QObject *parent = nullptr);
    ~NetworkPort() override;

    // The device must be a network location (a COM number is resolved by the caller).
    bool isOpen() const override;
    void write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    int bytesWaiting() override;
    void discardInput() override;
    void discardOutput() override;

    // Whether a TCP connection to the location opens within the limit (and is closed again at
    // once, with nothing sent): nullopt when it does, else why not.
    static std::optional<PortError> reach(const QString &location);

    // Telnet sequences that were not well-formed, since the port opened.
    int malformedTelnet() const { return m_malformed; }
    // The converter refused to let the line be set (it keeps its own settings).
    bool lineSettingRefused() const { return m_lineSettingRefused; }
    // The TCP keepalive as set on the open connection: the probes after KeepAliveIdleS seconds
    // of silence, every KeepAliveIntervalS, KeepAliveProbes of them; nullopt where the system
    // does not say (or the port is not open).
    struct KeepAlive {
        bool on = false;
        int idleS = 0, intervalS = 0, probes = 0;
    };
    std::optional<KeepAlive> keepAlive() const;

protected:
    void openDevice(const PortDevice &device, const LineSettings &settings) override;
    void closeDevice() override;

private:
    void requireOpen() const;
    void connectWithin(const NetworkLocation &where, int limitMs);
    void negotiate(const NetworkLocation &where, const LineSettings &settings,
                   const QDeadlineTimer &deadline);
    // Takes what the socket holds into the receive buffer; answers the peer's negotiation.
    void takeIn();
    // Has what comes acknowledged as it comes, not with the next frame.
    void acknowledgeAtOnce();
    void send(const QByteArray &raw);
    void lose();
    void setKeepAlive();

    QTcpSocket m_socket;
    bool m_telnet = false;
    bool m_open = false;
    bool m_lost = false;
    bool m_opening = false;
    telnet::Decoder m_decoder;
    std::optional<telnet::Options> m_options;
    QByteArray m_received;
    int m_malformed = 0;
    bool m_lineSettingRefused = false;
};

} // namespace qmx
