#pragma once
// Message boxes and file dialogs, behind an interface so that tests can answer them.

#include <QString>

namespace qmx {

enum class PromptIcon { Information, Exclamation };
enum class PromptButtons { Ok, OkCancel, RetryCancel };
enum class PromptAnswer { Ok, Cancel, Retry };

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
    // The chosen full file name, or an empty string when the operator cancels.
    virtual QString saveFileName(const QString &filter) = 0;
    virtual QString openFileName(const QString &filter) = 0;
};

} // namespace qmx
