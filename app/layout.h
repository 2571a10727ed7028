#pragma once
// Static layout as data: each window describes its controls in tables of rows (name, kind,
// parent, rectangle in twips, design text, font, colours, flags) and one builder makes the
// widgets. Geometry is kept in twips so the tables read like the design documents.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

#include <cstdint>
#include <span>

class QWidget;
class QObject;

namespace qmx::ui {

constexpr int TwipsPerPixel = 15;
constexpr int px(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}
inline QRect pxRect(int x, int y, int w, int h) {
    return {px(x), px(y), px(w), px(h)};
}

// A colour as the designer's &H00BBGGRR& value; NoColour leaves the platform's default.
constexpr std::uint32_t NoColour = 0xFFFFFFFFu;
constexpr std::uint32_t SysWindow = 0x80000005u;
constexpr std::uint32_t SysWindowText = 0x80000008u;
// The design's colours are 0x00BBGGRR numbers.
inline QColor colourOfBgr(std::uint32_t bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

enum class Kind {
    Page,    // borderless container
    Group,   // captioned frame
    Picture, // picture box with a background colour
    Label,
    Edit, // single-line text box
    Button,
    Radio,
    Check,
    Combo,
    HScroll,
    Progress,
    RectShape,
    CircleShape,
};

enum class FontId { Default, Song105, Song12, Song1425, ArialBlack12Bold };

enum Flag : unsigned {
    None = 0,
    Border = 1u << 0,
    Centre = 1u << 1,
    Right = 1u << 2,
    Opaque = 1u << 3, // labels are transparent unless marked
    Hidden = 1u << 4,
    Disabled = 1u << 5,
    AutoSize = 1u << 6, // label sized to its text whenever the text changes
    Locked = 1u << 7,   // read-only text box
    Password = 1u << 8,
    Wrap = 1u << 9,
    Checked = 1u << 10, // option button selected at design time
};
constexpr unsigned operator|(Flag a, Flag b) {
    return unsigned(a) | unsigned(b);
}
constexpr unsigned operator|(unsigned a, Flag b) {
    return a | unsigned(b);
}

struct Control {
    const char *name;
    Kind kind;
    const char *parent; // nullptr: the root handed to the builder
    int x, y, w, h;     // twips
    const char *text = nullptr;
    FontId font = FontId::Default;
    std::uint32_t fore = NoColour;
    std::uint32_t back = NoColour;
    unsigned flags = None;
    int maxLength = 0; // text boxes only
};

// A straight line between two points of its parent, in twips, drawn with the given pen width.
struct Line {
    const char *name; // empty for the unnamed lines of a grid
    const char *parent;
    int x1, y1, x2, y2;
    int width;
    std::uint32_t colour;
    bool dashed = false;
};

using Controls = QHash<QString, QWidget *>;

// Creates the rows in order (later rows lie above earlier ones) and returns them by name.
void build(QWidget *root, std::span<const Control> rows, Controls &made);
void build(QWidget *root, std::span<const Line> rows, Controls &made);

QFont font(FontId id);
// The text a control shows (caption, title, text), for any kind the builder makes or a QAction.
QString caption(const QObject *o);
void setCaption(QObject *o, const QString &text);

} // namespace qmx::ui
