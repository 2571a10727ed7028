#include "app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace qmx::ui {

QIcon appIcon() {
    // Two sources feeding one load through a switch, in the 16 plain colours of the old icons.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(QColor(0, 0, 128));
    p.setPen(Qt::NoPen);
    p.drawRect(1, 1, 30, 30);
    p.setPen(QPen(QColor(255, 255, 0), 3));
    p.drawLine(8, 4, 8, 12);
    p.drawLine(24, 4, 24, 12);
    p.drawLine(8, 12, 16, 20);
    p.drawLine(24, 12, 20, 16);
    p.drawLine(16, 20, 16, 28);
    p.setBrush(QColor(0, 255, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(16, 27), 3, 3);
    p.end();
    return QIcon(pm);
}

} // namespace qmx::ui
