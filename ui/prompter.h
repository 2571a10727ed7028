#pragma once
// Message boxes and file dialogs, behind an interface so that tests can answer them.

#include <QString>

#include <optional>

namespace qmx {

enum class PromptIcon { Information, Exclamation };
enum class PromptButtons { Ok, OkCancel, RetryCancel };
enum class PromptAnswer { Ok, Cancel, Retry };
enum class SavedFileChoice { Close, OpenFile, OpenFolder };

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer message(PromptIcon icon, PromptButtons buttons, const QString &text,
                                 const QString &title) = 0;
    // A question with OK and Cancel whose safe answer is Cancel: a box that has a default button
    // makes it Cancel. Prompters without one ask it as any other question.
    virtual PromptAnswer cautiousQuestion(const QString &text, const QString &title) {
        return message(PromptIcon::Exclamation, PromptButtons::OkCancel, text, title);
    }
    // A note that names a file just saved and offers to open it or the folder that holds it;
    // the captions of those two buttons are given. Prompters without such buttons say the
    // note alone.
    virtual SavedFileChoice savedFileNote(const QString &text, const QString &title,
                                          const QString & /*openFile*/,
                                          const QString & /*openFolder*/) {
        message(PromptIcon::Information, PromptButtons::Ok, text, title);
        return SavedFileChoice::Close;
    }
    // The chosen full file name, or an empty string when the operator cancels. `suggested`: the
    // name the dialog offers first (in its current folder); empty offers none.
    virtual QString saveFileName(const QString &filter, const QString &suggested) = 0;
    virtual QString openFileName(const QString &filter) = 0;
    // A file for rows to be added to: the dialog does not ask whether to replace a file that is
    // there (the caller asks whether to append). Prompters without such a dialog use
    // saveFileName.
    virtual QString appendFileName(const QString &filter, const QString &suggested) {
        return saveFileName(filter, suggested);
    }
    // A folder, the dialog opening at `current`: the chosen one, or an empty string when the
    // operator cancels. Prompters without a folder dialog answer as cancelled.
    virtual QString folderName(const QString & /*current*/) { return {}; }
    // One line of text, starting as `current`: what was typed, or nullopt when the operator
    // cancels. Prompters without a text field answer as cancelled.
    virtual std::optional<QString> lineOfText(const QString & /*text*/, const QString & /*title*/,
                                              const QString & /*current*/) {
        return std::nullopt;
    }
};

} // namespace qmx
