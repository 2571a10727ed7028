/*
 * Shows unit records in a window that searches them off the GUI thread and lists them a page at a
 * time. HistoryQuery owns the RecordFinder on m_thread; search and loadMore post calls to it with
 * invokeMethod, and its answered signal comes back queued to showPage. Every call carries
 * m_sequence, so pages from a superseded search are dropped. showPage appends to m_records and the
 * record table, and the table's selection drives showRecord, which fills the values table and
 * enables the buttons. Certificates are drawn on a second short-lived thread and saved back on the
 * window's thread. HistoryTool adds the menu entry, keeps at most one window open and routes its
 * compare and load requests to ControllerTools.
 */
#include "history_window.h"

#include "certificate.h"
#include "comparison.h"
#include "controller_tools.h"
#include "csv_log.h"
#include "item_words.h"
#include "keyboard.h"
#include "output_file.h"
#include "prompter.h"
#include "prompts.h"
#include "reading_row.h"
#include "record_finder.h"
#include "record_words.h"
#include "refusal_text.h"
#include "report_texts.h"
#include "sampling_cycle.h"
#include "saved_file_note.h"
#include "settings_file.h"
#include "store_words.h"
#include "suggested_name.h"
#include "texts.h"
#include "tool_window_place.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>

namespace qmx {

// The finder on the window's query thread: its stores belong to the thread that opened them.
class HistoryQuery : public QObject {
    Q_OBJECT
public:
    // The window reaches this object only through queued invokeMethod calls, so every method below
    // runs on m_thread.
    explicit HistoryQuery(const HistorySource &source) : m_finder(source) {}

    // Starts a search anew. The false flag tells showPage to replace the list rather than append
    // to it.
    void first(int sequence, const RecordFilter &f) {
        emit answered(sequence,
                      m_finder.first(f, HistoryWindow::PageRecords,
                                     QDeadlineTimer(RecordFinder::SearchWaitMs)),
                      false);
    }
    // One record by its id, as a page of one (or none).
    void byId(int sequence, const QString &id) {
        RecordPage page;
        StoreProblem why;
        std::optional<StoreProblem> shared;
        // A hit becomes a page of one record, not marked waiting. A miss whose problem is still
        // the default one is simply "not found": page.problem stays empty and the list shows as
        // empty rather than failed.
        if (auto r = m_finder.byId(id, QDeadlineTimer(RecordFinder::SearchWaitMs), &why, &shared))
            page.records.push_back({std::move(*r), false});
        else if (why != StoreProblem{})
            page.problem = why;
        // The shared store's problem is reported even when the record was found.
        page.sharedProblem = shared;
        emit answered(sequence, page, false);
    }
    // Continues the search that the last first() started. The true flag makes showPage append this
    // page.
    void next(int sequence) {
        emit answered(
            sequence,
            m_finder.next(HistoryWindow::PageRecords, QDeadlineTimer(RecordFinder::PageWaitMs)),
            true);
    }

signals:
    // Emitted on the query thread. The connection to showPage is queued, so the page is copied
    // across to the window's thread.
    void answered(int sequence, const qmx::RecordPage &page, bool more);

private:
    RecordFinder m_finder;
};

namespace {

// The shading for every cell of a value row whose item differs.
const QColor DiffersBackground(255, 215, 215);

// The result combo's entries in this order, after the "any" entry, which carries no data.
constexpr std::array allResults{
    RecordResult::Verified,  RecordResult::Differs,    RecordResult::NotVerified,
    RecordResult::Unchecked, RecordResult::EndedEarly, RecordResult::NotWritten,
    RecordResult::Same,      RecordResult::NoAnswer,   RecordResult::Saved,
    RecordResult::NotSaved,  RecordResult::Passed,     RecordResult::Failed,
    RecordResult::Error};
// The kind combo's entries in this order, after its own "any" entry.
constexpr std::array allKinds{RecordKind::Write, RecordKind::Comparison, RecordKind::Report,
                              RecordKind::Test};

// Whether the page can take anything the record sent: it takes no corrections.
bool sentPageValues(const UnitRecord &r) {
    // False when the record has no sent values, or when every sent item is a correction. For
    // example, one correction plus one ordinary item gives true.
    return r.sent && std::any_of(r.sent->items.begin(), r.sent->items.end(),
                                 [](const auto &entry) { return !isCorrection(entry.first); });
}

} // namespace

namespace {
// Matches only when the file's first line equals the UTF-8 CSV header.
bool isRecordsCsv(const QByteArray &head) {
    return firstLineOf(head) == recordCsvHeader().toUtf8();
}
} // namespace

OutputKind recordsExportKind() {
    return {FileKind::RecordsExport, recordCsvHeader().size() + 8, isRecordsCsv};
}

HistoryWindow::HistoryWindow(const HistorySource &source, Prompter &prompter, Language l,
                             QWidget *parent)
    : QWidget(parent, Qt::Window), m_prompter(prompter), m_language(l), m_thread(new QThread),
      m_query(new HistoryQuery(source)) {
    setObjectName(QStringLiteral("History_Form"));
    setWindowTitle(text(Text::HistoryTitle, l));
    ui::closeOnEscape(this);

    // The thread and its query go when the last query has ended, even after the window: a
    // window closed while a server is slow to answer does not wait for it.
    m_thread->setObjectName(QStringLiteral("History_Query_Thread"));
    // The object is moved before the thread starts, so even the first queued call runs on
    // m_thread.
    m_query->moveToThread(m_thread);
    // Neither object has a parent. Once the thread's loop ends, the query is deleted and the
    // thread then deletes itself, with no wait in the destructor.
    connect(m_thread, &QThread::finished, m_query, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // This is a cross-thread connection, so showPage runs in the window's event loop.
    connect(m_query, &HistoryQuery::answered, this, &HistoryWindow::showPage);
    m_thread->start();

    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("History_Serial_Text"));
    m_serial->setClearButtonEnabled(true);
    // The from-date defaults to 30 days before today and the to-date to today. Both stay disabled
    // until their box is ticked, and filter ignores them while unticked.
    const QDate today = QDate::currentDate();
    const auto dateEdit = [](const char *name, QDate d) {
        auto *e = new QDateEdit(d);
        e->setObjectName(QLatin1String(name));
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setEnabled(false);
        return e;
    };
    m_fromOn = new QCheckBox(text(Text::HistoryFrom, l));
    m_fromOn->setObjectName(QStringLiteral("History_From_Check"));
    m_from = dateEdit("History_From_Date", today.addDays(-30));
    m_toOn = new QCheckBox(text(Text::HistoryTo, l));
    m_toOn->setObjectName(QStringLiteral("History_To_Check"));
    m_to = dateEdit("History_To_Date", today);
    connect(m_fromOn, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toOn, &QCheckBox::toggled, m_to, &QWidget::setEnabled);
    m_result = new QComboBox;
    m_result->setObjectName(QStringLiteral("History_Result_Combo"));
    // The "any" entry has no data, so currentData is invalid and filter leaves the result unset.
    m_result->addItem(text(Text::HistoryAny, l));
    // The text is translated. The data is the result's name, which filter turns back into a
    // RecordResult.
    for (RecordResult r : allResults)
        m_result->addItem(recordResultText(r, l), recordResultName(r));
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("History_Kind_Combo"));
    m_kind->addItem(text(Text::HistoryAny, l));
    for (RecordKind k : allKinds)
        m_kind->addItem(recordKindText(k, l), recordKindName(k));
    m_search = new QPushButton(text(Text::HistorySearch, l));
    m_search->setObjectName(QStringLiteral("History_Search_Command"));
    // A search starts from the button or from Enter in the serial or id field. Enter in the other
    // fields does nothing.
    connect(m_search, &QPushButton::clicked, this, &HistoryWindow::search);
    connect(m_serial, &QLineEdit::returnPressed, this, &HistoryWindow::search);
    m_id = new QLineEdit;
    m_id->setObjectName(QStringLiteral("History_Id_Text"));
    m_id->setClearButtonEnabled(true);
    connect(m_id, &QLineEdit::returnPressed, this, &HistoryWindow::search);

    // Row 0 holds the serial and the dates, row 1 the result, kind and search button, and row 2
    // the id spread over three columns.
    auto *filters = new QGridLayout;
    const auto label = [](Text t, Language lang, QWidget *buddy) {
        auto *w = new QLabel(text(t, lang));
        w->setBuddy(buddy);
        return w;
    };
    filters->addWidget(label(Text::HistorySerial, l, m_serial), 0, 0);
    filters->addWidget(m_serial, 0, 1);
    filters->addWidget(m_fromOn, 0, 2);
    filters->addWidget(m_from, 0, 3);
    filters->addWidget(m_toOn, 0, 4);
    filters->addWidget(m_to, 0, 5);
    filters->addWidget(label(Text::HistoryResult, l, m_result), 1, 0);
    filters->addWidget(m_result, 1, 1);
    filters->addWidget(label(Text::HistoryKind, l, m_kind), 1, 2);
    filters->addWidget(m_kind, 1, 3);
    filters->addWidget(m_search, 1, 5);
    filters->addWidget(label(Text::HistoryRecordId, l, m_id), 2, 0);
    filters->addWidget(m_id, 2, 1, 1, 3);
    filters->setColumnStretch(1, 1);

    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("History_State_Label"));
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("History_Problem_Label"));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warn = m_problem->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_problem->setPalette(warn);
    // Hidden until showPage has a problem to show.
    m_problem->hide();

    // The eight columns are in the same order as the cells that showPage builds. Column 3 is the
    // port, which gets its location as a tooltip.
    m_table = new QTableWidget(0, 8);
    m_table->setObjectName(QStringLiteral("History_Table"));
    m_table->setHorizontalHeaderLabels({text(Text::BackupTime, l), text(Text::HistoryKind, l),
                                        text(Text::HistoryResult, l), text(Text::BackupPort, l),
                                        text(Text::HistorySerial, l), text(Text::HistoryProgram, l),
                                        text(Text::HistoryUser, l), text(Text::HistoryHost, l)});
    // The six columns match the cells of showRecord. The last column holds the "differs" mark.
    m_values = new QTableWidget(0, 6);
    m_values->setObjectName(QStringLiteral("History_Values_Table"));
    m_values->setHorizontalHeaderLabels({text(Text::CompareItem, l), text(Text::HistoryBefore, l),
                                         text(Text::HistorySent, l), text(Text::HistoryReadBack, l),
                                         text(Text::HistoryFate, l), text(Text::CompareMark, l)});
    // Both tables are read-only and select one whole row at a time.
    for (QTableWidget *t : {m_table, m_values}) {
        t->verticalHeader()->hide();
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->horizontalHeader()->setStretchLastSection(true);
        ui::letTabLeave(t);
    }
    // Each change of selection rebuilds the details pane and the buttons' states.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showRecord);
    // The next page is read as the operator scrolls (or moves the selection) near the end.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &HistoryWindow::nearTheEnd);

    m_backup = new QLabel;
    m_backup->setObjectName(QStringLiteral("History_Backup_Label"));
    m_file = new QLabel;
    m_file->setObjectName(QStringLiteral("History_File_Label"));
    for (QLabel *w : {m_backup, m_file}) {
        w->setTextInteractionFlags(Qt::TextSelectableByMouse);
        w->setWordWrap(true);
    }

    m_compare = new QPushButton(text(Text::MenuCompare, l));
    m_compare->setObjectName(QStringLiteral("History_Compare_Command"));
    m_load = new QPushButton(text(Text::BackupLoad, l));
    m_load->setObjectName(QStringLiteral("History_Load_Command"));
    m_export = new QPushButton(text(Text::HistoryExport, l));
    m_export->setObjectName(QStringLiteral("History_Export_Command"));
    m_certificate = new QPushButton(text(Text::HistoryCertificate, l));
    m_certificate->setObjectName(QStringLiteral("History_Certificate_Command"));
    connect(m_certificate, &QPushButton::clicked, this, &HistoryWindow::chooseCertificate);
    auto *close = new QPushButton(text(Text::Close, l));
    close->setObjectName(QStringLiteral("History_Close_Command"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Compare and load emit the selected record. HistoryTool acts on them, and nothing happens
    // when no row is selected.
    connect(m_compare, &QPushButton::clicked, this, [this] {
        if (const UnitRecord *r = selectedRecord())
            emit compareRequested(*r);
    });
    connect(m_load, &QPushButton::clicked, this, [this] {
        if (const UnitRecord *r = selectedRecord())
            emit loadRequested(*r);
    });
    connect(m_export, &QPushButton::clicked, this, &HistoryWindow::chooseExport);

    auto *details = new QWidget;
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(m_values);
    detailsLayout->addWidget(m_backup);
    detailsLayout->addWidget(m_file);
    // Neither pane can be dragged shut.
    auto *split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->addWidget(m_table);
    split->addWidget(details);
    // A record's values are what the operator reads most.
    split->setStretchFactor(0, 2);
    // The table and the details share the height 2 to 3.
    split->setStretchFactor(1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_compare);
    buttons->addWidget(m_load);
    buttons->addWidget(m_export);
    buttons->addWidget(m_certificate);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_state);
    layout->addWidget(split, 1);
    // What the list does not show, under it.
    layout->addWidget(m_problem);
    layout->addLayout(buttons);
    // The size must equal the count of widgets listed. A shorter list would leave null entries in
    // the chain.
    const std::array<QWidget *, 16> tabOrder{
        m_serial, m_fromOn, m_from,   m_toOn,    m_to,   m_result, m_kind,        m_id,
        m_search, m_table,  m_values, m_compare, m_load, m_export, m_certificate, close};
    // Each widget is chained to the next, from the serial field to Close.
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    // With no row selected, the details are hidden and the compare, load and certificate buttons
    // are disabled.
    showRecord();
    resize(820, 620);
}

// The window does not wait for m_thread. The deleteLater connections made in the constructor
// delete it and the query once its loop ends.
HistoryWindow::~HistoryWindow() {
    // The query running now, if any, ends on its own; then the thread and the store go.
    m_thread->quit();
    // A certificate being drawn is dropped when its thread ends.
    if (m_drawing)
        connect(m_drawing, &QThread::finished, m_drawing, &QObject::deleteLater);
}

void HistoryWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Searches on the first showing only. A window shown again keeps its list and filters.
    if (!std::exchange(m_searchedOnce, true))
        search();
}

RecordFilter HistoryWindow::filter() const {
    RecordFilter f;
    // The dates count only when ticked. For a to-day D, until is the start of D+1 less 1 ms, which
    // is 23:59:59.999 of D.
    f.serial = m_serial->text().trimmed();
    // Whole days of this computer's calendar, the "to" day included.
    if (m_fromOn->isChecked())
        f.since = m_from->date().startOfDay();
    if (m_toOn->isChecked())
        f.until = m_to->date().addDays(1).startOfDay().addMSecs(-1);
    // Set only when a real entry is chosen, since the "any" entries carry no data.
    if (const QVariant r = m_result->currentData(); r.isValid())
        f.result = recordResultFromName(r.toString());
    if (const QVariant k = m_kind->currentData(); k.isValid())
        f.kind = recordKindFromName(k.toString());
    return f;
}

void HistoryWindow::search() {
    // Raising the sequence makes showPage drop any answer, or next page, still coming for an
    // earlier search.
    const int sequence = ++m_sequence;
    const RecordFilter f = filter();
    // Blocks loadMore until this search's first page arrives.
    m_loading = true;
    m_state->setText(text(Text::HistorySearching, m_language));
    m_state->show();
    // The lambdas capture the query pointer and copies of the values, so nothing of the window is
    // read on the query thread.
    HistoryQuery *query = m_query;
    // An id names one record: the filters do not apply to it.
    if (const QString id = m_id->text().trimmed(); !id.isEmpty())
        QMetaObject::invokeMethod(query, [query, sequence, id] { query->byId(sequence, id); });
    else
        QMetaObject::invokeMethod(query, [query, sequence, f] { query->first(sequence, f); });
}

void HistoryWindow::chooseCertificate() {
    const UnitRecord *selected = selectedRecord();
    // Only test records are drawn, and only one at a time.
    if (!selected || selected->kind != RecordKind::Test || m_drawing)
        return;
    const Language l = m_language;
    const QString path =
        m_prompter.saveFileName(text(Text::ReportFilter, l), certificateFileName(*selected));
    if (path.isEmpty())
        return;
    // Drawing the pages would stall the window: it runs on a thread of its own.
    auto pdf = std::make_shared<QByteArray>();
    QThread *drawing =
        QThread::create([pdf, record = *selected, l] { *pdf = certificatePdf(record, l); });
    m_drawing = drawing;
    m_certificate->setEnabled(false);
    // finished comes from the drawing thread, but its handler runs on the window's thread.
    // m_drawing is cleared before showRecord, so the button can be enabled again.
    connect(drawing, &QThread::finished, this, [this, drawing, pdf, path] {
        m_drawing = nullptr;
        drawing->deleteLater();
        showRecord();
        saveCertificate(*pdf, path);
    });
    drawing->start();
}

bool saveCertificatePdf(Prompter &prompter, Language l, const QByteArray &pdf,
                        const QString &path) {
    // declined means the operator chose not to replace an existing file. That case shows no
    // message and returns false.
    const AskedWrite w = writeAskingToReplace(
        prompter, l, path, text(Text::HistoryCertificate, l),
        [&](Overwrite o) { return writeOutput(path, pdf, pdfKind(), o).problem; });
    // On failure, the native path and the file problem's text go into one message box.
    if (w.ok()) {
        tellSaved(prompter, l, Text::CertificateSaved, text(ReportText::CertTitle, l), path);
    } else if (!w.declined) {
        prompter.message(PromptIcon::Exclamation, PromptButtons::Ok,
                         text(Text::CertificateCannotSave, l)
                             .arg(QDir::toNativeSeparators(path), fileProblemText(*w.problem, l)),
                         text(Text::HistoryCertificate, l));
    }
    return w.ok();
}

void HistoryWindow::saveCertificate(const QByteArray &pdf, const QString &path) {
    if (saveCertificatePdf(m_prompter, m_language, pdf, path))
        emit certificateSaved(path);
}

void HistoryWindow::loadMore() {
    // Ignored while a page is already asked for, or when the last page said nothing more matches.
    if (m_loading || !m_more)
        return;
    m_loading = true;
    // The sequence is reused, not raised, so the page counts as part of the current search.
    const int sequence = m_sequence;
    HistoryQuery *query = m_query;
    QMetaObject::invokeMethod(query, [query, sequence] { query->next(sequence); });
}

void HistoryWindow::nearTheEnd() {
    // A page ahead of the operator: the next is asked for while a few rows are still to come.
    const QScrollBar *bar = m_table->verticalScrollBar();
    // With maximum 1000 and pageStep 100, any value of 900 or more asks for the next page. With no
    // scroll bar, both the value and the maximum are 0, so the test passes and the deferred call
    // from showPage loads further pages.
    if (bar->value() >= bar->maximum() - bar->pageStep())
        loadMore();
}

void HistoryWindow::showPage(int sequence, const RecordPage &page, bool more) {
    // This answer belongs to an older search.
    if (sequence != m_sequence)
        return;
    m_loading = false;
    const Language l = m_language;
    // More is false for first and byId answers, which replace everything, problems included.
    if (!more) {
        // A new search: what it says replaces what the last one said.
        QStringList problems;
        if (page.sharedProblem)
            problems
                << text(Text::HistoryLocalInstead, l).arg(storeProblemText(*page.sharedProblem, l));
        if (page.localProblem)
            problems
                << text(Text::HistoryWaitingUnread, l).arg(storeProblemText(*page.localProblem, l));
        if (page.problem)
            problems << text(Text::HistoryCannotRead, l).arg(storeProblemText(*page.problem, l));
        m_problem->setText(problems.join(u'\n'));
        m_problem->setVisible(!problems.isEmpty());
        m_records.clear();
        m_table->clearContents();
        m_table->setRowCount(0);
    } else if (page.problem) {
        m_problem->setText(
            text(Text::HistoryCannotRead, l).arg(storeProblemText(*page.problem, l)));
        m_problem->show();
    }
    // After a read problem, m_more stays false, so scrolling asks for nothing more.
    m_more = page.more && !page.problem;
    // Only the newly appended rows get items. Earlier rows keep theirs.
    const int first = int(m_records.size());
    m_records.insert(m_records.end(), page.records.begin(), page.records.end());
    m_table->setRowCount(int(m_records.size()));
    for (int row = first; row < int(m_records.size()); ++row) {
        const FoundRecord &found = m_records[std::size_t(row)];
        const UnitRecord &r = found.record;
        // The program's version, when the record has one, follows its name after a space.
        const QString program = r.origin.programVersion.isEmpty()
                                    ? r.origin.program
                                    : r.origin.program + u' ' + r.origin.programVersion;
        const QString result = recordResultText(r.result, l);
        // The cells are in the column order set in the constructor. A waiting record's result is
        // wrapped in the "waiting" text.
        const QStringList cells{recordTimeText(r.time),
                                recordKindText(r.kind, l),
                                found.waiting ? text(Text::HistoryResultWaiting, l).arg(result)
                                              : result,
                                r.port,
                                r.serial,
                                program,
                                r.origin.user,
                                r.origin.host};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 3 && !r.portLocation.isEmpty())
                item->setToolTip(r.portLocation);
            m_table->setItem(row, c, item);
        }
    }
    // Columns to their contents on the first page: a stretched last column would take the width
    // they need. No rows would squeeze the headings: the widths stay.
    if (!more && !m_records.empty()) {
        m_table->horizontalHeader()->setStretchLastSection(false);
        m_table->resizeColumnsToContents();
        m_table->horizontalHeader()->setStretchLastSection(true);
    }
    // The state shows a "more" count while pages remain, and a plain count or "empty" otherwise.
    // It is cleared after a new search that failed, since the problem label already says why.
    const qsizetype shown = qsizetype(m_records.size());
    if (m_more)
        m_state->setText(text(Text::HistoryCountMore, l).arg(shown));
    else if (!page.problem || more)
        m_state->setText(shown == 0 ? text(Text::HistoryEmpty, l)
                                    : text(Text::HistoryCount, l).arg(shown));
    else
        m_state->clear();
    m_state->setVisible(!m_state->text().isEmpty());
    // A new search with records selects its first row.
    if (!more && !m_records.empty())
        m_table->selectRow(0);
    // Called even when selection changed, so the details and buttons also match a list left with
    // no rows.
    showRecord();
    // Export writes only the records shown, so it needs at least one.
    m_export->setEnabled(!m_records.empty());
    emit searched();
    // A short first page, or a tall window: the list has no scroll bar to reach the end with.
    if (m_more)
        QTimer::singleShot(0, this, &HistoryWindow::nearTheEnd);
}

const UnitRecord *HistoryWindow::selectedRecord() const {
    // Only one row can be selected, so the first item's row is the selection. The pointer is into
    // m_records, and appending or clearing a page can invalidate it.
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.first()->row();
    return row >= 0 && row < int(m_records.size()) ? &m_records[std::size_t(row)].record : nullptr;
}

void HistoryWindow::showRecord() {
    const Language l = m_language;
    const UnitRecord *r = selectedRecord();
    m_values->clearContents();
    m_values->setRowCount(0);
    // Compare needs sent items, and load needs a sent item that is not a correction. Certificate
    // needs a test record with test data and no drawing under way.
    m_compare->setEnabled(r && r->sent && !r->sent->items.empty());
    m_load->setEnabled(r && sentPageValues(*r));
    m_certificate->setEnabled(r && r->kind == RecordKind::Test && r->test && !m_drawing);
    m_backup->setVisible(r != nullptr);
    m_file->setVisible(r != nullptr);
    if (!r)
        return;
    // One values row for each item that recordItems gives, in its order.
    const std::vector<std::uint8_t> items = recordItems(*r);
    m_values->setRowCount(int(items.size()));
    // A side the record lacks (before, sent or read back) gives no value for the item.
    const auto valueOf = [](const std::optional<ControllerValues> &v, std::uint8_t item) {
        return v ? v->at(item) : std::nullopt;
    };
    for (int row = 0; row < int(items.size()); ++row) {
        const std::uint8_t item = items[std::size_t(row)];
        const RecordedItem *fate = recordedFate(*r, item);
        // A differing item shades its whole row and shows the mark in the last column.
        const bool differs = recordItemDiffers(*r, item);
        const QStringList cells{itemName(item, l),
                                recordValueText(item, valueOf(r->before, item), l),
                                recordValueText(item, valueOf(r->sent, item), l),
                                recordValueText(item, valueOf(r->readBack, item), l),
                                fate ? itemFateText(fate->fate, l) : QString(),
                                differs ? text(Text::CompareDiffers, l) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *cell = new QTableWidgetItem(cells[c]);
            // Each cell carries its item number under Qt::UserRole.
            cell->setData(Qt::UserRole, item);
            // The mark stays beside the values it marks, however wide its column.
            if (c > 0)
                cell->setTextAlignment(c == cells.size() - 1 ? Qt::AlignLeft | Qt::AlignVCenter
                                                             : Qt::AlignCenter);
            if (differs)
                cell->setBackground(DiffersBackground);
            m_values->setItem(row, c, cell);
        }
    }
    // The stretch is lifted while the columns are sized, then restored, just as in showPage.
    m_values->horizontalHeader()->setStretchLastSection(false);
    m_values->resizeColumnsToContents();
    m_values->horizontalHeader()->setStretchLastSection(true);
    // The same "none" text stands for a missing backup path, file name or hash.
    const QString none = text(Text::HistoryNoFile, l);
    m_backup->setText(
        text(Text::HistoryBackupFile, l)
            .arg(r->backupPath.isEmpty() ? none : QDir::toNativeSeparators(r->backupPath)));
    m_file->setText(text(Text::HistoryFile, l)
                        .arg(r->fileName.isEmpty() ? none : QDir::toNativeSeparators(r->fileName),
                             r->fileSha256.isEmpty() ? none : r->fileSha256));
}

bool HistoryWindow::exportCsv(const QString &path) {
    // A spreadsheet reads a CSV file without a byte-order mark in the system's code page and
    // garbles the Chinese.
    QString csv = recordCsvHeader() + u'\n';
    // Only the pages loaded so far are written, not every match. One record may give several rows.
    for (const FoundRecord &found : m_records)
        for (const QString &row : recordCsvRows(found.record))
            csv += row + u'\n';
    const QByteArray bytes = utf8ByteOrderMark() + csv.toUtf8();
    // On failure, a message is shown and false is returned. On success, the operator is told where
    // the file went.
    const bool saved =
        writeTellingWhyNot(m_prompter, m_language, path, text(Text::HistoryTitle, m_language),
                           text(Text::MonitorCannotExport, m_language), [&](Overwrite o) {
                               return writeOutput(path, bytes, recordsExportKind(), o).problem;
                           });
    if (saved)
        tellSaved(m_prompter, m_language, Text::ExportSaved, text(Text::HistoryTitle, m_language),
                  path);
    return saved;
}

void HistoryWindow::chooseExport() {
    // The save dialog asks before it replaces a file that is there.
    const QString path = m_prompter.saveFileName(text(Text::HistoryExportFilter, m_language),
                                                 m_suggestedName ? m_suggestedName() : QString());
    if (!path.isEmpty())
        exportCsv(path);
}

HistoryTool::HistoryTool(const ToolsContext &context, ControllerTools &tools)
    : QObject(&context.window), m_ctx(context), m_tools(tools) {
    QMenu &menu = m_ctx.menu;
    auto *entry = new QAction(text(Text::ToolsHistory, m_ctx.language), &menu);
    entry->setObjectName(QStringLiteral("History_Menu"));
    // Beside the backups, the other way back to values once written.
    const QList<QAction *> entries = menu.actions();
    const auto backups = std::find_if(entries.begin(), entries.end(), [](const QAction *a) {
        return a->objectName() == QStringLiteral("Menu_Backups");
    });
    // The entry goes right after the backups entry. When that entry is missing or last, next is
    // null and insertAction appends the entry at the end.
    QAction *next = backups == entries.end() || std::next(backups) == entries.end()
                        ? nullptr
                        : *std::next(backups);
    menu.insertAction(next, entry);
    connect(entry, &QAction::triggered, this, [this] { open(); });
}

HistoryTool::~HistoryTool() = default;

QSettings *HistoryTool::windowSettings() {
    // A test's settings come first. Otherwise the user's windows file is opened once and kept.
    if (m_windowSettings)
        return m_windowSettings;
    if (!m_userWindowSettings)
        m_userWindowSettings = openSettingsFile(userSettingsPath(QStringLiteral("windows")));
    return m_userWindowSettings.get();
}

HistoryWindow *HistoryTool::open() {
    // There is at most one window. WA_DeleteOnClose deletes it on close and the QPointer becomes
    // null, so the next open builds a new one with the current m_source.
    if (!m_window) {
        m_window = new HistoryWindow(m_source, m_ctx.prompter, m_ctx.language, &m_ctx.window);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        if (m_ctx.nameParts)
            m_window->setSuggestedName([this] {
                return suggestedFileName(SavedKind::HistoryExport, m_ctx.nameParts(),
                                         m_ctx.language);
            });
        connect(m_window, &HistoryWindow::compareRequested, this, &HistoryTool::compare);
        // Its messages are boxes: shown between ticks, never inside one.
        connect(m_window, &HistoryWindow::loadRequested, this, [this](const UnitRecord &r) {
            // The record is copied into the deferred call, which runs load once the link is free.
            whenLinkFree(m_ctx.link, this, [this, r] { load(r); });
        });
        // Geometry is placed once, when the window is created, not on each open.
        placeToolWindow(*m_window, m_ctx.window, windowSettings(),
                        QStringLiteral("history/geometry"));
    }
    // An open window is shown again, brought to the front and focused.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void HistoryTool::compare(const UnitRecord &record) {
    // A record with no sent values offers nothing to compare.
    if (!record.sent)
        return;
    // What the write set out to send, each item as a number: the side a write would take.
    CompareSide side;
    // Each sent item becomes a cell with no note, keyed by its item number.
    for (const auto &[item, value] : record.sent->items)
        side[item] = CompareCell{value, SideNote::None, {}};
    const Language l = m_ctx.language;
    m_tools.compareWithController(
        text(Text::CompareRecordTitle, l).arg(recordTimeText(record.time)),
        text(Text::CompareRecordSent, l), side);
}

bool HistoryTool::load(const UnitRecord &record) {
    const Language l = m_ctx.language;
    const auto tell = [this, l](const QString &message) {
        m_ctx.prompter.message(PromptIcon::Information, PromptButtons::Ok, message,
                               text(Text::HistoryLoadTitle, l));
    };
    // When the record has no page values, putValuesIntoPage is never called and this default
    // reason is shown. Otherwise that call can replace it.
    QString why = text(Text::HistoryNoPageValues, l);
    if (sentPageValues(record) &&
        m_tools.putValuesIntoPage(*record.sent, ValuesFrom::Record, &why)) {
        tell(text(Text::HistoryLoaded, l));
        return true;
    }
    tell(text(Text::HistoryCannotLoad, l).arg(recordTimeText(record.time), why));
    return false;
}

} // namespace qmx

#include "history_window.moc"
