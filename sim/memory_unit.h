#pragma once
// A simulated unit in memory for one unit of a plan run: an open memory port whose own child holds
// the controller model and its peer, so that the three are made, live and go together in the
// thread that opened the port (a runner's unit thread).

#include "controller_model.h"
#include "memory_port.h"

#include <functional>
#include <memory>

namespace qmx::sim {

// `setup` adjusts the model before the port opens (its voltages, a fault). The unit answers
// `replyDelayMs` after each frame and never drifts.
std::unique_ptr<MemoryPort> memoryUnitPort(const std::function<void(ControllerModel &)> &setup = {},
                                           int replyDelayMs = 2);

} // namespace qmx::sim
