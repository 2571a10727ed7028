#pragma once
// Where a tool's window opens: beside the main window where there is room for it at a useful
// size, cut to the room; where there is none, a monitoring tool may move the main window to the
// screen's edge to make that room; else at the size it asks for cut to the screen, against the
// screen's edge. Always whole on the screen, frame included. Where the operator left it last
// time, when that still fits a screen.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class QSettings;
class QWidget;

namespace qmx {

struct ToolPlace {
    QRect tool;                   // the tool's client rectangle
    std::optional<QPoint> mainAt; // where the main window's frame moves to make room, if it does
};

// Whether a tool may move the main window to open beside it: the monitoring tools, which the
// operator watches beside the main window's own readings.
enum class MainWindowMoves { No, ToMakeRoom };

// The tool's place for the main window's frame `mainFrame` on the screen's free area `available`,
// the tool wanting `wanted` (client size) and being of use from `least` on, with the window
// manager's `frame` around each window. Beside means right, left, below or above, the side that
// gives the largest tool, aligned with the main window's edge as far as the screen allows.
ToolPlace toolWindowPlace(const QRect &mainFrame, const QRect &available, QSize wanted, QSize least,
                          const QMargins &frame, MainWindowMoves moves);

// Whether the main window's frame is clear of a tool's frame where it is, or once moved to the
// screen's top or left edge (mainAt).
struct MainClearance {
    bool clear = false;
    std::optional<QPoint> mainAt;
};
MainClearance mainClearOf(const QRect &mainFrame, const QRect &available, const QRect &tool);

// Restores the geometry kept under `key` when it fits the available area of a screen, frame
// included (a monitoring tool then moves the main window clear of it where mainClearOf finds
// a place), else places `tool` by toolWindowPlace (and moves `main` when that says so);
// keeps its geometry under `key` whenever it is hidden. Without settings (its file could not be
// opened) the tool is only placed.
void placeToolWindow(QWidget &tool, QWidget &main, QSettings *settings, const QString &key,
                     MainWindowMoves moves = MainWindowMoves::No);

} // namespace qmx
