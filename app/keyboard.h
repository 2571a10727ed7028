#pragma once
// What the keyboard and the mouse wheel may do on the windows: every input in a tab order that
// follows the page, scroll bars that take the focus and move with the arrow and page keys, and
// closed lists that the wheel changes only when they have the focus.

#include <initializer_list>
#include <span>

class QWidget;

namespace qmx::ui {

// A tab chain: objectNames in the order Tab visits them.
using TabChain = std::span<const char *const>;
TabChain testPageTabOrder();
TabChain paramPageTabOrder();
TabChain startWindowTabOrder();

// Focus policies, wheel guards and tab chains for every control under root.
void setUpKeyboard(QWidget *root, std::initializer_list<TabChain> chains);

// The control that has the focus when the parameter page opens: a button, so that a stray key
// cannot replace a value, and one whose press changes nothing without a further answer.
inline constexpr char ParamPageFocus[] = "Save_Protect_Command";

} // namespace qmx::ui
