#include "memory_peer.h"

#include <QPointer>
#include <QTimer>

namespace qmx::sim {

MemoryPeer::MemoryPeer(ControllerModel &model, QObject *parent) : QObject(parent), m_model(model) {}

void MemoryPeer::received(const QByteArray &bytes, MemoryPort &port) {
    // One write of the tool is one frame: a memory port has no line on which frames could run
    // together.
    const auto reply = m_model.respond(bytes, m_model.nowMs());
    const FaultedReply out = m_faults.apply(bytes, reply);
    if (!out.bytes)
        return;
    QPointer<MemoryPort> target(&port);
    const QByteArray answer = *out.bytes;
    QTimer::singleShot(m_replyDelayMs + out.delayMs, Qt::PreciseTimer, this,
                       [this, target, answer] {
                           if (!target)
                               return;
                           const bool listening = target->isOpen();
                           target->deliver(answer);
                           if (listening) {
                               m_model.replyDelivered(m_model.nowMs(), answer.size());
                               emit replied(answer);
                           }
                       });
}

} // namespace qmx::sim
