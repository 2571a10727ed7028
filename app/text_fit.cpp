/*
 * Formats the status bar's clock with fixed date and time patterns, and shrinks a closed combo
 * box's font until its widest entry fits the text field the style gives it. fitListText measures
 * the room once through listTextRoom, then lowers the point size while widestEntry still exceeds
 * that room, stopping at a floor.
 */
#include "text_fit.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace qmx::ui {

namespace {
// Below this a list's text would be harder to read than clipped.
constexpr qreal SmallestListPoints = 6.5;
// Each pass lowers the font by a quarter point: from 10 points the floor of 6.5 is reached after
// 14 passes.
constexpr qreal ListPointsStep = 0.25;

int widestEntry(const QComboBox *list, const QFont &font) {
    const QFontMetrics fm(font);
    int widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(list->itemText(i)));
    return widest;
}
} // namespace

QString clockDateText(const QDateTime &t) {
    return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString clockTimeText(const QDateTime &t) {
    return t.time().toString(QStringLiteral("HH:mm:ss"));
}

int listTextRoom(const QComboBox *list) {
    QStyleOptionComboBox opt;
    opt.initFrom(list);
    opt.editable = list->isEditable();
    opt.frame = list->hasFrame();
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                      QStyle::SC_ComboBoxEditField, list);
    return field.width() - 2; // the style keeps a pixel free on each side of the text
}

void fitListText(QComboBox *list) {
    QFont font = list->font();
    const int room = listTextRoom(list);
    // The loop ends once the widest entry fits or the next step would go below the floor. An empty
    // list measures 0 wide.
    while (widestEntry(list, font) > room &&
           font.pointSizeF() - ListPointsStep >= SmallestListPoints)
        font.setPointSizeF(font.pointSizeF() - ListPointsStep);
    list->setFont(font);
}

} // namespace qmx::ui
