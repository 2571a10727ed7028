#pragma once

#include <QIcon>

namespace qmx::ui {

// The program's icon, shared by both windows.
QIcon appIcon();

} // namespace qmx::ui
