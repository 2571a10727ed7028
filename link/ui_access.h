#pragma once
// Finding the main window's controls by name, and painting lamps.

#include <QColor>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <string_view>

namespace qmx {

// A control the window must have; a missing one is a programming error, reported loudly.
template <class T = QWidget> T *control(QWidget *root, const QString &name) {
    T *w = root->findChild<T *>(name);
    if (!w)
        throw std::logic_error("missing control " + name.toStdString());
    return w;
}

inline QString qname(std::string_view n) {
    return QString::fromUtf8(n.data(), qsizetype(n.size()));
}

void paintLamp(QWidget *lamp, const QColor &colour);
QColor lampColour(const QWidget *lamp);

} // namespace qmx
