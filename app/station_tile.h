#pragma once
// One unit's tile in the test station: its port and serial, the step it is on, a progress bar,
// each measurement as it comes (value with unit, limits, and a mark beside the colour, so that
// nothing depends on colour alone), the operator's question with Yes and No, and the verdict in
// large text with the step that did not pass. Before the start it holds the serial's box.

#include "language.h"
#include "plan.h"
#include "plan_answers.h"
#include "plan_run.h"

#include <QDateTime>
#include <QFrame>

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace qmx {

class StationTile : public QFrame {
    Q_OBJECT
public:
    StationTile(int portNumber, Language l, QWidget *parent = nullptr);

    int portNumber() const { return m_number; }
    QString port() const;
    QLineEdit *serialBox() const { return m_serial; }
    // What the box holds, as typed.
    QString typedSerial() const;
    // A note under the box about what was typed (a refusal); empty hides it.
    void noteSerial(const QString &note);
    // Back to the box, empty, for the next unit.
    void clearForNextUnit();

    // The run begins with this serial and plan.
    void begin(const QString &serial, const Plan &plan);
    void stepStarted(int step);
    void measured(const Measurement &m);
    void stepEnded(const StepResult &r);
    // The operator is asked; the answer goes to `answer`, which the unit waits for until `by`.
    void ask(const QString &question, const QDateTime &by, const PlanAnswer &answer);
    // The unit no longer waits for it.
    void withdrawQuestion();
    void ended(const UnitRun &run);
    // The unit's record is kept under `id`: its certificate can be asked for.
    void recorded(const QString &id);
    // What became of the unit's certificate, as a line under the record's; empty hides it.
    void noteCertificate(const QString &note);
    // Whether "Certificate…" can be used now (a kept record, no certificate being drawn).
    void allowCertificate(bool allowed);

    bool asking() const;
    bool running() const { return m_running; }
    std::optional<Verdict> verdict() const { return m_verdict; }

    // The widgets the keyboard visits, in the order Tab takes them.
    QList<QWidget *> tabOrder() const;

signals:
    void abortRequested();
    void certificateRequested();
    // Enter in the serial's box.
    void serialEntered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRow(const QStringList &cells, Outcome o);
    void answer(bool yes);
    QString verdictWords(Verdict v) const;
    void nameForReaders();

    int m_number;
    Language m_language;
    const Plan *m_plan = nullptr;
    bool m_running = false;
    int m_stepsEnded = 0;
    std::optional<Verdict> m_verdict;
    std::optional<PlanAnswer> m_answer;

    QLabel *m_title;
    QLineEdit *m_serial;
    QLabel *m_serialNote;
    QLabel *m_step;
    QProgressBar *m_progress;
    QTableWidget *m_rows;
    QFrame *m_question;
    QLabel *m_questionText;
    QLabel *m_answerBy;
    QPushButton *m_yes;
    QPushButton *m_no;
    QLabel *m_verdictLabel;
    QLabel *m_detail;
    QLabel *m_record;
    QLabel *m_certificate;
    QPushButton *m_certificateCommand;
    QPushButton *m_abort;
};

} // namespace qmx
