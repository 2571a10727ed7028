/*
 * Builds an open memory port that owns, through a child object, a drift-free controller model and
 * the peer that answers for it, so deleting the port removes all three. setup runs before the peer
 * attaches and before the port opens.
 */
#include "memory_unit.h"

#include "memory_peer.h"

namespace qmx::sim {

namespace {
// Lives with its port: the port's child.
class UnitBox : public QObject {
public:
    explicit UnitBox(QObject *parent) : QObject(parent), peer(model) {}
    ControllerModel model;
    MemoryPeer peer;
};
} // namespace

std::unique_ptr<MemoryPort> memoryUnitPort(const std::function<void(ControllerModel &)> &setup,
                                           int replyDelayMs) {
    auto port = std::make_unique<MemoryPort>();
    auto *box = new UnitBox(port.get());
    box->model.setDrift(false);
    box->peer.setReplyDelayMs(replyDelayMs);
    if (setup)
        setup(box->model);
    box->peer.attach(*port);
    port->open(PortDevice::com(1), ControllerLine);
    return port;
}

} // namespace qmx::sim
