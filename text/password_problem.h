#pragma once
// Why no password unlocks the corrections, in words: the start window's tooltip, the window's and
// the command line's messages say the same.

#include "language.h"
#include "password.h"

#include <QString>

namespace qmx {

// Empty when a password can unlock.
QString passwordSettingProblem(const ConfiguredPassword &c, Language l);

} // namespace qmx
