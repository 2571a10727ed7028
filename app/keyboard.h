#pragma once
// What the keyboard and the mouse wheel may do on the windows: every input in a tab order that
// follows the page, scroll bars that take the focus and move with the arrow and page keys, and
// closed lists that the wheel changes only when they have the focus.

#include <QWidget>

#include <initializer_list>
#include <span>

class QAbstractItemView;

namespace qmx::ui {

// A tab chain: objectNames in the order Tab visits them.
using TabChain = std::span<const char *const>;
TabChain testPageTabOrder();
TabChain paramPageTabOrder();
TabChain startWindowTabOrder();

// A frame drawn over a control while it has the focus, for controls whose style shows none (the
// scroll bars): an operator who changes a limit by keyboard sees which one.
class FocusMark : public QWidget {
public:
    static constexpr int LineWidth = 2; // black, around the control's edge

    explicit FocusMark(QWidget *marked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab leave the table for the next or previous control,
// as everywhere else in the window; the arrow keys move within it.
void letTabLeave(QAbstractItemView *view);

// Focus policies, wheel guards, focus marks on scroll bars, Enter on buttons and tab chains for
// every control under root.
void setUpKeyboard(QWidget *root, std::initializer_list<TabChain> chains);

// Shows the style's focus mark at once, as after a Tab: a window that opens with the focus on a
// control says where Enter and Space go before any key is pressed.
void markFocusFromTheStart(QWidget *window);

// Escape closes the tool's window, as it closes a dialog.
void closeOnEscape(QWidget *window);

// The control that has the focus when the parameter page opens: the first row's scroll bar,
// framed by its focus mark. Enter and typed characters do nothing there (a button would act on
// Enter); only the arrow and page keys move it.
const char *paramPageFocus();

} // namespace qmx::ui
