/*
 * Builds the standing questions and notices from the window's texts and puts them through a
 * Prompter, which tests can answer. writeAskingToReplace runs the caller's write cautiously first,
 * and asks before a file of another kind is replaced. writeTellingWhyNot adds a message for any
 * failure the operator did not choose.
 */
#include "prompts.h"

#include "refusal_text.h"
#include "texts.h"

#include <QDir>
#include <QStringList>

namespace qmx {

// Only Ok counts as consent; Cancel, or any other answer, means nothing is written.
bool confirmWrite(Prompter &prompter, Language l) {
    return prompter.message(PromptIcon::Exclamation, PromptButtons::OkCancel,
                            text(Text::WriteConfirm, l),
                            text(Text::WriteConfirmTitle, l)) == PromptAnswer::Ok;
}

bool retryAfterFailures(Prompter &prompter, Language l) {
    return prompter.message(PromptIcon::Exclamation, PromptButtons::RetryCancel,
                            text(Text::CommFail, l),
                            text(Text::WriteErrorTitle, l)) == PromptAnswer::Retry;
}

void showNoPortWarning(Prompter &prompter, Language l) {
    prompter.message(PromptIcon::Information, PromptButtons::Ok, text(Text::NoPort, l),
                     text(Text::NoPortTitle, l));
}

void showNoResponse(Prompter &prompter, Language l) {
    prompter.message(PromptIcon::Information, PromptButtons::Ok, text(Text::NoResponse, l),
                     text(Text::NoResponseTitle, l));
}

void showPortAccessWarning(Prompter &prompter, Language l,
                           const QList<PortAccessProblem> &problems) {
    // An empty list puts up no box at all.
    if (problems.isEmpty())
        return;
    prompter.message(PromptIcon::Information, PromptButtons::Ok, portAccessText(problems, l),
                     text(Text::PortAccessTitle, l));
}

AskedWrite writeAskingToReplace(Prompter &prompter, Language l, const QString &path,
                                const QString &title,
                                const std::function<std::optional<FileProblem>(Overwrite)> &write) {
    // The first try uses Overwrite::SameKind. Success, or any problem other than
    // FileFault::OtherKind, is returned as it is, with no question asked.
    AskedWrite w{write(Overwrite::SameKind)};
    if (!w.problem || w.problem->fault != FileFault::OtherKind)
        return w;
    const QString question =
        text(Text::ReplaceOtherKind, l)
            .arg(QDir::toNativeSeparators(path), fileKindText(w.problem->kind, l));
    // The question goes through cautiousQuestion, so a box with a default button offers Cancel
    // first. Any answer but Ok keeps the first problem and marks the write as declined.
    if (prompter.cautiousQuestion(question, title) != PromptAnswer::Ok) {
        w.declined = true;
        return w;
    }
    // The second try's result replaces the first problem. If it fails again, declined stays false,
    // so the caller reports this new problem.
    w.problem = write(Overwrite::AnyFile);
    return w;
}

bool writeTellingWhyNot(Prompter &prompter, Language l, const QString &path, const QString &title,
                        const QString &cannot,
                        const std::function<std::optional<FileProblem>(Overwrite)> &write) {
    const AskedWrite w = writeAskingToReplace(prompter, l, path, title, write);
    // A write the operator declined is not reported. When ok() is false, problem is set, so the
    // dereference below has a value.
    if (!w.ok() && !w.declined)
        prompter.message(PromptIcon::Exclamation, PromptButtons::Ok,
                         cannot.arg(QDir::toNativeSeparators(path), fileProblemText(*w.problem, l)),
                         title);
    return w.ok();
}

} // namespace qmx
