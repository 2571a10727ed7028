#include "tool_window_place.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace qmx {

QRect toolWindowPlace(const QRect &mainFrame, const QRect &available, QSize wanted,
                      const QMargins &frame) {
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const QSize size =
        wanted.boundedTo(QSize(available.width() - frameWidth, available.height() - frameHeight))
            .expandedTo(QSize(1, 1));
    const int outerWidth = size.width() + frameWidth;
    const int outerHeight = size.height() + frameHeight;

    const int roomRight = available.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - available.left();
    int x = 0;
    if (roomRight >= outerWidth)
        x = mainFrame.right() + 1;
    else if (roomLeft >= outerWidth)
        x = mainFrame.left() - outerWidth;
    else if (roomRight >= roomLeft)
        x = available.right() + 1 - outerWidth;
    else
        x = available.left();
    const int y =
        std::clamp(mainFrame.top(), available.top(), available.bottom() + 1 - outerHeight);
    return {QPoint(x + frame.left(), y + frame.top()), size};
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

void placeToolWindow(QWidget &tool, const QWidget &main, QSettings *settings, const QString &key) {
    QByteArray kept;
    if (settings) {
        new GeometryKeeper(tool, *settings, key);
        kept = settings->value(key).toByteArray();
    }
    if (!kept.isEmpty() && tool.restoreGeometry(kept) && fitsAScreen(tool.frameGeometry()))
        return;
    const QScreen *screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the tool is shown its frame is unknown: the main window's is the best guess.
    const QRect inner = main.geometry();
    const QRect outer = main.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    tool.setGeometry(toolWindowPlace(outer, screen->availableGeometry(), tool.size(), frame));
}

} // namespace qmx
