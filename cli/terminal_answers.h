#pragma once
// A test's prompts asked on the terminal, one at a time, each naming its unit: the other units'
// runs go on meanwhile, and their questions wait their turn (each within its own time). The
// questions go to the terminal itself, so that standard output and standard error keep only the
// call's results (JSON lines with --json).

#include "language.h"
#include "plan_answers.h"

#include <QFile>
#include <QObject>

#include <deque>
#include <memory>

class QSocketNotifier;

namespace qmx::cli {

class TerminalAnswers : public QObject, public PlanAnswerer {
    Q_OBJECT
public:
    // nullptr when nobody can be asked: standard input is not a terminal, or the terminal does
    // not open for writing.
    static std::unique_ptr<TerminalAnswers> open(Language l);
    ~TerminalAnswers() override;

    // From any unit's thread: queued here, in the thread that made this.
    void ask(const PlanQuestion &q, const PlanAnswer &answer) override;
    void withdraw(const PlanQuestion &q) override;

private:
    explicit TerminalAnswers(Language l);
    void queue(const PlanQuestion &q, const PlanAnswer &answer);
    void drop(std::size_t unit, int step);
    void showFirst();
    void readInput();
    void say(const QString &text);

    struct Asked {
        PlanQuestion question;
        PlanAnswer answer;
    };
    Language m_language;
    QFile m_tty;
    QSocketNotifier *m_input = nullptr;
    QByteArray m_typed;
    std::deque<Asked> m_asked; // the first is on the screen
};

} // namespace qmx::cli
