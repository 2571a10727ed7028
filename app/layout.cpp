/*
 * Turns the window tables of Control and Line rows into Qt widgets, and reads or replaces the text
 * those widgets show. build() walks a table in order. For each row it asks make() for a widget of
 * the row's kind, placed under the parent that parentOf() finds in the Controls map. It then
 * applies the name, font, pixel geometry and the Hidden and Disabled flags, and records the widget
 * by name. Because parents are looked up in that map, a row may only name a parent made by an
 * earlier row, or by an earlier build() call that shares the same map.
 */
#include "layout.h"

#include "widgets.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

namespace qmx::ui {

// The family lists are built once, on the first call, and shared by every later call. A FontId
// outside the five cases returns the default-constructed QFont unchanged.
QFont font(FontId id) {
    // The designer's faces first. Where they are missing, a condensed Latin face keeps English
    // texts as narrow as the designer's half-width letters, and Chinese glyphs come from the
    // next face that has them, so that no text ever shows as empty boxes.
    static const QStringList song{QStringLiteral("宋体"),
                                  QStringLiteral("SimSun"),
                                  QStringLiteral("NSimSun"),
                                  QStringLiteral("DejaVu Sans Condensed"),
                                  QStringLiteral("Liberation Sans Narrow"),
                                  QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("Noto Serif CJK SC"),
                                  QStringLiteral("WenQuanYi Zen Hei")};
    // Where Arial Black is missing, the plainer Latin faces stand in and setBold(true) below keeps
    // the weight heavy; the CJK face at the end covers Chinese text.
    static const QStringList arialBlack{
        QStringLiteral("Arial Black"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
        QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")};
    // Starts from the application's default font, so any property the switch does not set, such as
    // style or stretch, comes from there.
    QFont f;
    switch (id) {
    case FontId::Default:
        f.setFamilies(song);
        f.setPointSizeF(9);
        break;
    case FontId::Song105:
        f.setFamilies(song);
        f.setPointSizeF(10.5);
        break;
    case FontId::Song12:
        f.setFamilies(song);
        f.setPointSizeF(12);
        break;
    case FontId::Song1425:
        f.setFamilies(song);
        f.setPointSizeF(14.25);
        break;
    case FontId::ArialBlack12Bold:
        f.setFamilies(arialBlack);
        f.setPointSizeF(12);
        f.setBold(true);
        break;
    }
    return f;
}

namespace {

Qt::Alignment alignment(unsigned flags) {
    // Centre is tested first, so a row flagged both Centre and Right is centred; with neither flag
    // the text sits left. Every case centres vertically.
    if (flags & Centre)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    if (flags & Right)
        return Qt::AlignRight | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// The designer's system colours: &H80000005& the window background, &H80000008& window text.
QColor resolve(std::uint32_t colour, const QPalette &pal) {
    // The two system values are compared whole before any decoding, because colourOfBgr's masks
    // would drop their 0x80 top byte and read SysWindow as the colour (5, 0, 0).
    if (colour == SysWindow)
        return pal.color(QPalette::Base);
    if (colour == SysWindowText)
        return pal.color(QPalette::Text);
    // Any other value is decoded as 0x00BBGGRR: Lilac, 0x00FF8080, gives red 0x80, green 0x80,
    // blue 0xFF.
    return colourOfBgr(colour);
}

void setRole(QWidget *w, QPalette::ColorRole role, std::uint32_t colour) {
    // NoColour leaves the palette untouched, so the platform's colour for that role stays.
    if (colour == NoColour)
        return;
    // Starts from the widget's current palette, so a role set by an earlier call, such as Text
    // before Base on a text box, is kept.
    QPalette pal = w->palette();
    // The designer's colour while the control can be used; a disabled control keeps the style's
    // own disabled look, so that it does not look usable.
    const QColor c = resolve(colour, pal);
    pal.setColor(QPalette::Active, role, c);
    pal.setColor(QPalette::Inactive, role, c);
    w->setPalette(pal);
}

// Creates only the bare widget for one row's kind under the given parent; build() then applies the
// name, font, geometry and the Hidden and Disabled flags for every kind alike.
QWidget *make(const Control &c, QWidget *parent) {
    const QString text = c.text ? QString::fromUtf8(c.text) : QString();
    switch (c.kind) {
    case Kind::Page:
        return new QWidget(parent);
    case Kind::Group: {
        auto *g = new QGroupBox(text, parent);
        // The caption sits on the top line of the frame, as on the designer's frames, so that
        // the rows placed near the top of a frame stay clear of it.
        QString sheet = QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); margin-top: 7px; }"
            "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
            " left: 6px; padding: 0px 1px; background-color: palette(window);");
        // Only a given fore colour is added, as a colour name: Blue, 0x00FF0000, becomes " color:
        // #0000ff;". The closing brace is appended after it, so the title rule stays one block
        // either way.
        if (c.fore != NoColour)
            sheet += QStringLiteral(" color: %1;").arg(colourOfBgr(c.fore).name());
        g->setStyleSheet(sheet + u'}');
        return g;
    }
    case Kind::Picture: {
        auto *p = new QFrame(parent);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A child widget paints no background of its own without this, so the back colour set
        // below would not show.
        p->setAutoFillBackground(true);
        setRole(p, QPalette::Window, c.back);
        return p;
    }
    case Kind::Label: {
        auto *l = new Label(text, parent);
        l->setAlignment(alignment(c.flags));
        // AutoSize is only recorded here; build() resizes the label once its font and geometry are
        // set.
        l->setAutoSize(c.flags & AutoSize);
        l->setWordWrap(c.flags & Wrap);
        if (c.flags & Border) {
            l->setFrameStyle(QFrame::Box | QFrame::Plain);
            l->setLineWidth(1);
        }
        setRole(l, QPalette::WindowText, c.fore);
        // Labels without Opaque draw no background, so a back colour in a label row takes effect
        // only together with Opaque.
        if (c.flags & Opaque) {
            l->setAutoFillBackground(true);
            setRole(l, QPalette::Window, c.back);
        }
        return l;
    }
    case Kind::Edit: {
        auto *e = new QLineEdit(text, parent);
        e->setAlignment(c.flags & Centre ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        e->setReadOnly(c.flags & Locked);
        if (c.flags & Password)
            e->setEchoMode(QLineEdit::Password);
        // A password box gets a hard QLineEdit length limit; any other box with a positive
        // maxLength gets a TypingLimit validator built from the same count instead. A maxLength of
        // 0 sets neither.
        if (c.maxLength > 0 && (c.flags & Password))
            e->setMaxLength(c.maxLength);
        else if (c.maxLength > 0)
            e->setValidator(new TypingLimit(c.maxLength, e));
        e->setTextMargins(0, 0, 0, 0);
        setRole(e, QPalette::Text, c.fore);
        setRole(e, QPalette::Base, c.back);
        return e;
    }
    case Kind::Button:
        return new Button(text, parent);
    case Kind::Radio: {
        auto *r = new QRadioButton(parent);
        r->setChecked(c.flags & Checked);
        return r;
    }
    case Kind::Check:
        return new CheckBox(parent);
    case Kind::Combo: {
        auto *cb = new QComboBox(parent);
        cb->setEditable(false);
        return cb;
    }
    case Kind::HScroll:
        return new QScrollBar(Qt::Horizontal, parent);
    case Kind::Progress: {
        auto *pb = new QProgressBar(parent);
        // Starts empty, on a 0 to 100 scale, with no percentage text on the bar.
        pb->setRange(0, 100);
        pb->setValue(0);
        pb->setTextVisible(false);
        return pb;
    }
    case Kind::RectShape:
        // A row with no back colour gets a white rectangle or a 0x00808080 grey circle; the number
        // after the colour is passed to Lamp as it stands.
        return new Lamp(Lamp::Shape::Rectangle,
                        colourOfBgr(c.back == NoColour ? 0x00FFFFFF : c.back), 1, parent);
    case Kind::CircleShape:
        return new Lamp(Lamp::Shape::Circle, colourOfBgr(c.back == NoColour ? 0x00808080 : c.back),
                        2, parent);
    }
    return nullptr;
}

// A nullptr name means the root handed to build(). Otherwise the widget must already be in made,
// so a table must list each parent before its children.
QWidget *parentOf(const char *name, QWidget *root, const Controls &made) {
    if (!name)
        return root;
    QWidget *p = made.value(QString::fromUtf8(name));
    // A missing parent stops here in a debug build. In a release build the row falls back to the
    // root, so its twips position is then taken relative to the root.
    Q_ASSERT_X(p, "layout", name);
    return p ? p : root;
}

} // namespace

// Rows are made strictly in order. Each widget is created after the siblings before it under the
// same parent, which is why later rows lie above earlier ones.
void build(QWidget *root, std::span<const Control> rows, Controls &made) {
    for (const Control &c : rows) {
        QWidget *w = make(c, parentOf(c.parent, root, made));
        w->setObjectName(QString::fromUtf8(c.name));
        w->setFont(font(c.font));
        // Twips become pixels with rounding: x 120 and w 13560 give 8 and 904 pixels.
        w->setGeometry(pxRect(c.x, c.y, c.w, c.h));
        // Runs after setFont and setGeometry. An AutoSize label keeps the table's x and y but
        // takes its width and height from its text in its own font.
        if (auto *l = qobject_cast<Label *>(w); l && l->autoSize())
            l->adjustSize();
        if (c.flags & Hidden)
            w->setVisible(false);
        if (c.flags & Disabled)
            w->setEnabled(false);
        // Keyed by objectName. A repeated name replaces the earlier entry in the map, while both
        // widgets remain on screen.
        made.insert(w->objectName(), w);
    }
}

// Line rows carry no font or flags. The endpoints are converted to pixels, but the pen width is
// passed unconverted.
void build(QWidget *root, std::span<const Line> rows, Controls &made) {
    for (const Line &l : rows) {
        auto *w = new LineShape(QPoint(px(l.x1), px(l.y1)), QPoint(px(l.x2), px(l.y2)), l.width,
                                colourOfBgr(l.colour), l.dashed, parentOf(l.parent, root, made));
        w->setObjectName(QString::fromUtf8(l.name));
        // Unnamed grid lines are kept out of made, so their empty names do not overwrite one
        // another there, and none of them can serve as a parent.
        if (!w->objectName().isEmpty())
            made.insert(w->objectName(), w);
    }
}

// The specific types are tried before the final QWidget case, which returns the window title for
// any other widget, such as a page container or a list. A QObject that is none of these yields an
// empty string.
QString caption(const QObject *o) {
    if (auto *a = qobject_cast<const QAction *>(o))
        return a->text();
    if (auto *g = qobject_cast<const QGroupBox *>(o))
        return g->title();
    if (auto *b = qobject_cast<const QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(o))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(o))
        return e->text();
    if (auto *w = qobject_cast<const QWidget *>(o))
        return w->windowTitle();
    return {};
}

// Mirrors caption() with one extra case: Label is tried before QLabel, so its own setCaption runs
// instead of a plain setText. An object that is neither an action nor a widget is left unchanged.
void setCaption(QObject *o, const QString &text) {
    if (auto *a = qobject_cast<QAction *>(o))
        a->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(o))
        g->setTitle(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(o))
        b->setText(text);
    else if (auto *l = qobject_cast<Label *>(o))
        l->setCaption(text);
    else if (auto *ql = qobject_cast<QLabel *>(o))
        ql->setText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(o))
        e->setText(text);
    else if (auto *w = qobject_cast<QWidget *>(o))
        w->setWindowTitle(text);
}

} // namespace qmx::ui
