#pragma once
// The note after a file was saved: where it is, with Open file and Open folder, the same for the
// commissioning report and the exports.

#include "language.h"
#include "texts.h"

#include <QString>

namespace qmx {

class Prompter;

// `said`: the note's text, its %1 the file's full name.
void tellSaved(Prompter &prompter, Language l, Text said, const QString &title,
               const QString &path);

} // namespace qmx
