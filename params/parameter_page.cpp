/*
 * Binds the parameter page's widgets to getters and setters for each parameter; the widgets are
 * found by objectName under the root window on every access. Each scroll bar gets its range and
 * steps from info(p). On each committed value change, a bar writes the number into its display, so
 * code that moves a bar has its display updated through that signal. The preset buttons first fill
 * the displays, then move the bars in a fixed order. When a control is missing, its getter returns
 * a neutral value and its setter does nothing. The Abnormal2 display is a line edit whose text
 * colour warns of a typed value outside range.
 */
#include "parameter_page.h"

#include "number_text.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>

namespace qmx {

namespace {

// A string_view need not end in a terminator, so the length is passed explicitly.
QString nameOf(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Relies on the ScrollParam values running from 0 to ScrollParamCount - 1.
ScrollParam paramAt(std::size_t i) {
    return static_cast<ScrollParam>(i);
}

// Orders in which the preset sets move the scroll bars, named by the bars they move.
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

} // namespace

// Searches all descendants of the root on each call and returns null when no child has both that
// name and that type.
template <class T> T *ParameterPage::control(const char *name) const {
    return m_root->findChild<T *>(QString::fromUtf8(name));
}

ParameterPage::ParameterPage(QWidget *root, QObject *parent) : QObject(parent), m_root(root) {
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        const ScrollParam p = paramAt(i);
        QScrollBar *bar = scrollBar(p);
        // A bar missing from the form is skipped; it gets no range and no connection.
        if (!bar)
            continue;
        bar->setRange(info(p).min, info(p).max);
        bar->setSingleStep(1);
        bar->setPageStep(info(p).largeChange);
        // While the thumb is dragged the display keeps its value; it follows on release.
        bar->setTracking(false);
        // Each connection captures its own p, so a value change updates only that parameter's
        // display.
        connect(bar, &QScrollBar::valueChanged, this, [this, p](int v) { showPosition(p, v); });
    }
    if (auto *b = control<QAbstractButton>("Restore_Command"))
        connect(b, &QAbstractButton::clicked, this, &ParameterPage::Set_Default_Para);
    if (auto *b = control<QAbstractButton>("Min_Command"))
        connect(b, &QAbstractButton::clicked, this, &ParameterPage::applyMinimumSet);
    if (auto *b = control<QAbstractButton>("Max_Command"))
        connect(b, &QAbstractButton::clicked, this, &ParameterPage::applyMaximumSet);
    // Label81 works as a clickable caption for Check1; its clicks are handled in eventFilter.
    if (auto *l = control<QWidget>("Label81"))
        l->installEventFilter(this);
    if (auto *c = control<QComboBox>("AC_Combo"))
        c->setEditable(false);
    // Only the Abnormal2 display is watched. Its starting text colour is kept so it can be
    // restored once the value becomes acceptable again.
    if (auto *typed =
            m_root->findChild<QLineEdit *>(nameOf(info(ScrollParam::Abnormal2).display))) {
        m_typedColour = typed->palette().color(QPalette::Active, QPalette::Text);
        connect(typed, &QLineEdit::textChanged, this, [this, typed] { markTypedValue(typed); });
    }
}

void ParameterPage::markTypedValue(QLineEdit *box) {
    // Shown in red as soon as the write would refuse it; the write still says why.
    const ScrollParamInfo &p = info(ScrollParam::Abnormal2);
    const QColor colour = isWholeNumberIn(box->text(), p.min, p.max) ? m_typedColour : Qt::red;
    QPalette pal = box->palette();
    pal.setColor(QPalette::Active, QPalette::Text, colour);
    // The colour is set for both the Active and Inactive groups, so it stays when the box loses
    // focus.
    pal.setColor(QPalette::Inactive, QPalette::Text, colour);
    box->setPalette(pal);
}

// A left-button release inside the label counts as a click only while the label is enabled. The
// event is always passed on, never consumed. Only Label81 installs this filter, so the widget cast
// holds.
bool ParameterPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *w = static_cast<QWidget *>(watched);
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()) &&
            w->isEnabled())
            Label81_Click();
    }
    return QObject::eventFilter(watched, event);
}

void ParameterPage::Label81_Click() {
    // Toggles between checked and unchecked; a grey box becomes checked.
    setCheck1(check1() == CheckChecked ? CheckUnchecked : CheckChecked);
}

QScrollBar *ParameterPage::scrollBar(ScrollParam p) const {
    return m_root->findChild<QScrollBar *>(nameOf(info(p).scroll));
}

int ParameterPage::position(ScrollParam p) const {
    QScrollBar *bar = scrollBar(p);
    // Without the bar, the parameter's minimum is reported.
    return bar ? bar->value() : info(p).min;
}

// QScrollBar emits valueChanged only when the value differs, so setting the current position
// leaves the display untouched.
bool ParameterPage::setPosition(ScrollParam p, int value) {
    QScrollBar *bar = scrollBar(p);
    if (!bar || !inRange(p, value))
        return false;
    bar->setValue(value);
    return true;
}

void ParameterPage::showPosition(ScrollParam p, int value) {
    setDisplay(p, QString::number(value));
}

QString ParameterPage::display(ScrollParam p) const {
    QWidget *w = m_root->findChild<QWidget *>(nameOf(info(p).display));
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

void ParameterPage::setDisplay(ScrollParam p, const QString &text) {
    QWidget *w = m_root->findChild<QWidget *>(nameOf(info(p).display));
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
}

int ParameterPage::acIndex() const {
    auto *c = control<QComboBox>("AC_Combo");
    // Also returns -1 when nothing is selected; the configuration save then refuses that value.
    return c ? c->currentIndex() : -1;
}

bool ParameterPage::setAcIndex(int index) {
    auto *c = control<QComboBox>("AC_Combo");
    // Refuses an index beyond either the known AC systems or the items the combo holds.
    if (!c || index < 0 || index >= AcIndexCount || index >= c->count())
        return false;
    c->setCurrentIndex(index);
    return true;
}

int ParameterPage::check1() const {
    auto *c = control<QCheckBox>("Check1");
    if (!c)
        return CheckUnchecked;
    switch (c->checkState()) {
    case Qt::Checked:
        return CheckChecked;
    case Qt::PartiallyChecked:
        return CheckGrey;
    default:
        return CheckUnchecked;
    }
}

void ParameterPage::setCheck1(int state) {
    auto *c = control<QCheckBox>("Check1");
    if (!c)
        return;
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
    default:
        break; // not a state of the box
    }
}

Priority ParameterPage::priority() const {
    auto checked = [this](const char *n) {
        auto *r = control<QRadioButton>(n);
        return r && r->isChecked();
    };
    // Option2 is tested before Option3. With neither of them checked, the result is Source1, even
    // when Option1 is unchecked too.
    if (checked("Option2"))
        return Priority::Source2;
    if (checked("Option3"))
        return Priority::NoMain;
    return Priority::Source1;
}

void ParameterPage::setPriority(Priority p) {
    const char *name = p == Priority::Source1   ? "Option1"
                       : p == Priority::Source2 ? "Option2"
                                                : "Option3";
    if (auto *r = control<QRadioButton>(name))
        r->setChecked(true);
}

GenContact ParameterPage::genContact() const {
    auto *open = control<QRadioButton>("Option4");
    // Anything other than a checked Option4, including a missing Option4, reads as NormallyClosed.
    return open && open->isChecked() ? GenContact::NormallyOpen : GenContact::NormallyClosed;
}

void ParameterPage::setGenContact(GenContact g) {
    auto *open = control<QRadioButton>("Option4");
    auto *closed = control<QRadioButton>("Option5");
    // Both buttons must exist, or neither is changed.
    if (!open || !closed)
        return;
    if (g == GenContact::NormallyOpen)
        open->setChecked(true);
    else
        closed->setChecked(true);
}

// Restores the factory values: first the test page's delay boxes, then the displays, bar
// positions, check box, AC system and priority. Displays are written before positions because a
// bar already at its factory value emits no change and would otherwise keep a typed display text.
// The generator contact is not reset here.
void ParameterPage::Set_Default_Para() {
    for (const auto &[name, text] : testPageDelayDefaults)
        if (auto *e = m_root->findChild<QLineEdit *>(nameOf(name)))
            e->setText(nameOf(text));
    for (ScrollParam p : displayOrder)
        setDisplay(p, QString::number(info(p).factory));
    for (ScrollParam p : defaultOrder)
        setPosition(p, info(p).factory);
    setCheck1(CheckUnchecked);
    setAcIndex(FactoryAcIndex);
    setPriority(Priority::Source1);
}

// value selects which column of ScrollParamInfo to apply, for example
// &ScrollParamInfo::minimumSet. The AC system, the check box and the radio options are left as
// they are.
void ParameterPage::applySet(int ScrollParamInfo::*value) {
    for (ScrollParam p : displayOrder)
        setDisplay(p, QString::number(info(p).*value));
    for (ScrollParam p : presetOrder)
        setPosition(p, info(p).*value);
}

void ParameterPage::applyMinimumSet() {
    applySet(&ScrollParamInfo::minimumSet);
}
void ParameterPage::applyMaximumSet() {
    applySet(&ScrollParamInfo::maximumSet);
}

} // namespace qmx
