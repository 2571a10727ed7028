#pragma once
// Finding the window's controls by name once, when an operation's view is built, and painting
// lamps.

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

#include <stdexcept>
#include <string_view>

namespace qmx {

// A control the window must have; a missing one is a programming error, reported loudly.
template <class T = QWidget> T *control(const QObject *root, const QString &name) {
    T *w = root->findChild<T *>(name);
    if (!w)
        throw std::logic_error("missing control " + name.toStdString());
    return w;
}

inline QString qname(std::string_view n) {
    return QString::fromUtf8(n.data(), qsizetype(n.size()));
}

// Sets the lamp's fill and paints it at once: lamps change faster than the event loop would
// get round to repainting them, and every state must reach the screen.
void paintLamp(QWidget *lamp, const QColor &colour);
QColor lampColour(const QWidget *lamp);

// How an operation of the page ended, as the note it leaves is coloured.
enum class NoteTone {
    Done,    // green: written and verified, read
    Caution, // amber: written without a read-back, or nothing sent
    Failed,  // red: the read-back found other values, the write ended early, the read failed
};

// The note a write or read leaves where the write's progress was shown; an empty text hides it.
void showNote(QLabel *note, const QString &text, NoteTone tone);

} // namespace qmx
