#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialogs) in the operator's
// language: Qt's Chinese translations when Chinese was chosen, Qt's English otherwise.

#include <QObject>

#include <cstdint>

class QTranslator;

namespace qmx {

// Installs Qt's Chinese translations for Lang_Flag 0; the translator is owned by parent and
// leaves the application with it. Returns nullptr for English, or when the translations are not
// installed (a warning then names the package that brings them).
QTranslator *installQtTranslations(std::uint8_t Lang_Flag, QObject *parent);

} // namespace qmx
