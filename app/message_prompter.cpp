/*
 * Answers the program's prompts with modal Qt dialogs, each parented to the given widget or, when
 * that is null, to the application's active window. message and cautiousQuestion both go through
 * show, which turns the icon and button set into a QMessageBox and maps the pressed button back to
 * a PromptAnswer. The file dialogs first turn the program's bar-separated filter into Qt's form
 * with qtFilter. A cancelled file dialog gives an empty string, and a cancelled line of text gives
 * nullopt.
 */
#include "message_prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qmx {

PromptAnswer MessagePrompter::message(PromptIcon icon, PromptButtons buttons, const QString &text,
                                      const QString &title) {
    return show(icon, buttons, text, title, false);
}

PromptAnswer MessagePrompter::cautiousQuestion(const QString &text, const QString &title) {
    // Cancel is made the default, so pressing Enter does not confirm.
    return show(PromptIcon::Exclamation, PromptButtons::OkCancel, text, title, true);
}

PromptAnswer MessagePrompter::show(PromptIcon icon, PromptButtons buttons, const QString &text,
                                   const QString &title, bool cancelByDefault) {
    QMessageBox box(m_parent ? m_parent : QApplication::activeWindow());
    // Every icon other than Information is shown as a warning, Exclamation included.
    box.setIcon(icon == PromptIcon::Information ? QMessageBox::Information : QMessageBox::Warning);
    box.setWindowTitle(title);
    box.setText(text);
    switch (buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Only OkCancel uses cancelByDefault; the other sets leave the default to QMessageBox.
        if (cancelByDefault)
            box.setDefaultButton(QMessageBox::Cancel);
        break;
    case PromptButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    // exec blocks until the box closes; Escape or the title bar's close button land in the default
    // branch.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    default:
        // An Ok-only box never answers Cancel, however it was closed; for example, a RetryCancel
        // box closed with Escape answers Cancel.
        return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
}

SavedFileChoice MessagePrompter::savedFileNote(const QString &text, const QString &title,
                                               const QString &openFile, const QString &openFolder) {
    QMessageBox box(m_parent ? m_parent : QApplication::activeWindow());
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(title);
    box.setText(text);
    QPushButton *file = box.addButton(openFile, QMessageBox::ActionRole);
    QPushButton *folder = box.addButton(openFolder, QMessageBox::ActionRole);
    // Close is the default, so Enter opens nothing; any way out other than the two added buttons
    // yields Close.
    box.setDefaultButton(box.addButton(QMessageBox::Close));
    box.exec();
    if (box.clickedButton() == file)
        return SavedFileChoice::OpenFile;
    if (box.clickedButton() == folder)
        return SavedFileChoice::OpenFolder;
    return SavedFileChoice::Close;
}

QString MessagePrompter::qtFilter(const QString &barFilter) {
    const QStringList parts = barFilter.split(u'|');
    QStringList filters;
    // Walks description and pattern pairs; i + 1 < size drops a trailing description with no
    // pattern. For example, "Config Files (*.Qcf)|*.Qcf|All|*.*" gives "Config Files (*.Qcf)" at i
    // = 0 and "All (*.*)" at i = 2.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &description = parts[i];
        QString patterns = parts[i + 1];
        // Patterns joined by ';' in the bar form become space-separated for Qt, so "*.a;*.b"
        // becomes "*.a *.b".
        patterns.replace(u';', u' ');
        // Qt takes the patterns from the parentheses; add them when the description has none.
        filters << (description.contains(u'(')
                        ? description
                        : description + QStringLiteral(" (") + patterns + u')');
    }
    // A string without '|' makes no pair and goes to Qt unchanged.
    if (filters.isEmpty())
        return barFilter;
    return filters.join(QStringLiteral(";;"));
}

// A bare file name as the dialog's directory is offered as the name, in the dialog's folder.
QString MessagePrompter::saveFileName(const QString &filter, const QString &suggested) {
    return QFileDialog::getSaveFileName(m_parent ? m_parent : QApplication::activeWindow(),
                                        QString(), suggested, qtFilter(filter));
}

QString MessagePrompter::appendFileName(const QString &filter, const QString &suggested) {
    // Differs from saveFileName only by DontConfirmOverwrite, so picking an existing file asks
    // nothing more.
    return QFileDialog::getSaveFileName(m_parent ? m_parent : QApplication::activeWindow(),
                                        QString(), suggested, qtFilter(filter), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString MessagePrompter::openFileName(const QString &filter) {
    return QFileDialog::getOpenFileName(m_parent ? m_parent : QApplication::activeWindow(),
                                        QString(), QString(), qtFilter(filter));
}

QString MessagePrompter::folderName(const QString &current) {
    // The dialog opens at current and gives an empty string when cancelled.
    return QFileDialog::getExistingDirectory(m_parent ? m_parent : QApplication::activeWindow(),
                                             QString(), current);
}

std::optional<QString> MessagePrompter::lineOfText(const QString &text, const QString &title,
                                                   const QString &current) {
    QInputDialog box(m_parent ? m_parent : QApplication::activeWindow());
    // The fixed objectName lets the open dialog be found with findChild.
    box.setObjectName(QStringLiteral("Line_Of_Text_Form"));
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(title);
    box.setLabelText(text);
    box.setTextValue(current);
    // A cancelled dialog gives nullopt, kept apart from an accepted empty line.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.textValue();
}

} // namespace qmx
