#pragma once
// What assistive tools learn beyond Qt's defaults: lists named by their caption (Qt names a list
// by its entry on Linux), lamps that say whether they are lit and what that means, value displays
// with their quantity and unit, the tools' windows as frames, and decorations left out.

#include <QString>

class QLabel;
class QWidget;

namespace qmx::ui {

// Installs the interfaces once for the program; later calls do nothing.
void installAccessibleRoles();

// A drawing that carries no information (a line of the diagram, a box behind a caption):
// assistive tools are told it is not shown.
void markDecorative(QWidget *w);
bool isDecorative(const QWidget *w);

// A display whose text is a number: heard as "quantity number unit".
void setQuantity(QLabel *display, const QString &quantity, const QString &unit);

} // namespace qmx::ui
