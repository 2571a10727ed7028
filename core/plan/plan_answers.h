#pragma once
// The operator's answers to a plan's prompts, asked without waiting: a unit's run asks and goes on
// waiting in its own thread, so a question to one unit's operator never holds another unit. The
// command line answers from --answers or its terminal, the station window from the unit's tile,
// tests from a script.

#include <QMutex>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

class QEventLoop;

namespace qmx {

struct PlanQuestion {
    std::size_t unit = 0; // its place among the run's units
    QString port;
    QString serial;
    int step = 0; // from 0
    QString stepName;
    QString question;
    int withinMs = 0; // how long the unit waits for the answer
};

// The one answer to one question: callable from any thread, once; later calls and an answer to a
// question no longer waited for (its time ran out, the unit was stopped) are dropped.
class PlanAnswer {
public:
    PlanAnswer();
    void operator()(bool yes) const;

    // The unit's side: what came, and the loop to wake when it comes.
    std::optional<bool> given() const;
    void wake(QEventLoop *loop) const;
    // The unit no longer waits: nothing given from now on is taken.
    void close() const;

private:
    struct Slot {
        QMutex lock;
        std::optional<bool> answer;
        QEventLoop *loop = nullptr;
        bool closed = false;
    };
    std::shared_ptr<Slot> m_slot;
};

class PlanAnswerer {
public:
    virtual ~PlanAnswerer() = default;
    // From the unit's thread; returns at once. `answer` may be called before it returns, or later
    // from any thread.
    virtual void ask(const PlanQuestion &q, const PlanAnswer &answer) = 0;
    // The question is no longer waited for (answered, its time ran out, the unit was stopped);
    // from the unit's thread.
    virtual void withdraw(const PlanQuestion &q) { static_cast<void>(q); }
};

// --answers yes|no: every question answered the same, at once, for an unattended line.
class FixedAnswerer : public PlanAnswerer {
public:
    explicit FixedAnswerer(bool yes) : m_yes(yes) {}
    void ask(const PlanQuestion &, const PlanAnswer &answer) override { answer(m_yes); }

private:
    bool m_yes;
};

} // namespace qmx
