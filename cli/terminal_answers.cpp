/*
 * Asks a test's questions on the terminal one at a time and passes each typed yes or no to that
 * question's answer. ask and withdraw post their work into this object's thread, where queue and
 * drop edit a deque whose front is the question on screen. showFirst prints that front question
 * and reads standard input only while a question waits. readInput gathers bytes up to a line end,
 * then answers the front question, or asks it again when the word is neither yes nor no.
 */
#include "terminal_answers.h"

#include "cli_texts.h"

#include <QSocketNotifier>

#include <unistd.h>

namespace qmx::cli {

TerminalAnswers::TerminalAnswers(Language l) : m_language(l) {}

TerminalAnswers::~TerminalAnswers() = default;

// Prompts are written to /dev/tty but answers are read from standard input. The notifier starts
// disabled, so nothing is read before showFirst has a question to show.
std::unique_ptr<TerminalAnswers> TerminalAnswers::open(Language l) {
    if (::isatty(STDIN_FILENO) == 0)
        return nullptr;
    std::unique_ptr<TerminalAnswers> t(new TerminalAnswers(l));
    t->m_tty.setFileName(QStringLiteral("/dev/tty"));
    if (!t->m_tty.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return nullptr;
    t->m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, t.get());
    t->m_input->setEnabled(false);
    connect(t->m_input, &QSocketNotifier::activated, t.get(), &TerminalAnswers::readInput);
    return t;
}

// q and answer are copied into the lambda because the caller may be another unit's thread, and its
// references end before the queued call runs.
void TerminalAnswers::ask(const PlanQuestion &q, const PlanAnswer &answer) {
    QMetaObject::invokeMethod(
        this, [this, q, answer] { queue(q, answer); }, Qt::QueuedConnection);
}

void TerminalAnswers::withdraw(const PlanQuestion &q) {
    QMetaObject::invokeMethod(
        this, [this, unit = q.unit, step = q.step] { drop(unit, step); }, Qt::QueuedConnection);
}

// Only a question that finds the queue empty is shown here. Later ones wait until those before
// them are answered or dropped.
void TerminalAnswers::queue(const PlanQuestion &q, const PlanAnswer &answer) {
    m_asked.push_back({q, answer});
    if (m_asked.size() == 1)
        showFirst();
}

// A unit and step not found, such as a question already answered and popped, is ignored.
void TerminalAnswers::drop(std::size_t unit, int step) {
    for (auto it = m_asked.begin(); it != m_asked.end(); ++it) {
        if (it->question.unit != unit || it->question.step != step)
            continue;
        const bool onScreen = it == m_asked.begin();
        // Answered: the answer is in already. Its time ran out or its unit stopped: said so.
        if (onScreen && !it->answer.given())
            say(QStringLiteral("\n") +
                text(CliText::TestQuestionGone, m_language)
                    .arg(it->question.port, QString::number(step + 1)) +
                u'\n');
        m_asked.erase(it);
        // Dropping a question further back leaves the screen as it is.
        if (onScreen)
            showFirst();
        return;
    }
}

void TerminalAnswers::showFirst() {
    // Clearing here also throws away anything typed after the line that answered the previous
    // question.
    m_typed.clear();
    m_input->setEnabled(!m_asked.empty());
    if (m_asked.empty())
        return;
    const PlanQuestion &q = m_asked.front().question;
    const QString unit =
        q.serial.isEmpty() ? q.port : text(CliText::TestUnit, m_language).arg(q.port, q.serial);
    say(text(CliText::TestQuestion, m_language)
            .arg(unit, QString::number(q.step + 1), q.stepName, q.question));
}

void TerminalAnswers::readInput() {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) { // the terminal is gone: the questions wait out their time
        m_input->setEnabled(false);
        return;
    }
    m_typed.append(buffer, qsizetype(n));
    // One line answers the question on the screen; the next question asks afresh.
    if (const qsizetype end = m_typed.indexOf('\n'); end >= 0 && !m_asked.empty()) {
        // "  Yes \n" becomes "yes". Case and surrounding spaces do not matter.
        const QString word = QString::fromLocal8Bit(m_typed.left(end)).trimmed().toLower();
        m_typed.remove(0, end + 1);
        const bool yes = word == u"y" || word == u"yes" || word == u"是";
        const bool no = word == u"n" || word == u"no" || word == u"否";
        // An empty line also lands here, and the same question is asked again.
        if (!yes && !no) {
            say(text(CliText::TestAnswerYesNo, m_language) + u'\n');
            showFirst();
            return;
        }
        // The answer is called before the pop, while the entry still exists.
        m_asked.front().answer(yes);
        m_asked.pop_front();
        showFirst();
        return;
    }
}

void TerminalAnswers::say(const QString &text) {
    m_tty.write(text.toLocal8Bit());
}

} // namespace qmx::cli
