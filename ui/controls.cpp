#include "controls.h"

#include <QVariant>

namespace qmx {

void paintLamp(QWidget *lamp, const QColor &colour) {
    if (lamp->property("fillColor").value<QColor>() == colour)
        return;
    lamp->setProperty("fillColor", colour);
    if (lamp->isVisible())
        lamp->repaint();
}

QColor lampColour(const QWidget *lamp) {
    return lamp->property("fillColor").value<QColor>();
}

} // namespace qmx
