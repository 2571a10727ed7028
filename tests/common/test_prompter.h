#pragma once
// A Prompter for tests: records every message box and file dialog, and answers from queues.
// With nothing queued a notice is acknowledged, a question cancelled and a dialog cancelled.

#include "prompter.h"

#include <QList>
#include <QStringList>

#include <optional>

class TestPrompter : public qmx::Prompter {
public:
    struct Message {
        qmx::PromptIcon icon;
        qmx::PromptButtons buttons;
        QString text;
        QString title;
    };

    void answer(qmx::PromptAnswer a) { m_answers.append(a); }
    // The file or folder name the next dialog returns; an empty name is a cancelled dialog.
    void answerFile(const QString &name) { m_files.append(name); }
    // What the next line of text reads as typed; nullopt is a cancelled one.
    void answerText(const std::optional<QString> &typed) { m_texts.append(typed); }
    // The texts asked for, with the text they started as.
    const QStringList &textsAsked() const { return m_textsAsked; }
    const QStringList &textsStarted() const { return m_textsStarted; }

    const QList<Message> &messages() const { return m_messages; }
    const QStringList &dialogFilters() const { return m_filters; }
    // The names the save dialogs offered, in order.
    const QStringList &suggestedNames() const { return m_suggested; }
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
    QString saveFileName(const QString &filter, const QString &suggested) override {
        m_suggested.append(suggested);
        return nextFile(filter);
    }
    QString openFileName(const QString &filter) override { return nextFile(filter); }
    // Answered from the same queue as the file dialogs.
    QString folderName(const QString &) override { return nextFile(QString()); }
    std::optional<QString> lineOfText(const QString &text, const QString &,
                                      const QString &current) override {
        m_textsAsked.append(text);
        m_textsStarted.append(current);
        return m_texts.isEmpty() ? std::nullopt : m_texts.takeFirst();
    }

private:
    QString nextFile(const QString &filter) {
        m_filters.append(filter);
        return m_files.isEmpty() ? QString() : m_files.takeFirst();
    }

    QList<Message> m_messages;
    QList<qmx::PromptAnswer> m_answers;
    QStringList m_files;
    QStringList m_filters;
    QStringList m_suggested;
    QList<std::optional<QString>> m_texts;
    QStringList m_textsAsked;
    QStringList m_textsStarted;
};
