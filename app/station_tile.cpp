/*
 * Builds one unit's tile and updates it as the run goes on. The constructor creates every part,
 * and clearForNextUnit then leaves only the title, the serial box and the waiting line showing.
 * begin shows the progress bar, the table and Abort. stepStarted, measured and stepEnded move the
 * bar and add rows. ask and withdrawQuestion show and hide the Yes/No frame. ended shows the
 * verdict and the step it names, and recorded then enables the certificate command. nameForReaders
 * refreshes the accessible names after each change, and the event filter turns Enter in the serial
 * box into serialEntered.
 */
#include "station_tile.h"

#include "plan_words.h"
#include "port_words.h"
#include "texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qmx {

namespace {

// Light backgrounds under dark text: the mark beside them says the same without colour.
QColor background(Outcome o) {
    // Pass is green and Marginal amber; Fail, Error and any value the switch does not name fall
    // through to the red after it.
    switch (o) {
    case Outcome::Pass:
        return {215, 240, 215};
    case Outcome::Marginal:
        return {255, 232, 170};
    case Outcome::Fail:
    case Outcome::Error:
        break;
    }
    return {255, 210, 210};
}

// EndedEarly, like any value not named in the switch, gets the grey after it.
QColor verdictColour(Verdict v) {
    switch (v) {
    case Verdict::Pass:
        return {0, 120, 0};
    case Verdict::Fail:
        return {190, 0, 0};
    case Verdict::Error:
        return {150, 60, 0};
    case Verdict::EndedEarly:
        break;
    }
    return {90, 90, 90};
}

// "✓ pass", "! marginal", "✗ fail", "✗ ended early".
QString mark(StepOutcome o, Language l) {
    // Only Pass and Marginal have marks of their own. Fail, Error, EndedEarly and NotRun all take
    // the fail mark, while the words beside it still name the outcome itself.
    const Text t = o == StepOutcome::Pass       ? Text::MarkPass
                   : o == StepOutcome::Marginal ? Text::MarkMarginal
                                                : Text::MarkFail;
    return text(Text::StationMarked, l).arg(text(t, l), stepOutcomeText(o, l));
}

// A step's outcome as a measurement's, for its row: a step that ended early or was not run
// counts as one without a reading.
Outcome asOutcome(StepOutcome o) {
    // Error, EndedEarly and NotRun become Outcome::Error, so their rows take the red background;
    // the mark text still tells them apart.
    switch (o) {
    case StepOutcome::Pass:
        return Outcome::Pass;
    case StepOutcome::Marginal:
        return Outcome::Marginal;
    case StepOutcome::Fail:
        return Outcome::Fail;
    case StepOutcome::Error:
    case StepOutcome::EndedEarly:
    case StepOutcome::NotRun:
        break;
    }
    return Outcome::Error;
}

} // namespace

StationTile::StationTile(int portNumber, Language l, QWidget *parent)
    : QFrame(parent), m_number(portNumber), m_language(l) {
    // The object name carries the port: port 3 gives Station_Tile_COM3, so each tile can be told
    // apart by its name.
    setObjectName(QStringLiteral("Station_Tile_%1").arg(port()));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // With autoFillBackground set, this near-white Window colour paints the whole tile behind its
    // children.
    QPalette tilePalette = palette();
    tilePalette.setColor(QPalette::Window, QColor(250, 250, 250));
    setPalette(tilePalette);

    m_title = new QLabel(port());
    m_title->setObjectName(QStringLiteral("Station_Port_Label"));
    QFont bold = m_title->font();
    bold.setBold(true);
    // The title is bold and 1.2 times the default point size.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    m_title->setFont(bold);
    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("Station_Serial_Text"));
    m_serial->setPlaceholderText(text(Text::StationSerialHint, l));
    m_serial->setAccessibleName(text(Text::StationSerialName, l).arg(port()));
    // The tile filters the box's keys itself, so eventFilter sees Enter before the line edit does.
    m_serial->installEventFilter(this);
    // Typing by hand clears a refusal note left by an earlier Enter or Start. textEdited is not
    // emitted by setText, so begin and clearForNextUnit do not trigger this.
    connect(m_serial, &QLineEdit::textEdited, this, [this] { noteSerial({}); });
    m_serialNote = new QLabel;
    m_serialNote->setObjectName(QStringLiteral("Station_Serial_Note"));
    m_serialNote->setWordWrap(true);
    QPalette warn = m_serialNote->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_serialNote->setPalette(warn);
    // The note stays hidden until noteSerial is given text that is not empty.
    m_serialNote->hide();

    m_step = new QLabel(text(Text::StationWaiting, l));
    m_step->setObjectName(QStringLiteral("Station_Step_Label"));
    m_step->setWordWrap(true);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("Station_Progress"));
    m_progress->setAccessibleName(text(Text::StationProgressName, l).arg(port()));
    m_progress->setTextVisible(true);
    // The bar's height is capped at one text line plus 6 px, so it stays thin whatever the style
    // asks for.
    m_progress->setMaximumHeight(m_progress->fontMetrics().height() + 6);

    // Four columns: quantity, value, limits and outcome. Rows are added only through addRow.
    m_rows = new QTableWidget(0, 4);
    m_rows->setObjectName(QStringLiteral("Station_Measurements"));
    m_rows->setAccessibleName(text(Text::StationMeasurementsName, l).arg(port()));
    m_rows->setHorizontalHeaderLabels({text(Text::StationQuantity, l), text(Text::StationValue, l),
                                       text(Text::StationLimits, l),
                                       text(Text::StationOutcome, l)});
    m_rows->verticalHeader()->hide();
    // Read-only, unselectable and outside the focus chain: the table only shows results.
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setFocusPolicy(Qt::NoFocus);
    m_rows->setWordWrap(false);
    m_rows->horizontalHeader()->setStretchLastSection(true);
    m_rows->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_rows->verticalHeader()->setDefaultSectionSize(m_rows->fontMetrics().height() + 6);
    // Three rows at least; more scroll. Its own wish for height is left out: the tiles share
    // what the window has, and a table asking for more would scroll the whole station.
    m_rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    // The minimum height is the header plus three rows plus 4 px. With a 20 px header and 18 px
    // rows it is 20 + 3·18 + 4 = 78 px.
    m_rows->setMinimumHeight(m_rows->horizontalHeader()->sizeHint().height() +
                             3 * m_rows->verticalHeader()->defaultSectionSize() + 4);

    // The pale yellow question frame stays hidden until ask shows it.
    m_question = new QFrame;
    m_question->setObjectName(QStringLiteral("Station_Question"));
    m_question->setFrameShape(QFrame::Box);
    m_question->setAutoFillBackground(true);
    QPalette ask = m_question->palette();
    ask.setColor(QPalette::Window, QColor(255, 255, 200));
    m_question->setPalette(ask);
    m_questionText = new QLabel;
    m_questionText->setObjectName(QStringLiteral("Station_Question_Label"));
    m_questionText->setWordWrap(true);
    QFont questionFont = m_questionText->font();
    questionFont.setBold(true);
    m_questionText->setFont(questionFont);
    m_answerBy = new QLabel;
    m_answerBy->setObjectName(QStringLiteral("Station_Answer_By_Label"));
    m_yes = new QPushButton(text(Text::StationYes, l));
    m_yes->setObjectName(QStringLiteral("Station_Yes_Command"));
    m_no = new QPushButton(text(Text::StationNo, l));
    m_no->setObjectName(QStringLiteral("Station_No_Command"));
    // Both buttons go through answer, which passes the choice on only while an answer callback is
    // held.
    connect(m_yes, &QPushButton::clicked, this, [this] { answer(true); });
    connect(m_no, &QPushButton::clicked, this, [this] { answer(false); });
    auto *answers = new QHBoxLayout;
    answers->addWidget(m_answerBy, 1);
    answers->addWidget(m_yes);
    answers->addWidget(m_no);
    auto *questionLayout = new QVBoxLayout(m_question);
    questionLayout->setContentsMargins(6, 4, 6, 4);
    questionLayout->addWidget(m_questionText);
    questionLayout->addLayout(answers);
    m_question->hide();

    m_verdictLabel = new QLabel;
    m_verdictLabel->setObjectName(QStringLiteral("Station_Verdict_Label"));
    m_verdictLabel->setAlignment(Qt::AlignCenter);
    QFont large = m_verdictLabel->font();
    large.setBold(true);
    // The verdict is bold and 2.2 times the default point size, centred in the tile.
    large.setPointSizeF(large.pointSizeF() * 2.2);
    m_verdictLabel->setFont(large);
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("Station_Detail_Label"));
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_record = new QLabel;
    m_record->setObjectName(QStringLiteral("Station_Record_Label"));
    m_record->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_certificate = new QLabel;
    m_certificate->setObjectName(QStringLiteral("Station_Certificate_Label"));
    m_certificate->setWordWrap(true);
    m_certificate->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_certificateCommand = new QPushButton(text(Text::HistoryCertificate, l));
    m_certificateCommand->setObjectName(QStringLiteral("Station_Certificate_Command"));
    m_certificateCommand->setAccessibleName(text(Text::StationCertificateName, l).arg(port()));
    // The tile only signals here; the window that owns it finds the kept record and draws the
    // certificate.
    connect(m_certificateCommand, &QPushButton::clicked, this, &StationTile::certificateRequested);
    m_abort = new QPushButton(text(Text::StationAbortUnit, l));
    m_abort->setObjectName(QStringLiteral("Station_Abort_Command"));
    m_abort->setAccessibleName(text(Text::StationAbortName, l).arg(port()));
    // Abort is also only signalled; the window turns this tile into a unit index and aborts that
    // unit.
    connect(m_abort, &QPushButton::clicked, this, &StationTile::abortRequested);

    auto *head = new QHBoxLayout;
    head->addWidget(m_title);
    head->addWidget(m_serial, 1);
    auto *foot = new QHBoxLayout;
    foot->addWidget(m_record, 1);
    foot->addWidget(m_certificateCommand);
    foot->addWidget(m_abort);
    // Top to bottom: title and serial, serial note, step line, progress, table (which takes the
    // stretch), question, verdict, detail, record row and certificate note.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addLayout(head);
    layout->addWidget(m_serialNote);
    layout->addWidget(m_step);
    layout->addWidget(m_progress);
    layout->addWidget(m_rows, 1);
    layout->addWidget(m_question);
    layout->addWidget(m_verdictLabel);
    layout->addWidget(m_detail);
    layout->addLayout(foot);
    layout->addWidget(m_certificate);
    // Ends the constructor in the waiting state, with every result part hidden.
    clearForNextUnit();
}

QString StationTile::port() const {
    // COM followed by the number, so 7 gives COM7. The same text appears in accessible names and
    // in the window's refusal messages.
    return QStringLiteral("COM%1").arg(m_number);
}

QString StationTile::typedSerial() const {
    // Returned raw and untrimmed; the window judges it through checkSerial.
    return m_serial->text();
}

void StationTile::noteSerial(const QString &note) {
    m_serialNote->setText(note);
    // An empty note hides the label, so no blank line is left under the box.
    m_serialNote->setVisible(!note.isEmpty());
}

// Dropping the plan pointer and the answer means stepStarted does nothing and answer ignores
// clicks until the next begin.
void StationTile::clearForNextUnit() {
    m_running = false;
    m_plan = nullptr;
    m_verdict.reset();
    m_answer.reset();
    // The box becomes editable again and rejoins the Tab chain, so Enter in it signals again.
    m_serial->clear();
    m_serial->setReadOnly(false);
    m_serial->setFocusPolicy(Qt::StrongFocus);
    noteSerial({});
    m_step->setText(text(Text::StationWaiting, m_language));
    m_step->show();
    m_rows->setRowCount(0);
    // Before the start the tile is its box: the rest shows once there is something to show.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_progress, m_rows, m_question, m_verdictLabel, m_detail,
                                          m_record, m_certificate, m_certificateCommand, m_abort})
        w->hide();
    m_certificate->clear();
    // Runs after the serial is cleared, so the tile's accessible name carries an empty serial.
    nameForReaders();
}

// The plan is kept by pointer, not copied. The window passes its run's plan and clears every tile
// before it drops that run.
void StationTile::begin(const QString &serial, const Plan &plan) {
    m_plan = &plan;
    m_running = true;
    m_stepsEnded = 0;
    m_verdict.reset();
    m_serial->setText(serial);
    // The serial is fixed for the run: read-only and out of focus. eventFilter then swallows Enter
    // without signalling.
    m_serial->setReadOnly(true);
    m_serial->setFocusPolicy(Qt::NoFocus);
    noteSerial({});
    m_step->setText(text(Text::StationOpening, m_language));
    m_step->show();
    // The bar counts ended steps: a plan of 5 steps gives a range of 0 to 5, and each stepEnded
    // adds one.
    m_progress->setRange(0, int(plan.steps.size()));
    m_progress->setValue(0);
    m_rows->setRowCount(0);
    m_verdictLabel->clear();
    m_detail->clear();
    m_record->clear();
    for (QWidget *w : std::initializer_list<QWidget *>{m_progress, m_rows, m_abort})
        w->show();
    m_certificate->clear();
    // Hides whatever the previous unit left: a question, a verdict, a detail, a record line and a
    // certificate note.
    for (QWidget *w : std::initializer_list<QWidget *>{m_question, m_verdictLabel, m_detail,
                                                       m_record, m_certificate})
        w->hide();
    // Shown from the start, so that the tile keeps its size; usable once the record is kept.
    m_certificateCommand->show();
    m_certificateCommand->setEnabled(false);
    m_abort->setEnabled(true);
    nameForReaders();
}

void StationTile::stepStarted(int step) {
    // Ignored with no plan, or for a step index outside the plan.
    if (!m_plan || step < 0 || step >= int(m_plan->steps.size()))
        return;
    // The step is shown counting from 1: step 0 of a 4-step plan reads as step 1 of 4, followed by
    // its name.
    m_step->setText(text(Text::StationStepOf, m_language)
                        .arg(step + 1)
                        .arg(m_plan->steps.size())
                        .arg(m_plan->steps[std::size_t(step)].name));
}

void StationTile::measured(const Measurement &m) {
    // One row per measurement, coloured by the measurement's outcome, with the mark for the
    // matching step outcome.
    addRow({m.expected.quantity, measuredValueText(m, m_language),
            limitsText(m.expected, m_language), mark(stepOutcome(m.outcome), m_language)},
           m.outcome);
}

void StationTile::stepEnded(const StepResult &r) {
    // The bar advances for every ended step, before any of the checks below.
    m_progress->setValue(++m_stepsEnded);
    // A step's measurements have their rows already; a step without any gets one of its own.
    if (!r.measurements.empty() || !m_plan || r.step >= int(m_plan->steps.size()))
        return;
    // A row of the step's own: its name, its reason where the value would go, empty limits, and
    // its mark.
    addRow({m_plan->steps[std::size_t(r.step)].name,
            stepReasonText(r.reason, m_language),
            {},
            mark(r.outcome, m_language)},
           asOutcome(r.outcome));
}

void StationTile::addRow(const QStringList &cells, Outcome o) {
    // New rows always go at the end.
    const int row = m_rows->rowCount();
    m_rows->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // Every cell of a row gets the same light background, with black text so that it stays
        // readable on any of the colours.
        item->setBackground(background(o));
        item->setForeground(Qt::black);
        // The tooltip repeats the cell, so its text can still be read when the column is narrower
        // than the text.
        item->setToolTip(cells[c]);
        m_rows->setItem(row, c, item);
    }
    // Columns are refitted to the new content, and the view scrolls so that the newest row stays
    // in sight.
    m_rows->resizeColumnsToContents();
    m_rows->scrollToBottom();
}

void StationTile::ask(const QString &question, const QDateTime &by, const PlanAnswer &answer) {
    // The callback is stored before the frame is shown, so a click always finds it.
    m_answer = answer;
    m_questionText->setText(question);
    // Only the time of day is shown, for example 14:05:30.
    m_answerBy->setText(
        text(Text::StationAnswerBy, m_language).arg(by.toString(QStringLiteral("HH:mm:ss"))));
    m_question->setAccessibleName(
        text(Text::StationQuestionName, m_language).arg(port(), question));
    m_yes->setAccessibleName(text(Text::StationAnswerName, m_language)
                                 .arg(text(Text::StationYes, m_language), port(), question));
    m_no->setAccessibleName(text(Text::StationAnswerName, m_language)
                                .arg(text(Text::StationNo, m_language), port(), question));
    m_question->show();
}

void StationTile::withdrawQuestion() {
    // The callback is dropped first, so a click that arrives later calls nothing.
    m_answer.reset();
    m_question->hide();
}

bool StationTile::asking() const {
    // True only while a callback is held and the frame is not hidden.
    return m_answer.has_value() && !m_question->isHidden();
}

void StationTile::answer(bool yes) {
    if (!m_answer)
        return;
    (*m_answer)(yes);
    withdrawQuestion();
}

// EndedEarly, and any value the switch does not name, falls through to the ended-early words.
QString StationTile::verdictWords(Verdict v) const {
    switch (v) {
    case Verdict::Pass:
        return text(Text::StationPass, m_language);
    case Verdict::Fail:
        return text(Text::StationFail, m_language);
    case Verdict::Error:
        return text(Text::StationError, m_language);
    case Verdict::EndedEarly:
        break;
    }
    return text(Text::StationEndedEarly, m_language);
}

// Fixes the verdict, withdraws any open question, disables Abort and shows the verdict in its
// colour.
void StationTile::ended(const UnitRun &run) {
    const Language l = m_language;
    m_running = false;
    m_verdict = run.verdict;
    withdrawQuestion();
    m_abort->setEnabled(false);
    m_verdictLabel->setText(verdictWords(run.verdict));
    QPalette p = m_verdictLabel->palette();
    p.setColor(QPalette::WindowText, verdictColour(run.verdict));
    m_verdictLabel->setPalette(p);

    // The step named: where the run stopped, or the first that did not pass.
    QString detail;
    // When the port never opened, the detail names the port error instead of a step.
    if (run.openFailed) {
        detail = text(Text::StationNotOpened, l).arg(portErrorText(*run.openFailed, l));
    } else {
        // The step where the run stopped is used if its index lies inside the results; otherwise
        // the first step that did not pass is used, which may be none.
        const StepResult *at = run.stoppedAt && *run.stoppedAt < int(run.steps.size())
                                   ? &run.steps[std::size_t(*run.stoppedAt)]
                                   : run.firstNotPassed();
        // A passing unit names no step here, and neither does one whose step lies beyond the
        // current plan.
        if (at && run.verdict != Verdict::Pass && m_plan && at->step < int(m_plan->steps.size())) {
            QString what = stepOutcomeText(at->outcome, l);
            // When the reason has words, they are joined to the outcome's words through
            // StationOutcomeWhy.
            if (const QString why = stepReasonText(at->reason, l); !why.isEmpty())
                what = text(Text::StationOutcomeWhy, l).arg(what, why);
            detail = text(Text::StationAtStep, l)
                         .arg(at->step + 1)
                         .arg(m_plan->steps[std::size_t(at->step)].name, what);
        }
    }
    // A pass with marginal readings lists their quantities instead, joined by the language's list
    // separator.
    if (run.verdict == Verdict::Pass) {
        QStringList marginal;
        for (const Measurement &m : run.marginal())
            marginal << m.expected.quantity;
        if (!marginal.isEmpty())
            detail =
                text(Text::StationMarginal, l).arg(marginal.join(text(Text::StationListJoin, l)));
    }
    // The step line gives way to the verdict.
    m_step->hide();
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    m_verdictLabel->show();
    // The recording notice shows until recorded replaces it with the id. A unit whose port never
    // opened gets no line.
    m_record->setText(run.openFailed ? QString() : text(Text::StationRecording, l));
    m_record->setVisible(!m_record->text().isEmpty());
    nameForReaders();
}

void StationTile::recorded(const QString &id) {
    m_record->setText(text(Text::StationRecorded, m_language).arg(id));
    m_record->show();
    // Once the record is kept, a certificate can be drawn from it.
    allowCertificate(true);
}

void StationTile::noteCertificate(const QString &note) {
    m_certificate->setText(note);
    // The accessible name matches the note, so a screen reader reads the same words.
    m_certificate->setAccessibleName(note);
    m_certificate->setVisible(!note.isEmpty());
}

void StationTile::allowCertificate(bool allowed) {
    m_certificateCommand->setEnabled(allowed);
}

void StationTile::nameForReaders() {
    const Language l = m_language;
    // The serial is trimmed for the spoken name only; the box keeps its text as it is.
    const QString serial = m_serial->text().trimmed();
    setAccessibleName(text(Text::StationTileName, l).arg(port(), serial));
    // Before a verdict exists, the verdict's accessible name gets empty words.
    const QString verdict = m_verdict ? verdictWords(*m_verdict) : QString();
    m_verdictLabel->setAccessibleName(text(Text::StationVerdictName, l).arg(port(), verdict));
    m_detail->setAccessibleName(m_detail->text());
}

QList<QWidget *> StationTile::tabOrder() const {
    // Hidden or disabled widgets can stay in this list, because Tab skips widgets that are not
    // visible or not enabled.
    return {m_serial, m_yes, m_no, m_certificateCommand, m_abort};
}

bool StationTile::eventFilter(QObject *watched, QEvent *event) {
    // A scanner ends each serial with Enter: it moves on, it never starts anything.
    if (watched == m_serial && event->type() == QEvent::KeyPress) {
        // Return and Enter are consumed in every case, so the line edit never sees them.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The signal is sent only while the box is editable, that is, before begin or after
            // clearForNextUnit.
            if (!m_serial->isReadOnly())
                emit serialEntered();
            return true;
        }
    }
    // Every other event and key goes on to the normal handling.
    return QFrame::eventFilter(watched, event);
}

} // namespace qmx
