#pragma once
// Answers message boxes from a script and records what was asked.

#include "prompter.h"

#include <QList>
#include <QString>

struct AskedMessage {
    qmx::PromptIcon icon;
    qmx::PromptButtons buttons;
    QString text;
    QString title;
};

class ScriptedPrompter final : public qmx::Prompter {
public:
    QList<qmx::PromptAnswer> answers; // taken in order; Cancel once they run out
    QList<AskedMessage> asked;

    qmx::PromptAnswer message(qmx::PromptIcon icon, qmx::PromptButtons buttons, const QString &text,
                              const QString &title) override {
        asked.append({icon, buttons, text, title});
        return answers.isEmpty() ? qmx::PromptAnswer::Cancel : answers.takeFirst();
    }
    QString saveFileName(const QString &, const QString &) override { return {}; }
    QString openFileName(const QString &) override { return {}; }
};
