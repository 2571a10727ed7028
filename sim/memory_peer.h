#pragma once
// The controller model behind an in-memory port: every write to the port is one frame for the
// model, and its answer comes back into the port after a short delay, as on a real line.

#include "controller_model.h"
#include "faults.h"
#include "memory_port.h"

#include <QObject>

namespace qmx::sim {

class MemoryPeer : public QObject, public qmx::PortPeer {
    Q_OBJECT
public:
    static constexpr int DefaultReplyDelayMs = 15;

    explicit MemoryPeer(ControllerModel &model, QObject *parent = nullptr);

    // Attaches to the port as its peer.
    void attach(MemoryPort &port) { port.setPeer(this); }

    // Time from a frame's arrival to its answer; a fault's delay comes on top.
    void setReplyDelayMs(int ms) { m_replyDelayMs = ms; }
    int replyDelayMs() const { return m_replyDelayMs; }

    FaultInjector &faults() { return m_faults; }
    ControllerModel &model() { return m_model; }

    void received(const QByteArray &bytes, MemoryPort &port) override;

signals:
    // An answer went into the port (after faults).
    void replied(const QByteArray &bytes);

private:
    ControllerModel &m_model;
    FaultInjector m_faults;
    int m_replyDelayMs = DefaultReplyDelayMs;
};

} // namespace qmx::sim
