#pragma once
// The simulator's controller model behind an in-memory port, unless the test scripts the answer
// to a frame.

#include "memory_peer.h"
#include "memory_port.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

// The simulated controller, unless the test scripts the answer to a frame.
class ScriptedModelPeer : public qmx::PortPeer {
public:
    explicit ScriptedModelPeer(qmx::sim::ControllerModel &model) : m_sim(model) {}

    // Called as each frame arrives, before it is answered.
    std::function<void(const QByteArray &)> onFrame;
    // An answer for the frame (empty: silence), or nullopt to let the controller model answer.
    std::function<std::optional<QByteArray>(const QByteArray &)> script;
    int delayMs = 5;

    void received(const QByteArray &bytes, qmx::MemoryPort &port) override {
        if (onFrame)
            onFrame(bytes);
        if (!port.isOpen())
            return;
        const auto scripted = script ? script(bytes) : std::nullopt;
        if (!scripted) {
            m_sim.received(bytes, port);
            return;
        }
        if (scripted->isEmpty())
            return;
        QPointer<qmx::MemoryPort> target(&port);
        const QByteArray reply = *scripted;
        QTimer::singleShot(delayMs, &port, [target, reply] {
            if (target)
                target->deliver(reply);
        });
    }

private:
    qmx::sim::MemoryPeer m_sim;
};
