#pragma once
// An in-memory port for tests: a set of port numbers that exist, a peer that sees every frame
// written, and a receive buffer that the peer (or a test) fills.

#include "port.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QSet>

#include <functional>

namespace qmx {

class MemoryPort;

// The far end of a memory port, for instance the simulator's controller model.
class PortPeer {
public:
    virtual ~PortPeer() = default;
    virtual void received(const QByteArray &bytes, MemoryPort &port) = 0;
};

class MemoryPort final : public Port {
    Q_OBJECT
public:
    struct Sent {
        qint64 atMs; // since the port was created
        QByteArray bytes;
    };

    explicit MemoryPort(QObject *parent = nullptr);

    // Which port numbers can be opened; by default only 1.
    void setAvailable(const QSet<int> &numbers) { m_available = numbers; }
    void setPeer(PortPeer *peer) { m_peer = peer; }
    // The port's device is there but refused to this user: it cannot be opened, and
    // accessProblem() explains why.
    void refuseAccess(const PortAccessProblem &problem);
    // The device disappears: the port closes and stays unopenable until made available again.
    void vanish();
    // Bytes from the controller, as if they had just arrived on the line.
    void deliver(const QByteArray &bytes);

    const QList<Sent> &sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    int openCount() const { return m_openCount; }
    int discardCount() const { return m_discards; }

    void setCommPort(int number) override { m_number = number; }
    void setPortOpen(bool open) override;
    bool portOpen() const override { return m_open; }
    void setSettings(const QString &settings) override;
    void setInputLen(int len) override { m_inputLen = len; }
    void setRThreshold(int threshold) override { m_rThreshold = threshold; }
    int inBufferCount() override;
    void discardInput() override;
    void discardOutput() override;

    // What the opening sequence set, for tests to look at.
    int commPort() const { return m_number; }
    QString settings() const { return m_settings; }
    int inputLen() const { return m_inputLen; }
    int rThreshold() const { return m_rThreshold; }
    void output(const QByteArray &bytes) override;
    QByteArray input() override;
    std::optional<PortAccessProblem> accessProblem(int number) const override;

private:
    void requireOpen(const char *what) const;

    QSet<int> m_available{1};
    QMap<int, PortAccessProblem> m_refused;
    PortPeer *m_peer = nullptr;
    QByteArray m_rx;
    QList<Sent> m_sent;
    QElapsedTimer m_clock;
    QString m_settings;
    int m_number = 1;
    int m_inputLen = 1;
    int m_rThreshold = 1;
    int m_openCount = 0;
    int m_discards = 0;
    bool m_open = false;
};

} // namespace qmx
