/*
 * A lamp keeps its colour in its dynamic fillColor property: paintLamp writes it and lampColour
 * reads it back.
 */
#include "ui_access.h"

#include <QVariant>

namespace qmx {

void paintLamp(QWidget *lamp, const QColor &colour) {
    lamp->setProperty("fillColor", colour);
}

QColor lampColour(const QWidget *lamp) {
    return lamp->property("fillColor").value<QColor>();
}

} // namespace qmx
