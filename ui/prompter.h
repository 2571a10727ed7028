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
    // The chosen full file name, or an empty string when the operator cancels.
    virtual QString saveFileName(const QString &filter) = 0;
    virtual QString openFileName(const QString &filter) = 0;
};

} // namespace qmx
