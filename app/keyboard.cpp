#include "keyboard.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

#include <array>

namespace qmx::ui {

namespace {

// Rows top to bottom, then the port and the AC options below them, then the buttons' column.
constexpr auto paramPage = std::to_array<const char *>(
    {"HScroll4", "ABNormalⅡ_Delay", "HScroll2", "HScroll7", "HScroll1", "HScroll3", "HScroll8",
     "HScroll9", "Com_Combo", "AC_Combo", "Check1", "Min_Command", "Max_Command", "Read_Command",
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
    return paramPage;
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

// Qt's horizontal scroll bars take Left as "more"; here Left moves towards the minimum and
// Right towards the maximum, as the thumb does on the screen. Page Up and Down, Home and End
// keep Qt's meaning (a page towards the minimum, a page towards the maximum, the ends).
class ArrowKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                static_cast<QScrollBar *>(watched)->triggerAction(
                    key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                        : QAbstractSlider::SliderSingleStepAdd);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void setUpKeyboard(QWidget *root, std::initializer_list<TabChain> chains) {
    auto *arrows = new ArrowKeys(root);
    for (QScrollBar *bar : root->findChildren<QScrollBar *>()) {
        bar->setFocusPolicy(Qt::StrongFocus);
        if (bar->orientation() == Qt::Horizontal)
            bar->installEventFilter(arrows);
    }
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
