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

    // Which port numbers can be opened; by default only 1. A device given by its location opens
    // when it is one of `locations`.
    void setAvailable(const QSet<int> &numbers) { m_available = numbers; }
    void setAvailableLocations(const QSet<QString> &locations) { m_locations = locations; }
    void setPeer(PortPeer *peer) { m_peer = peer; }
    // The port's device is there but refused to this user: it cannot be opened, and
    // accessProblem() explains why.
    void refuseAccess(const PortAccessProblem &problem);
    // Another program holds port `number`: it cannot be opened until released.
    void holdElsewhere(int number) { m_heldElsewhere.insert(number); }
    // The device disappears: the port closes and stays unopenable until made available again.
    void vanish();
    // Bytes from the controller, as if they had just arrived on the line.
    void deliver(const QByteArray &bytes);

    const QList<Sent> &sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    int openCount() const { return m_openCount; }
    int discardCount() const { return m_discards; }

    // What the last opening asked for, for tests to look at.
    const PortDevice &device() const { return m_device; }
    int portNumber() const { return m_device.number.value_or(0); }
    const LineSettings &settings() const { return m_settings; }

    bool isOpen() const override { return m_open; }
    void write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    int bytesWaiting() override;
    void discardInput() override;
    void discardOutput() override;
    std::optional<PortAccessProblem> accessProblem(int number) const override;

protected:
    void openDevice(const PortDevice &device, const LineSettings &settings) override;
    void closeDevice() override;

private:
    void requireOpen() const;

    QSet<int> m_available{1};
    QSet<QString> m_locations;
    QSet<int> m_heldElsewhere;
    QMap<int, PortAccessProblem> m_refused;
    PortPeer *m_peer = nullptr;
    QByteArray m_rx;
    QList<Sent> m_sent;
    QElapsedTimer m_clock;
    PortDevice m_device = PortDevice::com(1);
    LineSettings m_settings;
    int m_openCount = 0;
    int m_discards = 0;
    bool m_open = false;
    bool m_lost = false;
};

} // namespace qmx
