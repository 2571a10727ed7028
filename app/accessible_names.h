#pragma once
// Names that screen readers and automation hear: each input, display and lamp is named by the
// visible caption beside it, in the language shown.

#include <span>

class QWidget;

namespace qmx::ui {

struct NamedBy {
    const char *control; // objectName
    const char *caption; // objectName of the label whose text names it
};

std::span<const NamedBy> mainWindowNames();
std::span<const NamedBy> startWindowNames();

// Sets each control's accessible name to its caption's text as it reads now (outer blanks
// dropped); call again after the captions change language.
void nameByCaptions(QWidget *root, std::span<const NamedBy> names);

} // namespace qmx::ui
