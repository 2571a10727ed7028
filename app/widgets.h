#pragma once
// The few controls that Qt has no exact counterpart for: labels that report clicks, filled
// shapes used as lamps, the lines of the one-line diagram, and a check box whose grey state only
// the program can set.

#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QValidator>

namespace qmx::ui {

class Label : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setAutoSize(bool on) { m_autoSize = on; }
    bool autoSize() const { return m_autoSize; }
    // Sets the text and, for an auto-sized label, fits the label to it (top-left kept).
    void setCaption(const QString &text);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    bool m_autoSize = false;
};

class Lamp : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)
    Q_PROPERTY(bool circle READ isCircle CONSTANT)
public:
    enum class Shape { Rectangle, Circle };
    Lamp(Shape shape, QColor fill, int borderWidth, QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &c);
    bool isCircle() const { return m_shape == Shape::Circle; }
    int borderWidth() const { return m_borderWidth; }
    // Lit is any colour (green, red); white and the greys are the unlit looks.
    bool isLit() const { return m_fill.hsvSaturation() > 0; }
    // What assistive tools are told in either state.
    void setDescriptions(const QString &lit, const QString &unlit);
    QString litDescription() const { return m_litDescription; }
    QString unlitDescription() const { return m_unlitDescription; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_litDescription, m_unlitDescription;
    Shape m_shape;
    QColor m_fill;
    int m_borderWidth;
};

class LineShape : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int penWidth READ penWidth CONSTANT)
    Q_PROPERTY(bool dashed READ isDashed CONSTANT)
public:
    // End points in the parent's pixels.
    LineShape(QPoint from, QPoint to, int penWidth, QColor colour, bool dashed, QWidget *parent);

    QPoint from() const { return m_from; }
    QPoint to() const { return m_to; }
    int penWidth() const { return m_width; }
    bool isDashed() const { return m_dashed; }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPoint m_from, m_to;
    int m_width;
    QColor m_colour;
    bool m_dashed;
};

// A push button whose caption wraps onto a second line when it is wider than the button, as the
// designer's buttons do.
class Button : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // Where the caption is drawn, whether it fits there whole, and on how many lines.
    QRect captionArea() const;
    bool captionFits() const;
    int captionLines() const;
    // A caption that would wrap is set a little smaller, down to SmallestOneLinePoints, when
    // that keeps it on one line; otherwise it wraps in the button's own size.
    void fitCaptionOnOneLine();
    static constexpr qreal SmallestOneLinePoints = 7.5;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static constexpr int CaptionFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
};

// Limits what the operator types to a number of characters without cutting what the program
// puts in: a value read from the controller shows whole even when it is longer.
class TypingLimit : public QValidator {
    Q_OBJECT
public:
    TypingLimit(int characters, QObject *parent) : QValidator(parent), m_limit(characters) {}
    int limit() const { return m_limit; }
    State validate(QString &input, int &) const override {
        return input.size() <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

// Three states, but a click only ever toggles between checked and unchecked.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget *parent = nullptr);

protected:
    void nextCheckState() override;
};

} // namespace qmx::ui
