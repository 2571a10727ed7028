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

namespace {
QString remedyText(const PortAccessProblem &p, Language l) {
    switch (p.remedy) {
    case AccessRemedy::JoinGroup:
        return text(Text::PortJoinGroup, l).arg(p.group, p.user);
    case AccessRemedy::LogInAgain:
        return text(Text::PortLogInAgain, l).arg(p.group, p.user);
    case AccessRemedy::AskAdministrator:
        break;
    }
    return text(Text::PortAskAdministrator, l).arg(p.group, p.user);
}
} // namespace

QString portAccessText(const QList<PortAccessProblem> &problems, Language l) {
    QStringList remedies;
    QList<QStringList> portsOfRemedy;
    for (const auto &p : problems) {
        const QString remedy = remedyText(p, l);
        auto at = remedies.indexOf(remedy);
        if (at < 0) {
            at = remedies.size();
            remedies << remedy;
            portsOfRemedy.append(QStringList());
        }
        portsOfRemedy[at] << text(Text::PortRefused, l)
                                 .arg(QStringLiteral("COM%1").arg(p.number), p.device, p.user);
    }
    QStringList blocks;
    for (qsizetype i = 0; i < remedies.size(); ++i)
        blocks << portsOfRemedy[i].join(u'\n') + u'\n' + remedies[i];
    return blocks.join(QStringLiteral("\n\n"));
}

QString portErrorText(const PortError &error, Language l) {
    Text kind = Text::PortErrorFailed;
    switch (error.kind()) {
    case PortError::Kind::Missing:
        kind = Text::PortErrorMissing;
        break;
    case PortError::Kind::Busy:
        kind = Text::PortErrorBusy;
        break;
    case PortError::Kind::Permission:
        kind = Text::PortErrorPermission;
        break;
    case PortError::Kind::Closed:
        kind = Text::PortErrorClosed;
        break;
    case PortError::Kind::Lost:
        kind = Text::PortErrorLost;
        break;
    case PortError::Kind::Ending:
        kind = Text::PortErrorEnding;
        break;
    case PortError::Kind::Failed:
        break;
    }
    if (error.reason().isEmpty())
        return text(kind, l);
    return text(Text::PortErrorReason, l).arg(text(kind, l), error.reason());
}

void showPortAccessWarning(Prompter &prompter, Language l,
                           const QList<PortAccessProblem> &problems) {
    if (problems.isEmpty())
        return;
    prompter.message(PromptIcon::Information, PromptButtons::Ok, portAccessText(problems, l),
                     text(Text::PortAccessTitle, l));
}

} // namespace qmx
