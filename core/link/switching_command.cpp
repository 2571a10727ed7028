#include "switching_command.h"

namespace qmx {

bool sendSwitchingCommand(Link &link, Command c) {
    link.discardOutput();
    link.settle(Link::CommandPauseMs);
    return link.command(commandFrame(Func::Command, static_cast<std::uint8_t>(c), 0)) ==
           EchoResult::Confirmed;
}

} // namespace qmx
