/*
 * Paints and sizes the program's own controls. The lamps and lines draw themselves with QPainter
 * and let mouse events pass through to what lies beneath. The label can resize to its caption and
 * reports left clicks released inside it. The button lays out its caption in an area it computes
 * from the style, and captionFits, captionLines, fitCaptionOnOneLine and paintEvent all use that
 * area.
 */
#include "widgets.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

namespace qmx::ui {

void Label::setCaption(const QString &text) {
    setText(text);
    if (m_autoSize)
        adjustSize();
}

void Label::mouseReleaseEvent(QMouseEvent *e) {
    QLabel::mouseReleaseEvent(e);
    // A press dragged off the label and released outside it is not a click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

Lamp::Lamp(Shape shape, QColor fill, int borderWidth, QWidget *parent)
    : QWidget(parent), m_shape(shape), m_fill(fill), m_borderWidth(borderWidth) {
    // Clicks pass through to the widget beneath the lamp.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Lamp::setFillColor(const QColor &c) {
    // The same colour again triggers neither a repaint nor accessibility events.
    if (c == m_fill)
        return;
    // The lit state is compared before and after, so accessibility clients hear only when it
    // flips, not on every change of colour.
    const bool wasLit = isLit();
    m_fill = c;
    update();
    if (wasLit != isLit() && QAccessible::isActive()) {
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent state(this, checked);
        QAccessible::updateAccessibility(&state);
        QAccessibleEvent description(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

void Lamp::setDescriptions(const QString &lit, const QString &unlit) {
    m_litDescription = lit;
    m_unlitDescription = unlit;
}

void Lamp::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Only circles are antialiased; rectangles keep sharp pixel edges.
    p.setRenderHint(QPainter::Antialiasing, m_shape == Shape::Circle);
    QPen pen(Qt::black, m_borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(m_fill);
    // Keep the whole border inside the control, as the designer's shapes do.
    const qreal inset = m_borderWidth / 2.0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (m_shape == Shape::Circle) {
        // The circle's diameter is the smaller side, centred in the inset rectangle.
        const qreal d = std::min(r.width(), r.height());
        p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    } else {
        p.drawRect(r);
    }
}

LineShape::LineShape(QPoint from, QPoint to, int penWidth, QColor colour, bool dashed,
                     QWidget *parent)
    : QWidget(parent), m_from(from), m_to(to), m_width(penWidth), m_colour(colour),
      m_dashed(dashed) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pad leaves room for half the pen and its round caps: a pen 3 wide gives (3 + 1) / 2 + 1
    // = 3 px on each side.
    const int pad = (penWidth + 1) / 2 + 1;
    setGeometry(QRect(from, to).normalized().adjusted(-pad, -pad, pad, pad));
}

void LineShape::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // A dash style shows only on lines one pixel wide; wider ones are drawn solid.
    QPen pen(m_colour, m_width, m_dashed && m_width <= 1 ? Qt::DashLine : Qt::SolidLine);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // The end points are in the parent's coordinates; subtracting the widget's position brings
    // them into its own.
    p.drawLine(m_from - pos(), m_to - pos());
}

QRect Button::captionArea() const {
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // Half the style's button margin is kept on each side of the caption.
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, this) / 2;
    const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    // Two lines need the whole height inside the frame, not only the contents' height.
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
    return QRect(contents.left() + margin, frame, contents.width() - 2 * margin,
                 height() - 2 * frame);
}

namespace {
// The caption as it wraps in the width: its lines and the widest of them.
struct Wrapped {
    int lines = 0;
    qreal widest = 0;
};
Wrapped wrapped(const QString &caption, const QFont &font, int width) {
    QTextLayout layout(caption, font);
    QTextOption option(Qt::AlignCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    Wrapped out;
    // Every line gets the full width; the loop counts the lines and keeps the widest natural
    // width.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out.widest = std::max(out.widest, line.naturalTextWidth());
        ++out.lines;
    }
    layout.endLayout();
    return out;
}
} // namespace

bool Button::captionFits() const {
    // Lines as the caption wraps in its area, each as tall as a line of the button's own font
    // (a fallback face for Chinese reserves more room than its glyphs need).
    const QRect area = captionArea();
    const Wrapped w = wrapped(text(), font(), area.width());
    // Two lines with a spacing of 17 and a font height of 15 need 17 + 15 = 32 px.
    const int height = (w.lines - 1) * fontMetrics().lineSpacing() + fontMetrics().height();
    return w.widest <= area.width() && height <= area.height();
}

int Button::captionLines() const {
    return wrapped(text(), font(), captionArea().width()).lines;
}

void Button::fitCaptionOnOneLine() {
    const int width = captionArea().width();
    QFont f = font();
    // Steps down a quarter point at a time until the caption wraps into one line or the next step
    // would pass the floor.
    while (wrapped(text(), f, width).lines > 1 && f.pointSizeF() - 0.25 >= SmallestOneLinePoints)
        f.setPointSizeF(f.pointSizeF() - 0.25);
    // The font is kept only if the caption reached one line; otherwise the button keeps its font.
    if (wrapped(text(), f, width).lines == 1)
        setFont(f);
}

void Button::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    // The style draws the button without its text, and the caption is then drawn into captionArea
    // with CaptionFlags.
    opt.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
    style()->drawItemText(&p, captionArea(), CaptionFlags, palette(), isEnabled(), caption,
                          QPalette::ButtonText);
}

CheckBox::CheckBox(QWidget *parent) : QCheckBox(parent) {
    // Tristate lets the code set the partial state, while a click moves only between checked and
    // unchecked.
    setTristate(true);
}

void CheckBox::nextCheckState() {
    // A click on a partially checked box makes it checked.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace qmx::ui
