#include "history_window.h"

#include "comparison.h"
#include "controller_tools.h"
#include "csv_log.h"
#include "item_words.h"
#include "keyboard.h"
#include "output_file.h"
#include "prompter.h"
#include "prompts.h"
#include "reading_row.h"
#include "refusal_text.h"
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
#include <QSettings>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace qmx {

// Opens the store on its own thread at the first query and keeps it there: Qt SQL's connections
// belong to the thread that made them.
class HistoryQuery : public QObject {
    Q_OBJECT
public:
    explicit HistoryQuery(const HistorySource &source) : m_source(source) {}

    void run(int sequence, const RecordFilter &f) {
        HistoryAnswer a;
        if (!m_store)
            open();
        a.sharedProblem = m_sharedProblem;
        if (!m_store) {
            // Opened again next time: the file may have been mended or the server come back.
            a.problem = m_openProblem;
            emit answered(sequence, a);
            return;
        }
        StoreProblem why;
        a.records = m_store->find(f, &why);
        if (!a.records)
            a.problem = why;
        emit answered(sequence, a);
    }

signals:
    void answered(int sequence, const qmx::HistoryAnswer &answer);

private:
    void open() {
        m_sharedProblem.reset();
        StoreProblem why;
        if (m_source.sharedFirst) {
            const auto settings = loadSharedStoreSettings(&why);
            if (settings) {
                m_store = RecordStore::openShared(*settings, &why);
                if (m_store)
                    return;
                m_sharedProblem = why;
            } else if (why != StoreProblem{}) {
                m_sharedProblem = why;
            }
        }
        why = {};
        m_store = RecordStore::openLocal(m_source.localPath, &why);
        if (!m_store)
            m_openProblem = why;
    }

    HistorySource m_source;
    std::unique_ptr<RecordStore> m_store;
    std::optional<StoreProblem> m_sharedProblem;
    StoreProblem m_openProblem;
};

namespace {

const QColor DiffersBackground(255, 215, 215);

QString kindText(RecordKind k, Language l) {
    switch (k) {
    case RecordKind::Write:
        return text(Text::RecordWrite, l);
    case RecordKind::Comparison:
        return text(Text::RecordComparison, l);
    case RecordKind::Test:
        return text(Text::RecordTest, l);
    case RecordKind::Report:
        break;
    }
    return text(Text::RecordReport, l);
}

constexpr std::array allResults{RecordResult::Verified,    RecordResult::Differs,
                                RecordResult::NotVerified, RecordResult::Unchecked,
                                RecordResult::EndedEarly,  RecordResult::NotWritten,
                                RecordResult::Same,        RecordResult::NoAnswer,
                                RecordResult::Saved,       RecordResult::NotSaved,
                                RecordResult::Passed,      RecordResult::Failed,
                                RecordResult::Error};
constexpr std::array allKinds{RecordKind::Write, RecordKind::Comparison, RecordKind::Report,
                              RecordKind::Test};

QString resultText(RecordResult r, Language l) {
    switch (r) {
    case RecordResult::Verified:
        return text(Text::RecordVerified, l);
    case RecordResult::Differs:
        return text(Text::RecordDiffers, l);
    case RecordResult::NotVerified:
        return text(Text::RecordNotVerified, l);
    case RecordResult::Unchecked:
        return text(Text::RecordUnchecked, l);
    case RecordResult::EndedEarly:
        return text(Text::RecordEndedEarly, l);
    case RecordResult::NotWritten:
        return text(Text::RecordNotWritten, l);
    case RecordResult::Same:
        return text(Text::RecordSame, l);
    case RecordResult::NoAnswer:
        return text(Text::RecordNoAnswer, l);
    case RecordResult::Saved:
        return text(Text::RecordSaved, l);
    case RecordResult::Passed:
        return text(Text::RecordPassed, l);
    case RecordResult::Failed:
        return text(Text::RecordFailed, l);
    case RecordResult::Error:
        return text(Text::RecordError, l);
    case RecordResult::NotSaved:
        break;
    }
    return text(Text::RecordNotSaved, l);
}

QString fateText(ItemFate f, Language l) {
    switch (f) {
    case ItemFate::Written:
        return text(Text::FateWritten, l);
    case ItemFate::SentUnconfirmed:
        return text(Text::FateUnconfirmed, l);
    case ItemFate::NotSent:
        break;
    }
    return text(Text::FateNotSent, l);
}

// The fate's stable name, for the CSV file.
QString fateName(ItemFate f) {
    switch (f) {
    case ItemFate::Written:
        return QStringLiteral("written");
    case ItemFate::SentUnconfirmed:
        return QStringLiteral("sent_unconfirmed");
    case ItemFate::NotSent:
        break;
    }
    return QStringLiteral("not_sent");
}

// "2026-12-13 18:02:07 +08:00": the time as the bench that made it saw it, with its offset, so
// that records from benches in other zones read alike.
QString timeText(const QDateTime &t) {
    // The ISO form ends with the offset, "+08:00".
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + isoTimeWithOffset(t).right(6);
}

QString valueText(std::uint8_t item, const std::optional<int> &v, Language l) {
    if (!v)
        return QStringLiteral("—");
    return itemValueText(item, *v, l);
}

const RecordedItem *fateOf(const UnitRecord &r, std::uint8_t item) {
    const auto it = std::find_if(r.items.begin(), r.items.end(),
                                 [item](const RecordedItem &i) { return i.item == item; });
    return it == r.items.end() ? nullptr : &*it;
}

std::optional<int> valueOf(const std::optional<ControllerValues> &v, std::uint8_t item) {
    return v ? v->at(item) : std::nullopt;
}

// The items a record mentions anywhere: the write's order, then any the tool does not know.
std::vector<std::uint8_t> recordItems(const UnitRecord &r) {
    std::set<std::uint8_t> mentioned;
    for (const auto *values : {&r.before, &r.sent, &r.readBack})
        if (*values)
            for (const auto &[item, v] : (*values)->items)
                mentioned.insert(item);
    for (const RecordedItem &i : r.items)
        mentioned.insert(i.item);
    std::vector<std::uint8_t> out;
    for (const auto *known : {&parameterItems(), &correctionItems()})
        for (std::uint8_t item : *known)
            if (mentioned.erase(item))
                out.push_back(item);
    out.insert(out.end(), mentioned.begin(), mentioned.end());
    return out;
}

// Marked where the record says so, and where what was sent and what was read back disagree.
bool itemDiffers(const UnitRecord &r, std::uint8_t item) {
    if (std::find(r.differing.begin(), r.differing.end(), item) != r.differing.end())
        return true;
    const auto sent = valueOf(r.sent, item);
    const auto back = valueOf(r.readBack, item);
    return sent && back && *sent != *back;
}

// Whether the page can take anything the record sent: it takes no corrections.
bool sentPageValues(const UnitRecord &r) {
    return r.sent && std::any_of(r.sent->items.begin(), r.sent->items.end(),
                                 [](const auto &entry) { return !isCorrection(entry.first); });
}

QString csvField(const QString &s) {
    if (!s.contains(u',') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r'))
        return s;
    return u'"' + QString(s).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString optionalNumber(const std::optional<int> &v) {
    return v ? QString::number(*v) : QString();
}

} // namespace

namespace {
QString recordsCsvHeader() {
    static const QStringList header{QStringLiteral("id"),        QStringLiteral("time"),
                                    QStringLiteral("kind"),      QStringLiteral("result"),
                                    QStringLiteral("port"),      QStringLiteral("port_location"),
                                    QStringLiteral("serial"),    QStringLiteral("program"),
                                    QStringLiteral("version"),   QStringLiteral("user"),
                                    QStringLiteral("host"),      QStringLiteral("item"),
                                    QStringLiteral("item_key"),  QStringLiteral("unit"),
                                    QStringLiteral("before"),    QStringLiteral("sent"),
                                    QStringLiteral("read_back"), QStringLiteral("differs"),
                                    QStringLiteral("fate"),      QStringLiteral("backup_file"),
                                    QStringLiteral("file_name"), QStringLiteral("file_sha256")};
    return header.join(u',');
}

bool isRecordsCsv(const QByteArray &head) {
    return firstLineOf(head) == recordsCsvHeader().toUtf8();
}
} // namespace

OutputKind recordsExportKind() {
    return {FileKind::RecordsExport, recordsCsvHeader().size() + 8, isRecordsCsv};
}

QByteArray recordsCsv(const std::vector<UnitRecord> &records) {
    QString out = recordsCsvHeader() + QStringLiteral("\r\n");
    for (const UnitRecord &r : records) {
        const QStringList common{r.id,
                                 r.time.toString(Qt::ISODate),
                                 recordKindName(r.kind),
                                 recordResultName(r.result),
                                 r.port,
                                 r.portLocation,
                                 r.serial,
                                 r.origin.program,
                                 r.origin.programVersion,
                                 r.origin.user,
                                 r.origin.host};
        const QStringList files{r.backupPath, r.fileName, r.fileSha256};
        std::vector<std::uint8_t> items = recordItems(r);
        const bool none = items.empty();
        if (none)
            items.push_back(0);
        for (std::uint8_t item : items) {
            QStringList row = common;
            if (none) {
                row << QString() << QString() << QString() << QString() << QString() << QString()
                    << QString() << QString();
            } else {
                const ItemInfo *info = findItem(item);
                const RecordedItem *fate = fateOf(r, item);
                row << QString::number(item)
                    << (info ? QString::fromLatin1(info->key.data(), qsizetype(info->key.size()))
                             : QString())
                    << itemUnit(item) << optionalNumber(valueOf(r.before, item))
                    << optionalNumber(valueOf(r.sent, item))
                    << optionalNumber(valueOf(r.readBack, item))
                    << (itemDiffers(r, item) ? QStringLiteral("1") : QStringLiteral("0"))
                    << (fate ? fateName(fate->fate) : QString());
            }
            row << files;
            for (QString &field : row)
                field = csvField(field);
            out += row.join(u',') + QStringLiteral("\r\n");
        }
    }
    return out.toUtf8();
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
    m_query->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_query, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_query, &HistoryQuery::answered, this, &HistoryWindow::showAnswer);
    m_thread->start();

    m_serial = new QLineEdit;
    m_serial->setObjectName(QStringLiteral("History_Serial_Text"));
    m_serial->setClearButtonEnabled(true);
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
    m_result->addItem(text(Text::HistoryAny, l));
    for (RecordResult r : allResults)
        m_result->addItem(resultText(r, l), recordResultName(r));
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("History_Kind_Combo"));
    m_kind->addItem(text(Text::HistoryAny, l));
    for (RecordKind k : allKinds)
        m_kind->addItem(kindText(k, l), recordKindName(k));
    m_search = new QPushButton(text(Text::HistorySearch, l));
    m_search->setObjectName(QStringLiteral("History_Search_Command"));
    connect(m_search, &QPushButton::clicked, this, &HistoryWindow::search);
    connect(m_serial, &QLineEdit::returnPressed, this, &HistoryWindow::search);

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
    m_problem->hide();

    m_table = new QTableWidget(0, 8);
    m_table->setObjectName(QStringLiteral("History_Table"));
    m_table->setHorizontalHeaderLabels({text(Text::BackupTime, l), text(Text::HistoryKind, l),
                                        text(Text::HistoryResult, l), text(Text::BackupPort, l),
                                        text(Text::HistorySerial, l), text(Text::HistoryProgram, l),
                                        text(Text::HistoryUser, l), text(Text::HistoryHost, l)});
    m_values = new QTableWidget(0, 6);
    m_values->setObjectName(QStringLiteral("History_Values_Table"));
    m_values->setHorizontalHeaderLabels({text(Text::CompareItem, l), text(Text::HistoryBefore, l),
                                         text(Text::HistorySent, l), text(Text::HistoryReadBack, l),
                                         text(Text::HistoryFate, l), text(Text::CompareMark, l)});
    for (QTableWidget *t : {m_table, m_values}) {
        t->verticalHeader()->hide();
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->horizontalHeader()->setStretchLastSection(true);
        ui::letTabLeave(t);
    }
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showRecord);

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
    auto *close = new QPushButton(text(Text::Close, l));
    close->setObjectName(QStringLiteral("History_Close_Command"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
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
    auto *split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->addWidget(m_table);
    split->addWidget(details);
    // A record's values are what the operator reads most.
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_compare);
    buttons->addWidget(m_load);
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(m_problem);
    layout->addWidget(m_state);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    const std::array<QWidget *, 14> tabOrder{m_serial,  m_fromOn, m_from,   m_toOn,  m_to,
                                             m_result,  m_kind,   m_search, m_table, m_values,
                                             m_compare, m_load,   m_export, close};
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    showRecord();
    resize(820, 620);
}

HistoryWindow::~HistoryWindow() {
    // The query running now, if any, ends on its own; then the thread and the store go.
    m_thread->quit();
}

void HistoryWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!std::exchange(m_searchedOnce, true))
        search();
}

RecordFilter HistoryWindow::filter() const {
    RecordFilter f;
    f.serial = m_serial->text().trimmed();
    // Whole days of this computer's calendar, the "to" day included.
    if (m_fromOn->isChecked())
        f.since = m_from->date().startOfDay();
    if (m_toOn->isChecked())
        f.until = m_to->date().addDays(1).startOfDay().addMSecs(-1);
    if (const QVariant r = m_result->currentData(); r.isValid())
        f.result = recordResultFromName(r.toString());
    if (const QVariant k = m_kind->currentData(); k.isValid())
        f.kind = recordKindFromName(k.toString());
    return f;
}

void HistoryWindow::search() {
    const int sequence = ++m_sequence;
    const RecordFilter f = filter();
    m_state->setText(text(Text::HistorySearching, m_language));
    m_state->show();
    HistoryQuery *query = m_query;
    QMetaObject::invokeMethod(query, [query, sequence, f] { query->run(sequence, f); });
}

void HistoryWindow::showAnswer(int sequence, const HistoryAnswer &answer) {
    if (sequence != m_sequence)
        return;
    const Language l = m_language;
    QStringList problems;
    if (answer.sharedProblem)
        problems
            << text(Text::HistoryLocalInstead, l).arg(storeProblemText(*answer.sharedProblem, l));
    if (answer.problem)
        problems << text(Text::HistoryCannotRead, l).arg(storeProblemText(*answer.problem, l));
    m_problem->setText(problems.join(u'\n'));
    m_problem->setVisible(!problems.isEmpty());

    m_records = answer.records.value_or(std::vector<UnitRecord>{});
    m_table->clearContents();
    m_table->setRowCount(int(m_records.size()));
    for (int row = 0; row < int(m_records.size()); ++row) {
        const UnitRecord &r = m_records[std::size_t(row)];
        const QString program = r.origin.programVersion.isEmpty()
                                    ? r.origin.program
                                    : r.origin.program + u' ' + r.origin.programVersion;
        const QStringList cells{timeText(r.time),
                                kindText(r.kind, l),
                                resultText(r.result, l),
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
    // Columns to their contents first: a stretched last column would take the width they need.
    // No rows would squeeze the headings: the widths stay.
    if (!m_records.empty()) {
        m_table->horizontalHeader()->setStretchLastSection(false);
        m_table->resizeColumnsToContents();
        m_table->horizontalHeader()->setStretchLastSection(true);
    }
    if (answer.records)
        m_state->setText(m_records.empty()
                             ? text(Text::HistoryEmpty, l)
                             : text(Text::HistoryCount, l).arg(qsizetype(m_records.size())));
    else
        m_state->clear();
    m_state->setVisible(!m_state->text().isEmpty());
    if (!m_records.empty())
        m_table->selectRow(0);
    showRecord();
    m_export->setEnabled(!m_records.empty());
    emit searched();
}

const UnitRecord *HistoryWindow::selectedRecord() const {
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    if (items.isEmpty())
        return nullptr;
    const int row = items.first()->row();
    return row >= 0 && row < int(m_records.size()) ? &m_records[std::size_t(row)] : nullptr;
}

void HistoryWindow::showRecord() {
    const Language l = m_language;
    const UnitRecord *r = selectedRecord();
    m_values->clearContents();
    m_values->setRowCount(0);
    m_compare->setEnabled(r && r->sent && !r->sent->items.empty());
    m_load->setEnabled(r && sentPageValues(*r));
    m_backup->setVisible(r != nullptr);
    m_file->setVisible(r != nullptr);
    if (!r)
        return;
    const std::vector<std::uint8_t> items = recordItems(*r);
    m_values->setRowCount(int(items.size()));
    for (int row = 0; row < int(items.size()); ++row) {
        const std::uint8_t item = items[std::size_t(row)];
        const RecordedItem *fate = fateOf(*r, item);
        const bool differs = itemDiffers(*r, item);
        const QStringList cells{itemName(item, l),
                                valueText(item, valueOf(r->before, item), l),
                                valueText(item, valueOf(r->sent, item), l),
                                valueText(item, valueOf(r->readBack, item), l),
                                fate ? fateText(fate->fate, l) : QString(),
                                differs ? text(Text::CompareDiffers, l) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *cell = new QTableWidgetItem(cells[c]);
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
    m_values->horizontalHeader()->setStretchLastSection(false);
    m_values->resizeColumnsToContents();
    m_values->horizontalHeader()->setStretchLastSection(true);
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
    const QByteArray bytes = utf8ByteOrderMark() + recordsCsv(m_records);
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
    QAction *next = backups == entries.end() || std::next(backups) == entries.end()
                        ? nullptr
                        : *std::next(backups);
    menu.insertAction(next, entry);
    connect(entry, &QAction::triggered, this, [this] { open(); });
}

HistoryTool::~HistoryTool() = default;

QSettings *HistoryTool::windowSettings() {
    if (m_windowSettings)
        return m_windowSettings;
    if (!m_userWindowSettings)
        m_userWindowSettings = openSettingsFile(userSettingsPath(QStringLiteral("windows")));
    return m_userWindowSettings.get();
}

HistoryWindow *HistoryTool::open() {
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
            whenLinkFree(m_ctx.link, this, [this, r] { load(r); });
        });
        placeToolWindow(*m_window, m_ctx.window, windowSettings(),
                        QStringLiteral("history/geometry"));
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

void HistoryTool::compare(const UnitRecord &record) {
    if (!record.sent)
        return;
    // What the write set out to send, each item as a number: the side a write would take.
    CompareSide side;
    for (const auto &[item, value] : record.sent->items)
        side[item] = CompareCell{value, SideNote::None, {}};
    const Language l = m_ctx.language;
    m_tools.compareWithController(text(Text::CompareRecordTitle, l).arg(timeText(record.time)),
                                  text(Text::CompareRecordSent, l), side);
}

bool HistoryTool::load(const UnitRecord &record) {
    const Language l = m_ctx.language;
    const auto tell = [this, l](const QString &message) {
        m_ctx.prompter.message(PromptIcon::Information, PromptButtons::Ok, message,
                               text(Text::HistoryLoadTitle, l));
    };
    QString why = text(Text::HistoryNoPageValues, l);
    if (sentPageValues(record) && m_tools.putValuesIntoPage(*record.sent, &why)) {
        tell(text(Text::HistoryLoaded, l));
        return true;
    }
    tell(text(Text::HistoryCannotLoad, l).arg(timeText(record.time), why));
    return false;
}

} // namespace qmx

#include "history_window.moc"
