#pragma once
// A Prompter for tests: records every message box and file dialog, and answers from queues.
// With nothing queued a notice is acknowledged, a question cancelled and a dialog cancelled.

#include "prompter.h"

#include <QList>
#include <QStringList>

class TestPrompter : public qmx::Prompter {
public:
    struct Message {
        qmx::PromptIcon icon;
        qmx::PromptButtons buttons;
        QString text;
        QString title;
    };

    void answer(qmx::PromptAnswer a) { m_answers.append(a); }
    // The file name the next dialog returns; an empty name is a cancelled dialog.
    void answerFile(const QString &name) { m_files.append(name); }

    const QList<Message> &messages() const { return m_messages; }
    const QStringList &dialogFilters() const { return m_filters; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear() { m_messages.clear(); }

    qmx::PromptAnswer message(qmx::PromptIcon icon, qmx::PromptButtons buttons, const QString &text,
                              const QString &title) override {
        m_messages.append({icon, buttons, text, title});
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return buttons == qmx::PromptButtons::Ok ? qmx::PromptAnswer::Ok
                                                 : qmx::PromptAnswer::Cancel;
    }
    QString saveFileName(const QString &filter) override { return nextFile(filter); }
    QString openFileName(const QString &filter) override { return nextFile(filter); }

private:
    QString nextFile(const QString &filter) {
        m_filters.append(filter);
        return m_files.isEmpty() ? QString() : m_files.takeFirst();
    }

    QList<Message> m_messages;
    QList<qmx::PromptAnswer> m_answers;
    QStringList m_files;
    QStringList m_filters;
};
