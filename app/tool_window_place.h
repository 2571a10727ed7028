#pragma once
// Where a tool's window opens: at the size it asks for cut to the screen's free area, beside the
// main window where there is room, and where the operator left it last time when that still
// fits a screen.

#include <QMargins>
#include <QRect>
#include <QString>

class QSettings;
class QWidget;

namespace qmx {

// The tool's client rectangle: `wanted` cut to `available` (less the window manager's frame),
// right of the main window's frame, else left of it, else against the screen's edge on the
// side with more room; top aligned with the main window as far as the screen allows.
QRect toolWindowPlace(const QRect &mainFrame, const QRect &available, QSize wanted,
                      const QMargins &frame);

// Restores the geometry kept under `key` when it fits the available area of a screen, else
// places `tool` beside `main`; keeps its geometry under `key` whenever it is hidden. Without
// settings (its file could not be opened) the tool is only placed.
void placeToolWindow(QWidget &tool, const QWidget &main, QSettings *settings, const QString &key);

} // namespace qmx
