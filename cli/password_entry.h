#pragma once
// The correction password for a write with --corrections: typed at the terminal without echo, or
// the first line of standard input when that is not a terminal (a test script's pipe).

#include <QString>

#include <cstdio>
#include <optional>

namespace qmx::cli {

// `in` is standard input; the prompt goes to `promptTo` only when `in` is a terminal. nullopt when
// nothing came (end of input).
std::optional<QString> readPassword(std::FILE *in, std::FILE *promptTo, const QString &prompt);

} // namespace qmx::cli
