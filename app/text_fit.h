#pragma once
// Texts that must show whole in the room the layout gives them.

#include <QString>

class QComboBox;
class QDateTime;

namespace qmx::ui {

// The status bar's clock: the design's shapes "2002-09-11" and "09:15" with seconds, the same in
// every locale, so that they fit their boxes (a locale's "13 Dec 2026" or "3:18:44 AM" does not).
QString clockDateText(const QDateTime &t);
QString clockTimeText(const QDateTime &t);

// The width a closed list has for the text of its entry.
int listTextRoom(const QComboBox *list);
// Makes the list's text just small enough that its widest entry shows whole when closed.
void fitListText(QComboBox *list);

} // namespace qmx::ui
