#include "tool_window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <vector>

namespace qmx {

namespace {

enum class Side { Right, Left, Below, Above };

// The tool beside the main window on one side, as large as the room there allows up to what it
// wants; nothing when the room holds less than `least`.
std::optional<QRect> besideOn(Side side, const QRect &mainFrame, const QRect &available,
                              QSize wanted, QSize least, const QMargins &frame) {
    QRect room = available;
    switch (side) {
    case Side::Right:
        room.setLeft(mainFrame.right() + 1);
        break;
    case Side::Left:
        room.setRight(mainFrame.left() - 1);
        break;
    case Side::Below:
        room.setTop(mainFrame.bottom() + 1);
        break;
    case Side::Above:
        room.setBottom(mainFrame.top() - 1);
        break;
    }
    const QSize size = wanted.boundedTo(room.size().shrunkBy(frame));
    if (size.width() < least.width() || size.height() < least.height())
        return std::nullopt;
    const QSize outer = size.grownBy(frame);
    // Along the main window: its top (or left) edge, as far as the screen allows.
    const int y =
        std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - outer.height());
    const int x =
        std::clamp(mainFrame.left(), available.left(), available.right() + 1 - outer.width());
    QPoint at;
    switch (side) {
    case Side::Right:
        at = {room.left(), y};
        break;
    case Side::Left:
        at = {room.right() + 1 - outer.width(), y};
        break;
    case Side::Below:
        at = {x, room.top()};
        break;
    case Side::Above:
        at = {x, room.bottom() + 1 - outer.height()};
        break;
    }
    return QRect(at, outer).marginsRemoved(frame);
}

// Where the main window may move to make room: against the screen's top edge, then its left
// edge, where it stays whole on the screen and it is not already.
std::vector<QPoint> mainWindowEdges(const QRect &mainFrame, const QRect &available) {
    std::vector<QPoint> out;
    for (const QPoint edge :
         {QPoint(mainFrame.left(), available.top()), QPoint(available.left(), mainFrame.top())})
        if (edge != mainFrame.topLeft() && available.contains(QRect(edge, mainFrame.size())))
            out.push_back(edge);
    return out;
}

qint64 area(const QRect &r) {
    return qint64(r.width()) * r.height();
}

// The largest place beside the main window, right, left, below or above in that order of
// preference among equals.
std::optional<QRect> bestBeside(const QRect &mainFrame, const QRect &available, QSize wanted,
                                QSize least, const QMargins &frame) {
    std::optional<QRect> best;
    for (const Side side : {Side::Right, Side::Left, Side::Below, Side::Above}) {
        const auto r = besideOn(side, mainFrame, available, wanted, least, frame);
        if (r && (!best || area(*r) > area(*best)))
            best = r;
    }
    return best;
}

} // namespace

MainClearance mainClearOf(const QRect &mainFrame, const QRect &available, const QRect &tool) {
    if (!tool.intersects(mainFrame))
        return {true, std::nullopt};
    for (const QPoint edge : mainWindowEdges(mainFrame, available)) {
        const QRect moved(edge, mainFrame.size());
        if (!moved.intersects(tool))
            return {true, edge};
    }
    return {false, std::nullopt};
}

ToolPlace toolWindowPlace(const QRect &mainFrame, const QRect &available, QSize wanted, QSize least,
                          const QMargins &frame, MainWindowMoves moves) {
    if (const auto beside = bestBeside(mainFrame, available, wanted, least, frame))
        return {*beside, std::nullopt};
    if (moves == MainWindowMoves::ToMakeRoom) {
        // Against the screen's top or left edge the main window leaves the most room below or
        // beside it; it moves only when that room holds the tool.
        std::optional<ToolPlace> best;
        for (const QPoint edge : mainWindowEdges(mainFrame, available)) {
            const QRect moved(edge, mainFrame.size());
            const auto beside = bestBeside(moved, available, wanted, least, frame);
            if (beside && (!best || area(*beside) > area(best->tool)))
                best = ToolPlace{*beside, edge};
        }
        if (best)
            return *best;
    }
    // No room beside it: at the size wanted, cut to the screen, against the screen's edge on the
    // side with more room, top aligned with the main window as far as the screen allows.
    const QSize size = wanted.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
    const QSize outer = size.grownBy(frame);
    const int roomRight = available.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - available.left();
    const int x = roomRight >= roomLeft ? available.right() + 1 - outer.width() : available.left();
    const int y =
        std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - outer.height());
    return {QRect(QPoint(x, y), outer).marginsRemoved(frame), std::nullopt};
}

namespace {

// Keeps the tool's geometry whenever it is hidden (closed, or the program ending).
class GeometryKeeper : public QObject {
public:
    GeometryKeeper(QWidget &tool, QSettings &settings, const QString &key)
        : QObject(&tool), m_settings(&settings), m_key(key) {
        tool.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Hide && m_settings)
            m_settings->setValue(m_key, static_cast<QWidget *>(watched)->saveGeometry());
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QSettings> m_settings;
    QString m_key;
};

bool fitsAScreen(const QRect &r) {
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.begin(), screens.end(),
                       [&r](const QScreen *s) { return s->availableGeometry().contains(r); });
}

} // namespace

void placeToolWindow(QWidget &tool, QWidget &main, QSettings *settings, const QString &key,
                     MainWindowMoves moves) {
    // Before the tool is shown its frame is unknown: the main window's is the best guess.
    const QRect inner = main.geometry();
    const QRect outer = main.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QScreen *screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    const QSize wanted = tool.size();
    QByteArray kept;
    if (settings) {
        new GeometryKeeper(tool, *settings, key);
        kept = settings->value(key).toByteArray();
    }
    if (!kept.isEmpty() && tool.restoreGeometry(kept) &&
        fitsAScreen(tool.geometry().marginsAdded(frame))) {
        // The main window opens centred each time: it moves clear of where the operator left
        // the tool when it can; where it cannot, the operator's place stands.
        if (moves == MainWindowMoves::ToMakeRoom && screen)
            if (const MainClearance c = mainClearOf(outer, screen->availableGeometry(),
                                                    tool.geometry().marginsAdded(frame));
                c.mainAt)
                main.move(*c.mainAt);
        return;
    }
    if (!screen)
        return;
    // Of use from three fifths of what it wants, and never below what its contents need.
    const QSize least =
        QSize(wanted.width() * 3 / 5, wanted.height() * 3 / 5).expandedTo(tool.minimumSizeHint());
    const ToolPlace place =
        toolWindowPlace(outer, screen->availableGeometry(), wanted, least, frame, moves);
    if (place.mainAt)
        main.move(*place.mainAt);
    tool.setGeometry(place.tool);
}

} // namespace qmx
