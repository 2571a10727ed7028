/*
 * Implements Prompter with real Qt dialogs. A single parent widget, given at construction or later
 * through setParent, is shared by every dialog; while it is null, each dialog uses the
 * application's active window instead.
 */
#pragma once
// The real prompts: QMessageBox for messages, QFileDialog for file names.

#include "prompter.h"

class QWidget;

namespace qmx {

class MessagePrompter final : public Prompter {
public:
    explicit MessagePrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    // Dialogs opened after this call use the new parent, so the prompter can be made before the
    // window it belongs to.
    void setParent(QWidget *parent) { m_parent = parent; }

    PromptAnswer message(PromptIcon icon, PromptButtons buttons, const QString &text,
                         const QString &title) override;
    PromptAnswer cautiousQuestion(const QString &text, const QString &title) override;
    SavedFileChoice savedFileNote(const QString &text, const QString &title,
                                  const QString &openFile, const QString &openFolder) override;
    QString saveFileName(const QString &filter, const QString &suggested) override;
    QString openFileName(const QString &filter) override;
    QString folderName(const QString &current) override;
    QString appendFileName(const QString &filter, const QString &suggested) override;
    std::optional<QString> lineOfText(const QString &text, const QString &title,
                                      const QString &current) override;

    // "Config Files (*.Qcf)|*.Qcf" (description|pattern pairs) in Qt's "Config Files (*.Qcf)".
    static QString qtFilter(const QString &barFilter);

private:
    // Shared by message and cautiousQuestion; cancelByDefault matters only with OkCancel.
    PromptAnswer show(PromptIcon icon, PromptButtons buttons, const QString &text,
                      const QString &title, bool cancelByDefault);

    QWidget *m_parent;
};

} // namespace qmx
