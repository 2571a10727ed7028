/*
 * A lamp keeps its colour in a dynamic "fillColor" property: paintLamp sets it and lampColour
 * reads it back. showNote shows a note label in its tone's colour, or hides the label when the
 * text is empty.
 */
#include "controls.h"

#include <QLabel>
#include <QVariant>

namespace qmx {

void paintLamp(QWidget *lamp, const QColor &colour) {
    // When the colour is unchanged, the function returns before the property is set, so there is
    // no repaint.
    if (lamp->property("fillColor").value<QColor>() == colour)
        return;
    lamp->setProperty("fillColor", colour);
    // A hidden lamp is not repainted now; it shows the stored colour the next time it is painted.
    if (lamp->isVisible())
        lamp->repaint();
}

QColor lampColour(const QWidget *lamp) {
    return lamp->property("fillColor").value<QColor>();
}

void showNote(QLabel *note, const QString &text, NoteTone tone) {
    if (text.isEmpty()) {
        note->hide();
        return;
    }
    note->setText(text);
    QPalette pal = note->palette();
    const QColor colour = tone == NoteTone::Done      ? QColor(0, 128, 0)
                          : tone == NoteTone::Caution ? QColor(160, 96, 0)
                                                      : QColor(192, 0, 0);
    pal.setColor(QPalette::WindowText, colour);
    note->setPalette(pal);
    note->show();
}

} // namespace qmx
