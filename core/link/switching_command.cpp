/*
 * Maps switching commands to their words in both directions through one table, and sends a
 * command. Sending clears unsent output and pauses, then confirms through the echo.
 */
#include "switching_command.h"

#include <array>
#include <utility>

namespace qmx {

namespace {
// A Command value not in this table, such as 2, gets an empty word.
constexpr std::array<std::pair<Command, std::string_view>, 4> CommandWords{{
    {Command::CloseOnto1, "close1"},
    {Command::CloseOnto2, "close2"},
    {Command::Automatic, "auto"},
    {Command::Manual, "manual"},
}};
} // namespace

std::string_view commandWord(Command c) {
    for (const auto &[command, word] : CommandWords)
        if (command == c)
            return word;
    return {};
}

std::optional<Command> commandFromWord(std::string_view word) {
    for (const auto &[command, w] : CommandWords)
        if (w == word)
            return command;
    return std::nullopt;
}

bool sendSwitchingCommand(Link &link, Command c) {
    link.discardOutput();
    link.settle(Link::CommandPauseMs);
    // The command code goes in as the first data value with 0 after it. Any echo result other than
    // Confirmed returns false.
    return link.command(commandFrame(Func::Command, static_cast<std::uint8_t>(c), 0)) ==
           EchoResult::Confirmed;
}

} // namespace qmx
