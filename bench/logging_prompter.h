#pragma once
// The benchmarks' prompter: every message goes to standard error, counted, and is answered
// without waiting for anyone.

#include "prompter.h"

#include <cstdio>

class LoggingPrompter : public qmx::Prompter {
public:
    explicit LoggingPrompter(qmx::PromptAnswer answer) : m_answer(answer) {}
    int messages = 0;

    qmx::PromptAnswer message(qmx::PromptIcon, qmx::PromptButtons, const QString &text,
                              const QString &) override {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return m_answer;
    }
    QString saveFileName(const QString &, const QString &) override { return {}; }
    QString openFileName(const QString &) override { return {}; }

private:
    qmx::PromptAnswer m_answer;
};
