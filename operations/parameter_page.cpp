/*
 * Binds the parameter page's scroll bars, displays, combo box, check box and radio buttons to the
 * rows of the item table, and turns the page into the values a write sends. Each bar takes its
 * range and page step from its row, and its valueChanged rewrites its display. take reads the
 * display text, not the bar position, through the write's own checkValue. applyValues and the
 * preset sets move bars and displays together. Clicks on the miss-phase caption are watched so
 * that they toggle the check box.
 */
#include "parameter_page.h"

#include "value_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace qmx {

namespace {

// This relies on ScrollParam's enumerators running from 0 to ScrollParamCount - 1 in declaration
// order.
ScrollParam paramAt(std::size_t i) {
    return static_cast<ScrollParam>(i);
}

// Delays shown read-only on the test page (Normal1_Delay, Normal2_Delay, Start_Delay): not items
// of the write, but "restore" puts back their defaults too.
constexpr std::array<const char *, 3> testPageDelayDefaults{"10", "10", "30"};

// Orders in which the preset sets move the scroll bars, named by the bars they move. A row the
// design does not name comes after them, in page order (allRows).
constexpr std::array defaultOrder{ScrollParam::SwitchDelay, ScrollParam::Abnormal2,
                                  ScrollParam::Abnormal1,   ScrollParam::StopDelay,
                                  ScrollParam::OverVolt,    ScrollParam::BelowVolt,
                                  ScrollParam::OverClose}; // HScroll1, 2, 4, 7, 8, 9, 3
constexpr std::array presetOrder{ScrollParam::Abnormal2, ScrollParam::Abnormal1,
                                 ScrollParam::StopDelay, ScrollParam::OverVolt,
                                 ScrollParam::BelowVolt, ScrollParam::SwitchDelay,
                                 ScrollParam::OverClose}; // HScroll2, 4, 7, 8, 9, 1, 3
// Displays are filled in this order by all three sets.
constexpr std::array displayOrder{
    ScrollParam::Abnormal1, ScrollParam::Abnormal2,   ScrollParam::StopDelay, ScrollParam::OverVolt,
    ScrollParam::BelowVolt, ScrollParam::SwitchDelay, ScrollParam::OverClose};

// The named rows come first, then every row they leave out, in page order. Each of the three
// orders names all seven rows, so today nothing is appended, and a row added to ScrollParam would
// come last.
template <std::size_t N> std::vector<ScrollParam> allRows(const std::array<ScrollParam, N> &named) {
    std::vector<ScrollParam> out(named.begin(), named.end());
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        if (std::find(named.begin(), named.end(), paramAt(i)) == named.end())
            out.push_back(paramAt(i));
    return out;
}

} // namespace

// Example: " 042 " gives 42, while "-5", "1.5", "" and "123456" give nullopt; at most five digits
// keeps the value within 99999.
std::optional<int> fileFieldNumber(const QString &shown) {
    const QString t = shown.trimmed();
    if (t.isEmpty() || t.size() > 5 ||
        !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return t.toInt();
}

// Looks up the item by the row's number in the global table; row() falls back to this only when
// the page's own table lacks the row.
const ItemInfo &info(ScrollParam p) {
    return *itemOfScrollRow(static_cast<int>(p));
}

std::optional<ScrollParam> scrollParamOf(std::uint8_t item) {
    const ItemInfo *row = findItem(item);
    // Only items shown by a scroll bar have a row; an unknown item, or one shown by another
    // control, gives nullopt.
    if (!row || row->control != Control::ScrollBar)
        return std::nullopt;
    return static_cast<ScrollParam>(row->pageRow);
}

// Exactly one of value and refusal is set; the refusal keeps the text unchanged and the item's
// range, so the message can quote both.
TakenValue takeShown(std::uint8_t item, const QString &shown) {
    const ItemInfo &row = itemInfo(item);
    const CheckedValue c = checkValue(shown, row.min, row.max);
    if (c.ok())
        return {c.value, std::nullopt};
    return {std::nullopt, ValueRefusal{item, shown, row.min, row.max}};
}

ParameterPage::ParameterPage(const ParameterControls &controls, QObject *parent)
    : QObject(parent), m_c(controls) {
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        const ScrollParam p = paramAt(i);
        QScrollBar *bar = scrollBar(p);
        bar->setRange(row(p).min, row(p).max);
        bar->setSingleStep(1);
        bar->setPageStep(row(p).largeChange);
        // While the thumb is dragged the display keeps its value; it follows on release.
        bar->setTracking(false);
        // QScrollBar emits valueChanged only when the value actually changes, so setting a bar to
        // its current position leaves its display untouched.
        connect(bar, &QScrollBar::valueChanged, this, [this, p](int v) { showPosition(p, v); });
    }
    connect(m_c.restore, &QAbstractButton::clicked, this, &ParameterPage::applyFactoryDefaults);
    connect(m_c.minimum, &QAbstractButton::clicked, this, &ParameterPage::applyMinimumSet);
    connect(m_c.maximum, &QAbstractButton::clicked, this, &ParameterPage::applyMaximumSet);
    m_c.missPhaseCaption->installEventFilter(this);
    // Not editable, so the index is always one of the listed entries.
    m_c.acSystem->setEditable(false);
    // The typed-value colouring is set up only when the Abnormal2 display is a line edit;
    // otherwise m_typedColour keeps its default.
    if (auto *typed =
            qobject_cast<QLineEdit *>(m_c.displays[std::size_t(ScrollParam::Abnormal2)])) {
        m_typedColour = typed->palette().color(QPalette::Active, QPalette::Text);
        connect(typed, &QLineEdit::textChanged, this, [this, typed] { markTypedValue(typed); });
    }
}

void ParameterPage::markTypedValue(QLineEdit *box) {
    // Shown in red as soon as the write would refuse it, by the write's own check; the write
    // still says why.
    const ItemInfo &p = row(ScrollParam::Abnormal2);
    const QColor colour = checkValue(box->text(), p.min, p.max).ok() ? m_typedColour : Qt::red;
    QPalette pal = box->palette();
    // Both the active and the inactive groups are set, so the red stays when the window loses
    // focus.
    pal.setColor(QPalette::Active, QPalette::Text, colour);
    pal.setColor(QPalette::Inactive, QPalette::Text, colour);
    box->setPalette(pal);
}

bool ParameterPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *w = static_cast<QWidget *>(watched);
        auto *me = static_cast<QMouseEvent *>(event);
        // The toggle happens on a left-button release inside the caption while it is enabled, so a
        // press dragged off the caption does nothing; the event is still passed on. Only the
        // caption is filtered, so watched is that widget.
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()) &&
            w->isEnabled())
            toggleMissPhase();
    }
    return QObject::eventFilter(watched, event);
}

void ParameterPage::toggleMissPhase() {
    // Anything but checked becomes checked: grey (2) goes to checked (1), and checked goes to
    // unchecked (0).
    setCheck1(check1() == CheckChecked ? CheckUnchecked : CheckChecked);
}

const ItemInfo &ParameterPage::row(ScrollParam p) const {
    // The page's own table is searched for the scroll-bar row with this page row; it is asserted
    // to exist, and release builds fall back to the global table.
    const auto it = std::find_if(m_c.items.begin(), m_c.items.end(), [p](const ItemInfo &r) {
        return r.control == Control::ScrollBar && r.pageRow == static_cast<int>(p);
    });
    Q_ASSERT(it != m_c.items.end());
    return it == m_c.items.end() ? info(p) : *it;
}

QScrollBar *ParameterPage::scrollBar(ScrollParam p) const {
    return m_c.scrollBars[static_cast<std::size_t>(p)];
}

int ParameterPage::position(ScrollParam p) const {
    return scrollBar(p)->value();
}

bool ParameterPage::setPosition(ScrollParam p, int value) {
    // The same range the constructor gave the bar, so a value the bar would clamp is refused
    // instead, and the display is not touched.
    if (value < row(p).min || value > row(p).max)
        return false;
    scrollBar(p)->setValue(value);
    return true;
}

void ParameterPage::showPosition(ScrollParam p, int value) {
    setDisplay(p, QString::number(value));
}

QString ParameterPage::display(ScrollParam p) const {
    QWidget *w = m_c.displays[static_cast<std::size_t>(p)];
    // A display is a label or a line edit; any other widget reads as an empty string and ignores
    // setDisplay.
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

void ParameterPage::setDisplay(ScrollParam p, const QString &text) {
    QWidget *w = m_c.displays[static_cast<std::size_t>(p)];
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
}

int ParameterPage::acIndex() const {
    return m_c.acSystem->currentIndex();
}

bool ParameterPage::setAcIndex(int index) {
    // The index must fit both the item's maximum and the entries the combo actually has.
    if (index < 0 || index > itemInfo(AcSystemItem).max || index >= m_c.acSystem->count())
        return false;
    m_c.acSystem->setCurrentIndex(index);
    return true;
}

int ParameterPage::check1() const {
    switch (m_c.missPhase->checkState()) {
    case Qt::Checked:
        return CheckChecked;
    case Qt::PartiallyChecked:
        return CheckGrey;
    default:
        // Unchecked, and any state outside the three, reads as 0.
        return CheckUnchecked;
    }
}

void ParameterPage::setCheck1(int state) {
    QCheckBox *c = m_c.missPhase;
    switch (state) {
    case CheckUnchecked:
        c->setCheckState(Qt::Unchecked);
        break;
    case CheckChecked:
        c->setCheckState(Qt::Checked);
        break;
    case CheckGrey:
        c->setCheckState(Qt::PartiallyChecked);
        break;
    // An unknown state leaves the box unchanged.
    default:
        break; // not a state of the box
    }
}

Priority ParameterPage::priority() const {
    // Option 0 is the fallback, so a page with no option checked also reads as Source1.
    if (m_c.priority[1]->isChecked())
        return Priority::Source2;
    if (m_c.priority[2]->isChecked())
        return Priority::NoMain;
    return Priority::Source1;
}

void ParameterPage::setPriority(Priority p) {
    const std::size_t option = p == Priority::Source1 ? 0 : p == Priority::Source2 ? 1 : 2;
    m_c.priority[option]->setChecked(true);
}

GenContact ParameterPage::genContact() const {
    // Only genOpen is consulted: anything but open reads as normally closed.
    return m_c.genOpen->isChecked() ? GenContact::NormallyOpen : GenContact::NormallyClosed;
}

void ParameterPage::setGenContact(GenContact g) {
    (g == GenContact::NormallyOpen ? m_c.genOpen : m_c.genClosed)->setChecked(true);
}

TakenValue ParameterPage::take(std::uint8_t item) const {
    // Scroll items come from the display text, so a typed or stale text is checked rather than the
    // bar position; the rest come from widget state.
    if (const auto p = scrollParamOf(item))
        return takeShown(item, display(*p));
    switch (item) {
    case PriorityItem:
        return takeNumber(item, static_cast<int>(priority()));
    case GenContactItem:
        return takeNumber(item, static_cast<int>(genContact()));
    case AcSystemItem:
        return takeNumber(item, acIndex());
    // Every item that is neither a scroll item nor one of the three named cases takes the check
    // box's state.
    default: // MissPhaseItem: the box's state, the grey state included
        return takeNumber(item, check1());
    }
}

void ParameterPage::applyValues(const ControllerValues &v, bool asRead) {
    // A value outside a bar's range is refused by setPosition, so that bar keeps its old position.
    for (std::uint8_t item : fileItems())
        if (const auto p = scrollParamOf(item); p && v.at(item))
            setPosition(*p, *v.at(item));
    if (const auto ac = v.at(AcSystemItem))
        setAcIndex(*ac);
    // Again from the positions: this also replaces a text typed into ABNormalⅡ_Delay whose
    // position did not change.
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        setDisplay(paramAt(i), QString::number(position(paramAt(i))));
    if (const auto miss = v.at(MissPhaseItem))
        setCheck1(asRead ? (*miss > 0 ? CheckChecked : CheckUnchecked) : *miss);
    const ItemInfo &pr = itemInfo(PriorityItem);
    // A priority or contact code outside its item's range leaves the radio buttons as they are.
    if (const auto code = v.at(PriorityItem); code && *code >= pr.min && *code <= pr.max)
        setPriority(Priority(*code));
    const ItemInfo &gen = itemInfo(GenContactItem);
    if (const auto code = v.at(GenContactItem); code && *code >= gen.min && *code <= gen.max)
        setGenContact(GenContact(*code));
}

void ParameterPage::applyFactoryDefaults() {
    for (std::size_t i = 0; i < testPageDelayDefaults.size(); ++i)
        m_c.testPageDelays[i]->setText(QString::fromLatin1(testPageDelayDefaults[i]));
    // The displays are set before the bars, so a bar already at its factory value, which emits no
    // valueChanged, still shows the right text; the generator contact is not changed.
    for (ScrollParam p : allRows(displayOrder))
        setDisplay(p, QString::number(*row(p).factory));
    for (ScrollParam p : allRows(defaultOrder))
        setPosition(p, *row(p).factory);
    setCheck1(*itemInfo(MissPhaseItem).factory);
    setAcIndex(*itemInfo(AcSystemItem).factory);
    setPriority(Priority(*itemInfo(PriorityItem).factory));
}

// The minimum and maximum sets put every bar at the end of its range.
void ParameterPage::applySet(bool maximum) {
    const auto end = [this, maximum](ScrollParam p) { return maximum ? row(p).max : row(p).min; };
    // Displays first, for the same reason as with the factory defaults; the test-page delays, the
    // AC system, the check box and the radio buttons keep their values.
    for (ScrollParam p : allRows(displayOrder))
        setDisplay(p, QString::number(end(p)));
    for (ScrollParam p : allRows(presetOrder))
        setPosition(p, end(p));
}

void ParameterPage::applyMinimumSet() {
    applySet(false);
}
void ParameterPage::applyMaximumSet() {
    applySet(true);
}

} // namespace qmx
