#include "prompts.h"

#include "texts.h"

#include <QStringList>

namespace qmx {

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
    if (problems.isEmpty())
        return;
    prompter.message(PromptIcon::Information, PromptButtons::Ok, portAccessText(problems, l),
                     text(Text::PortAccessTitle, l));
}

} // namespace qmx
