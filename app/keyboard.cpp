#include "keyboard.h"

#include "page_rows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace qmx::ui {

namespace {

// Below the parameter rows: the port and the AC options, then the buttons' column.
constexpr auto belowParamRows = std::to_array<const char *>(
    {"Com_Combo", "AC_Combo", "Check1", "Min_Command", "Max_Command", "Read_Command",
     "Write_Command", "Restore_Command", "Save_Protect_Command", "Load_Protect_Command"});

// Each correction box before its own write button, then the button that writes all six.
constexpr auto testPage = std::to_array<const char *>(
    {"volt1a_corr", "write_correct_1A", "volt1b_corr", "write_correct_1B", "volt1c_corr",
     "write_correct_1C", "volt2a_corr", "write_correct_2A", "volt2b_corr", "write_correct_2B",
     "volt2c_corr", "write_correct_2C", "write_correct"});

// The language, the password, then Continue and Exit.
constexpr auto startWindow =
    std::to_array<const char *>({"Option1", "Option2", "txtPassword", "Command1", "Command2"});

} // namespace

TabChain testPageTabOrder() {
    return testPage;
}
TabChain paramPageTabOrder() {
    // The rows top to bottom, a display the operator types into before its bar.
    static const std::vector<const char *> chain = [] {
        std::vector<const char *> out;
        for (const PageRow &row : pageRows()) {
            if (row.typed)
                out.push_back(row.display);
            out.push_back(row.bar);
        }
        out.insert(out.end(), belowParamRows.begin(), belowParamRows.end());
        return out;
    }();
    return chain;
}
const char *paramPageFocus() {
    return pageRows().front().bar;
}

TabChain startWindowTabOrder() {
    return startWindow;
}

namespace {

// A closed list ignores the wheel unless it has the focus: a notch over the port list must not
// switch the port.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Wheel && !static_cast<QWidget *>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A key handler on a control: true when it took the key press.
class KeyHandler : public QObject {
public:
    using Handle = std::function<bool(QObject *watched, const QKeyEvent &key)>;
    KeyHandler(QObject *parent, Handle handle) : QObject(parent), m_handle(std::move(handle)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress &&
            m_handle(watched, *static_cast<QKeyEvent *>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    Handle m_handle;
};

// Qt's horizontal scroll bars take Left as "more"; here Left moves towards the minimum and
// Right towards the maximum, as the thumb does on the screen. Page Up and Down, Home and End
// keep Qt's meaning (a page towards the minimum, a page towards the maximum, the ends).
bool arrowKeys(QObject *watched, const QKeyEvent &key) {
    if (key.key() != Qt::Key_Left && key.key() != Qt::Key_Right)
        return false;
    static_cast<QScrollBar *>(watched)->triggerAction(key.key() == Qt::Key_Left
                                                          ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
    return true;
}

// Enter and the keypad's Enter press the focused button as Space does. The buttons stay
// neither default nor cancel, so Enter with the focus anywhere else presses nothing.
bool enterPresses(QObject *watched, const QKeyEvent &key) {
    const auto modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
        return false;
    auto *button = static_cast<QPushButton *>(watched);
    if (button->isEnabled())
        button->click();
    return true;
}

// Ctrl+Tab and Ctrl+Shift+Tab as plain Tab and Shift+Tab, which leave the control.
bool ctrlTabLeaves(QObject *watched, const QKeyEvent &key) {
    const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    if (!tab || !(key.modifiers() & Qt::ControlModifier))
        return false;
    const bool back = key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
    QKeyEvent plain(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(watched, &plain);
    return true;
}

} // namespace

void markFocusFromTheStart(QWidget *window) {
    window->setAttribute(Qt::WA_KeyboardFocusChange);
}

void closeOnEscape(QWidget *window) {
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void letTabLeave(QAbstractItemView *view) {
    view->setTabKeyNavigation(false);
    view->installEventFilter(new KeyHandler(view, ctrlTabLeaves));
}

FocusMark::FocusMark(QWidget *marked) : QWidget(marked) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    marked->installEventFilter(this);
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::FocusIn:
        setGeometry(parentWidget()->rect());
        show();
        raise();
        break;
    case QEvent::FocusOut:
        hide();
        break;
    case QEvent::Resize:
        setGeometry(parentWidget()->rect());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(QPen(Qt::black, LineWidth));
    p.setBrush(Qt::NoBrush);
    const double inset = LineWidth / 2.0;
    p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

void setUpKeyboard(QWidget *root, std::initializer_list<TabChain> chains) {
    auto *arrows = new KeyHandler(root, arrowKeys);
    for (QScrollBar *bar : root->findChildren<QScrollBar *>()) {
        bar->setFocusPolicy(Qt::StrongFocus);
        if (bar->orientation() == Qt::Horizontal)
            bar->installEventFilter(arrows);
        new FocusMark(bar);
    }
    auto *enter = new KeyHandler(root, enterPresses);
    for (QPushButton *button : root->findChildren<QPushButton *>())
        button->installEventFilter(enter);
    auto *guard = new WheelGuard(root);
    for (QComboBox *list : root->findChildren<QComboBox *>()) {
        // Not Qt's wheel focus: the wheel neither takes the focus nor changes the entry.
        list->setFocusPolicy(Qt::StrongFocus);
        list->installEventFilter(guard);
    }
    for (const TabChain chain : chains) {
        QWidget *previous = nullptr;
        for (const char *name : chain) {
            QWidget *w = root->findChild<QWidget *>(QString::fromUtf8(name));
            Q_ASSERT_X(w, "tab order", name);
            if (previous && w)
                QWidget::setTabOrder(previous, w);
            if (w)
                previous = w;
        }
    }
}

} // namespace qmx::ui
