/*
 * Shows the saved-file note with the file's absolute path, in native separators, as the text's %1.
 * Then, by the operator's choice, it opens the file or its folder with the desktop's default
 * handler; Close does nothing.
 */
#include "saved_file_note.h"

#include "prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qmx {

void tellSaved(Prompter &prompter, Language l, Text said, const QString &title,
               const QString &path) {
    const QFileInfo file(path);
    const QString shown = QDir::toNativeSeparators(file.absoluteFilePath());
    switch (prompter.savedFileNote(text(said, l).arg(shown), title, text(Text::OpenSavedFile, l),
                                   text(Text::OpenSavedFolder, l))) {
    case SavedFileChoice::OpenFile:
        // The URL is built from Qt's path form; the native separators are only for the text shown.
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
        break;
    case SavedFileChoice::OpenFolder:
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
        break;
    case SavedFileChoice::Close:
        break;
    }
}

} // namespace qmx
