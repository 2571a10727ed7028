#pragma once
// The main window's controls: the two pages, the status bar and the diagram lines.

#include "layout.h"

#include <span>

namespace qmx::ui {

// Containers and everything that lies under the diagram lines.
std::span<const Control> mainWindowBackground();
std::span<const Line> mainWindowLines();
// Everything drawn over the lines: lamps, texts, boxes, buttons, both pages' controls.
std::span<const Control> mainWindowControls();

} // namespace qmx::ui
