/*
 * Shows the wire log's frames in a table that follows the log's ring only while the window is
 * open. WireTableModel copies frames together with their log index, appends new ones through
 * catchUp and drops the oldest beyond WireLog::Capacity. Frame descriptions are made lazily and
 * cached in a small slot array keyed by log index. FunctionFilter narrows the rows by request
 * function code. BusMonitorWindow batches recorded signals through a single-shot timer, keeps the
 * view at the bottom or on a held frame, runs searches in time slices and exports the shown rows
 * as CSV or text.
 */
#include "bus_monitor_window.h"

#include "csv_log.h"
#include "frame_description.h"
#include "keyboard.h"
#include "output_file.h"
#include "prompts.h"
#include "refusal_text.h"
#include "report_texts.h"
#include "sampling_cycle.h"
#include "saved_file_note.h"
#include "texts.h"
#include "wire_log_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qmx {

namespace {
// Function codes offered in the filter list, after the "all functions" entry whose data is -1.
constexpr std::uint8_t FilterFunctions[] = {1, 2, 3, 4, 5, 10, 11, 12, 13};

// A received frame that was not taken. Sent frames never count, whatever their fate. This drives
// the red text and the next-error search.
bool discarded(const WireEvent &e) {
    return !e.sent && e.fate != RxFate::Taken;
}
} // namespace

WireTableModel::WireTableModel(Language l, QObject *parent)
    : QAbstractTableModel(parent), m_language(l) {}

// Full reset: drops every row and every cached description, then copies each frame the ring holds,
// in log order.
void WireTableModel::reload(const WireLog &log) {
    beginResetModel();
    m_rows.clear();
    m_described.fill({});
    const auto &frames = log.frames();
    for (qsizetype i = frames.firstIndex(); i <= frames.lastIndex() && !frames.isEmpty(); ++i)
        m_rows.push_back({frames.at(i), i});
    // m_nextIndex is the log index of the next frame still to be taken. With an empty ring it is
    // the ring's first index, so catchUp starts from there.
    m_nextIndex = frames.isEmpty() ? frames.firstIndex() : frames.lastIndex() + 1;
    endResetModel();
}

// Appends the frames from m_nextIndex on and returns how many arrived. It returns 0, touching
// nothing, when the ring has nothing newer.
int WireTableModel::catchUp(const WireLog &log) {
    const auto &frames = log.frames();
    if (frames.isEmpty() || frames.lastIndex() < m_nextIndex)
        return 0;
    // Frames the ring dropped before they were shown are gone.
    const qint64 from = std::max<qint64>(m_nextIndex, frames.firstIndex());
    // Example: with m_nextIndex 100 and a ring holding 120 to 150, from is 120. The twenty frames
    // that were dropped are skipped, and coming is 31.
    const int coming = int(frames.lastIndex() + 1 - from);
    // Keeps the model no larger than the ring. For instance, 990 rows plus 31 coming against a
    // capacity of 1000 gives over = 21, so the 21 oldest rows are removed before the insert.
    const int over = int(m_rows.size()) + coming - WireLog::Capacity;
    if (over > 0) {
        // Capped at the current row count, so the removal never reaches past the rows that exist.
        const int dropped = std::min(over, int(m_rows.size()));
        beginRemoveRows({}, 0, dropped - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + dropped);
        endRemoveRows();
    }
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at + coming - 1);
    for (qint64 i = from; i <= frames.lastIndex(); ++i)
        m_rows.push_back({frames.at(i), i});
    endInsertRows();
    m_nextIndex = frames.lastIndex() + 1;
    return coming;
}

std::shared_ptr<const FrameDescription> WireTableModel::description(int row) const {
    const Row &r = m_rows.at(std::size_t(row));
    // The slot is chosen by log index modulo DescribedRows, so later frames with the same
    // remainder reuse it. A slot holding another index, or nothing, is rebuilt for this row.
    Described &slot = m_described[std::size_t(r.logIndex % DescribedRows)];
    if (slot.logIndex != r.logIndex || !slot.description)
        slot = {r.logIndex,
                std::make_shared<const FrameDescription>(describeFrame(r.event, m_language))};
    // A shared pointer is returned so the caller's description stays alive even if another row
    // overwrites the slot meanwhile.
    return slot.description;
}

bool WireTableModel::isError(int row) const {
    return discarded(event(row));
}

bool WireTableModel::matches(int row, const QString &needle) const {
    const Row &r = m_rows.at(std::size_t(row));
    // The cache is read only when it already holds this row and is never filled here. A search
    // over many rows therefore does not evict the descriptions of drawn rows.
    const Described &slot = m_described[std::size_t(r.logIndex % DescribedRows)];
    // A row not drawn lately is described for the look only: the search keeps nothing.
    const std::shared_ptr<const FrameDescription> kept =
        slot.logIndex == r.logIndex ? slot.description : nullptr;
    std::optional<FrameDescription> fresh;
    const FrameDescription &d = kept ? *kept : fresh.emplace(describeFrame(r.event, m_language));
    // The hex is also matched with its spaces removed, so "010A" finds "01 0A".
    const QString bare = QString(d.hex).remove(u' ');
    for (const QString *field :
         {&d.direction, &d.functionName, &d.hex, &bare, &d.meaning, &d.crc, &d.outcome})
        if (field->contains(needle, Qt::CaseInsensitive))
            return true;
    // The time matches only as a plain decimal number of milliseconds.
    return QString::number(r.event.atMs).contains(needle);
}

int WireTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WireTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WireTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const WireEvent &e = event(index.row());
    // FunctionRole gives the function code from byte 1 of the request: the frame itself if it was
    // sent, otherwise the request it answers. It gives -1 when that request is shorter than two
    // bytes. FunctionFilter reads this role.
    if (role == FunctionRole) {
        const QByteArray &request = e.sent ? e.bytes : e.request;
        return request.size() >= 2 ? int(std::uint8_t(request[1])) : -1;
    }
    if (role == Qt::ForegroundRole && discarded(e))
        return QColor(190, 0, 0);
    if (role == Qt::TextAlignmentRole && (index.column() == Time || index.column() == RoundTrip))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Only display and tooltip text need a description; every other role returns before one is
    // made.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const std::shared_ptr<const FrameDescription> described = description(index.row());
    const FrameDescription &d = *described;
    switch (index.column()) {
    case Time:
        return QString::number(e.atMs);
    case Direction:
        return d.direction;
    case Function:
        return d.functionName;
    case Bytes:
        return d.hex;
    case Meaning:
        return d.meaning;
    case Crc:
        return d.crc;
    case RoundTrip:
        return d.roundTripMs ? QString::number(*d.roundTripMs) : QString();
    case Fate:
        return d.outcome;
    default:
        return {};
    }
}

QVariant WireTableModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static constexpr ReportText headers[] = {
        ReportText::ColumnTime,      ReportText::ColumnDirection, ReportText::ColumnFunction,
        ReportText::ColumnBytes,     ReportText::ColumnMeaning,   ReportText::ColumnCrc,
        ReportText::ColumnRoundTrip, ReportText::ColumnFate};
    // The array follows the column enum order, so a new column needs its heading added at the same
    // position.
    return section >= 0 && section < ColumnCount ? text(headers[section], m_language) : QVariant();
}

// -1 shows every row. invalidateFilter runs filterAcceptsRow again over all source rows.
void FunctionFilter::setFunction(int code) {
    m_function = code;
    invalidateFilter();
}

bool FunctionFilter::filterAcceptsRow(int row, const QModelIndex &parent) const {
    if (m_function < 0)
        return true;
    // Column 0 is enough, since FunctionRole is answered the same for any column of a row.
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    return sourceModel()->data(i, WireTableModel::FunctionRole).toInt() == m_function;
}

// Builds two control bars, then the frame table above the counters and the detail pane in a
// splitter, then connects signals. The log itself is listened to only while the window is shown.
BusMonitorWindow::BusMonitorWindow(WireLog &log, Prompter &prompter, Language l, QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_prompter(prompter), m_language(l),
      m_model(new WireTableModel(l, this)), m_filter(new FunctionFilter(this)) {
    setObjectName(QStringLiteral("BusMonitor_Form"));
    setWindowTitle(text(ReportText::BusMonitor, l));
    ui::closeOnEscape(this);
    m_filter->setSourceModel(m_model);

    m_pause = new QPushButton(text(Text::MonitorPause, l));
    m_pause->setObjectName(QStringLiteral("BusMonitor_Pause"));
    m_pause->setCheckable(true);
    auto *clear = new QPushButton(text(Text::MonitorClear, l));
    clear->setObjectName(QStringLiteral("BusMonitor_Clear"));
    auto *filterLabel = new QLabel(text(Text::MonitorFilter, l));
    filterLabel->setObjectName(QStringLiteral("BusMonitor_Filter_Label"));
    m_functions = new QComboBox;
    m_functions->setObjectName(QStringLiteral("BusMonitor_Filter"));
    m_functions->addItem(text(Text::MonitorAllFunctions, l), -1);
    // Each entry shows the code and its name, with the code as item data for setFunctionFilter to
    // find.
    for (const std::uint8_t code : FilterFunctions)
        m_functions->addItem(QStringLiteral("%1 %2").arg(code).arg(functionName(code, l)),
                             int(code));
    filterLabel->setBuddy(m_functions);
    m_functions->setAccessibleName(text(ReportText::ColumnFunction, l));
    auto *exportButton = new QPushButton(text(Text::MonitorExport, l));
    exportButton->setObjectName(QStringLiteral("BusMonitor_Export"));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("BusMonitor_Status"));
    // The notes take the room left and wrap in it: they never widen the window past a small
    // screen.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setWordWrap(true);

    auto *findLabel = new QLabel(text(Text::MonitorFind, l));
    findLabel->setObjectName(QStringLiteral("BusMonitor_Find_Label"));
    m_find = new QLineEdit;
    m_find->setObjectName(QStringLiteral("BusMonitor_Find"));
    m_find->setToolTip(text(Text::MonitorFindTip, l));
    m_find->setClearButtonEnabled(true);
    findLabel->setBuddy(m_find);
    auto *findNextButton = new QPushButton(text(Text::MonitorFindNext, l));
    findNextButton->setObjectName(QStringLiteral("BusMonitor_Find_Next"));
    auto *nextError = new QPushButton(text(Text::MonitorNextError, l));
    nextError->setObjectName(QStringLiteral("BusMonitor_Next_Error"));
    nextError->setToolTip(text(Text::MonitorNextErrorTip, l));
    m_follow = new QCheckBox(text(Text::MonitorFollow, l));
    m_follow->setObjectName(QStringLiteral("BusMonitor_Follow"));
    m_follow->setToolTip(text(Text::MonitorFollowTip, l));
    m_follow->setChecked(true);
    m_findNote = new QLabel;
    m_findNote->setObjectName(QStringLiteral("BusMonitor_Find_Note"));
    m_findNote->setStyleSheet(QStringLiteral("color: rgb(190, 0, 0);"));
    m_findNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_findNote->setWordWrap(true);

    // What the list holds on the first line, how to move in it on the second.
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_pause);
    bar->addWidget(clear);
    bar->addSpacing(12);
    bar->addWidget(filterLabel);
    bar->addWidget(m_functions);
    bar->addWidget(exportButton);
    bar->addSpacing(12);
    bar->addWidget(m_status, 1);
    auto *findBar = new QHBoxLayout;
    findBar->addWidget(findLabel);
    findBar->addWidget(m_find, 1);
    findBar->addWidget(findNextButton);
    findBar->addWidget(nextError);
    findBar->addSpacing(12);
    findBar->addWidget(m_follow);
    findBar->addSpacing(12);
    findBar->addWidget(m_findNote, 1);

    m_view = new QTableView;
    m_view->setObjectName(QStringLiteral("BusMonitor_Frames"));
    m_view->setModel(m_filter);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->setAccessibleName(windowTitle());
    ui::letTabLeave(m_view);
    // Each column as wide as its heading or a typical entry, the meaning taking what is left.
    const QFontMetrics fm = m_view->fontMetrics();
    // Sets a column to the wider of its heading and the sample text, plus 18 pixels.
    const auto fit = [&](int column, const QString &sample) {
        const QString heading =
            m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        m_view->setColumnWidth(
            column, std::max(fm.horizontalAdvance(heading), fm.horizontalAdvance(sample)) + 18);
    };
    fit(WireTableModel::Time, QStringLiteral("0000000"));
    fit(WireTableModel::Direction, text(ReportText::DirectionReceived, l));
    fit(WireTableModel::Function, functionName(std::uint8_t(Func::ReadCorrections), l));
    fit(WireTableModel::Bytes, QStringLiteral("01 0A 00 08 00 DC 00 DB 00 DD 01 2C 00 00"));
    // The fitted bytes width is the most that eventFilter will ever give that column.
    m_bytesWidth = m_view->columnWidth(WireTableModel::Bytes);
    // Viewport resizes now reach eventFilter, which narrows the bytes column.
    m_view->viewport()->installEventFilter(this);
    fit(WireTableModel::Crc, QStringLiteral("DA 21 / DA 21"));
    fit(WireTableModel::RoundTrip, QStringLiteral("0000"));
    fit(WireTableModel::Fate, text(ReportText::FateWrongLength, l));
    m_view->horizontalHeader()->setSectionResizeMode(WireTableModel::Meaning, QHeaderView::Stretch);

    m_detail = new QPlainTextEdit;
    m_detail->setObjectName(QStringLiteral("BusMonitor_Detail"));
    m_detail->setReadOnly(true);
    m_detail->setTabChangesFocus(true);
    m_detail->setAccessibleName(text(ReportText::ColumnMeaning, l));
    m_counters = new QTableWidget(0, int(counterHeader(l).size()));
    m_counters->setObjectName(QStringLiteral("BusMonitor_Counters"));
    m_counters->setHorizontalHeaderLabels(counterHeader(l));
    m_counters->verticalHeader()->hide();
    m_counters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_counters->setAccessibleName(text(ReportText::ReportCountersHeading, l));
    ui::letTabLeave(m_counters);
    m_counters->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_counters->verticalHeader()->setDefaultSectionSize(fm.height() + 6);

    // The frames, their counters, and the selected frame in full.
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_view);
    split->addWidget(m_counters);
    split->addWidget(m_detail);
    // On a short screen all three give room, the frames most.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    const int rowHeight = fm.height() + 6;
    // Starting heights are 13, 7 and 7 rows; the stretch factors share later size changes 3:1:1.
    split->setSizes({rowHeight * 13, rowHeight * 7, rowHeight * 7});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(findBar);
    layout->addWidget(split, 1);
    resize(1260, 740);

    m_viewTimer.setSingleShot(true);
    m_viewTimer.setInterval(ViewRefreshMs);
    connect(&m_viewTimer, &QTimer::timeout, this, &BusMonitorWindow::showNewFrames);
    connect(m_pause, &QPushButton::toggled, this, &BusMonitorWindow::setPaused);
    // Clearing goes through the log. The view reloads only when cleared comes back, and only while
    // shown.
    connect(clear, &QPushButton::clicked, &m_log, &WireLog::clear);
    connect(&m_log, &WireLog::cleared, this, [this] {
        if (isVisible())
            reload();
    });
    // A filter change drops any running search, because its row positions belong to the old
    // filter.
    connect(m_functions, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_search.reset();
        m_filter->setFunction(m_functions->itemData(i).toInt());
        if (following())
            m_view->scrollToBottom();
        refreshStatus();
    });
    connect(exportButton, &QPushButton::clicked, this, &BusMonitorWindow::chooseExport);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &BusMonitorWindow::showDetail);
    const auto find = [this] { findNext(m_find->text()); };
    connect(m_find, &QLineEdit::returnPressed, this, find);
    connect(findNextButton, &QPushButton::clicked, this, find);
    connect(m_find, &QLineEdit::textChanged, m_findNote, &QLabel::clear);
    connect(nextError, &QPushButton::clicked, this, &BusMonitorWindow::findNextError);
    connect(m_follow, &QCheckBox::toggled, this, &BusMonitorWindow::setFollowing);
    // Scrolling away from the newest frame, by bar, wheel or keys, holds the list there.
    connect(m_view->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        const QScrollBar *scroll = m_view->verticalScrollBar();
        if (scroll->sliderPosition() < scroll->maximum())
            setFollowing(false);
    });
}

// Example: with a 900-pixel viewport and 500 pixels of other columns, room is 400, and the bytes
// get 200 if m_bytesWidth allows it. Meaning stretches over the rest. A negative room clamps to 0.
bool BusMonitorWindow::eventFilter(QObject *watched, QEvent *event) {
    // In a narrow window the bytes give way until the meaning has as much room as they have.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        int others = 0;
        for (int c = 0; c < WireTableModel::ColumnCount; ++c)
            if (c != WireTableModel::Bytes && c != WireTableModel::Meaning)
                others += m_view->columnWidth(c);
        const int room = m_view->viewport()->width() - others;
        m_view->setColumnWidth(WireTableModel::Bytes, std::clamp(room / 2, 0, m_bytesWidth));
    }
    return QWidget::eventFilter(watched, event);
}

void BusMonitorWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only an open window follows the log.
    if (!m_recording)
        m_recording = connect(&m_log, &WireLog::recorded, this, &BusMonitorWindow::recorded);
    // The reload also brings in what the ring recorded while the window was hidden.
    reload();
}

void BusMonitorWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    disconnect(m_recording);
    m_recording = {};
    m_viewTimer.stop();
    // Stops a pending batch and drops any search, whose slices would otherwise go on scheduling
    // themselves.
    m_search.reset();
}

void BusMonitorWindow::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Minimised, nothing is drawn and nothing is added; restored, it catches up.
    if (event->type() == QEvent::WindowStateChange && !isMinimized() && isVisible())
        showNewFrames();
}

void BusMonitorWindow::reload() {
    // A paused view keeps its rows untouched; setPaused reloads on resume.
    if (m_paused)
        return;
    m_search.reset();
    m_viewTimer.stop();
    m_model->reload(m_log);
    if (following())
        m_view->scrollToBottom();
    refreshCounters();
    refreshStatus();
}

void BusMonitorWindow::recorded() {
    // One batch for all that comes within the interval: a sampling tick's frames, drawn once.
    if (!m_paused && !m_viewTimer.isActive())
        m_viewTimer.start();
}

void BusMonitorWindow::showNewFrames() {
    // A search in progress counts rows as they stand; it shows what came once it ends.
    if (m_paused || isMinimized() || m_search)
        return;
    // Held, the list keeps the frame at its top there, as rows go from the top and come below.
    const QModelIndex top = m_view->indexAt(QPoint(0, 0));
    const std::optional<qint64> held =
        !following() && top.isValid()
            ? std::optional(m_model->logIndex(m_filter->mapToSource(top).row()))
            : std::nullopt;
    if (m_model->catchUp(m_log) > 0) {
        if (following()) {
            m_view->scrollToBottom();
        } else if (held) {
            // Finds the first shown row at or after the held frame. That is the held frame itself,
            // unless it was dropped from the ring or is filtered out.
            for (int r = 0; r < m_filter->rowCount(); ++r)
                if (m_model->logIndex(m_filter->mapToSource(m_filter->index(r, 0)).row()) >=
                    *held) {
                    m_view->scrollTo(m_filter->index(r, 0), QAbstractItemView::PositionAtTop);
                    break;
                }
        }
    }
    refreshCounters();
    refreshStatus();
}

void BusMonitorWindow::setPaused(bool paused) {
    // Setting the check fires toggled, which calls this again with the box already matching. The
    // button and the state stay in step whether the change comes from code or from a click.
    if (m_pause->isChecked() != paused) {
        m_pause->setChecked(paused); // runs this again through toggled
        return;
    }
    m_paused = paused;
    m_pause->setText(text(paused ? Text::MonitorResume : Text::MonitorPause, m_language));
    // Resuming shows what came meanwhile, as far as the ring still holds it.
    if (!paused && isVisible())
        reload();
    refreshStatus();
}

void BusMonitorWindow::setFunctionFilter(int code) {
    const int i = m_functions->findData(code);
    // A code not in the list is ignored, leaving the filter as it was.
    if (i >= 0)
        m_functions->setCurrentIndex(i);
}

bool BusMonitorWindow::following() const {
    return m_follow->isChecked();
}

void BusMonitorWindow::setFollowing(bool follow) {
    if (m_follow->isChecked() != follow) {
        m_follow->setChecked(follow); // runs this again through toggled
        return;
    }
    if (follow)
        m_view->scrollToBottom();
}

int BusMonitorWindow::shownFrames() const {
    return m_filter->rowCount();
}

// The search starts after the current row and wraps around. looked counts the rows checked, so
// each row is tried at most once.
void BusMonitorWindow::search(std::function<bool(int sourceRow)> hit, QString missing) {
    const QModelIndex current = m_view->currentIndex();
    m_search =
        Search{std::move(hit), std::move(missing), current.isValid() ? current.row() + 1 : 0, 0};
    m_findNote->clear();
    searchSlice();
}

void BusMonitorWindow::searchSlice() {
    if (!m_search)
        return;
    QElapsedTimer slice;
    slice.start();
    Search &s = *m_search;
    const int rows = m_filter->rowCount();
    while (s.looked < rows) {
        // Example: with 10 rows and current row 7, from is 8, and rows 8, 9, 0 and so on up to 7
        // are tried. The row count is read again at each slice.
        const QModelIndex at = m_filter->index((s.from + s.looked) % rows, 0);
        ++s.looked;
        if (s.hit(m_filter->mapToSource(at).row())) {
            setFollowing(false);
            m_view->setCurrentIndex(at);
            m_view->scrollTo(at, QAbstractItemView::PositionAtCenter);
            endSearch(true);
            return;
        }
        // After SearchSliceMs the loop yields to the event loop and continues from a zero-delay
        // timer. showNewFrames holds back meanwhile, so the rows do not shift under the search.
        if (slice.elapsed() >= SearchSliceMs) {
            QTimer::singleShot(0, this, &BusMonitorWindow::searchSlice);
            return;
        }
    }
    // Every row has been tried without a hit, so the caller's note is shown.
    m_findNote->setText(s.missing);
    endSearch(false);
}

void BusMonitorWindow::endSearch(bool found) {
    m_search.reset();
    // What came meanwhile.
    if (!m_viewTimer.isActive())
        m_viewTimer.start();
    emit searched(found);
}

void BusMonitorWindow::findNext(const QString &needle) {
    if (m_find->text() != needle)
        m_find->setText(needle);
    // Only the trimmed text is searched, and a blank needle starts nothing. The field is still
    // updated when called from code.
    const QString wanted = needle.trimmed();
    if (wanted.isEmpty())
        return;
    search([this, wanted](int row) { return m_model->matches(row, wanted); },
           text(Text::MonitorNotFound, m_language).arg(wanted));
}

void BusMonitorWindow::findNextError() {
    search([this](int row) { return m_model->isError(row); },
           text(Text::MonitorNoError, m_language));
}

void BusMonitorWindow::refreshCounters() {
    const std::vector<QStringList> rows = counterRows(m_log.counters(), m_language);
    // Items are reused, and only changed text is set. Alignment is set once, when an item is made:
    // right-aligned for every column after the first.
    m_counters->setRowCount(int(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c) {
            auto *item = m_counters->item(int(r), int(c));
            if (!item) {
                item = new QTableWidgetItem;
                if (c > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_counters->setItem(int(r), int(c), item);
            }
            if (item->text() != rows[r][c])
                item->setText(rows[r][c]);
        }
}

void BusMonitorWindow::refreshStatus() {
    const QString shown =
        text(Text::MonitorFrames, m_language).arg(shownFrames()).arg(WireLog::Capacity);
    m_status->setText(m_paused ? sentences(shown, text(Text::MonitorPaused, m_language), m_language)
                               : shown);
}

void BusMonitorWindow::showDetail() {
    // The view's index belongs to the filter; mapped to the source row, it is what event and
    // description expect.
    const QModelIndex current = m_filter->mapToSource(m_view->currentIndex());
    if (!current.isValid()) {
        m_detail->clear();
        return;
    }
    const WireEvent &e = m_model->event(current.row());
    const std::shared_ptr<const FrameDescription> described = m_model->description(current.row());
    const FrameDescription &d = *described;
    const Language l = m_language;
    QStringList lines{QStringLiteral("%1 %2 · %3 · %4")
                          .arg(e.atMs)
                          .arg(QStringLiteral("ms"), d.direction, d.functionName),
                      d.hex};
    if (!d.note.isEmpty())
        lines << d.note;
    for (const NamedValue &f : d.fields)
        lines << (f.name.isEmpty() ? f.value
                                   : text(CommonText::LabelValue, l).arg(f.name, f.value));
    lines << d.echoDifferences;
    const auto line = [&lines, l](ReportText name, const QString &value) {
        if (!value.isEmpty())
            lines << text(CommonText::LabelValue, l).arg(text(name, l), value);
    };
    line(ReportText::ColumnCrc, d.crc);
    line(ReportText::ColumnRoundTrip, d.roundTripMs ? QString::number(*d.roundTripMs) : QString());
    line(ReportText::ColumnFate, d.outcome);
    m_detail->setPlainText(lines.join(u'\n'));
}

bool BusMonitorWindow::exportTo(const QString &path) {
    // Exports what the filter shows, in its order, not the whole log.
    std::vector<WireEvent> shown;
    shown.reserve(std::size_t(m_filter->rowCount()));
    for (int r = 0; r < m_filter->rowCount(); ++r)
        shown.push_back(m_model->event(m_filter->mapToSource(m_filter->index(r, 0)).row()));
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    // A spreadsheet reads a CSV file without a byte-order mark in the system's code page and
    // garbles the Chinese.
    const QByteArray bytes =
        csv ? utf8ByteOrderMark() + wireLogCsv(shown, m_language)
            : wireLogText(shown, m_log.counters(), m_log.linkStart(), m_language);
    // The write runs inside the callback, which receives the overwrite choice and returns the
    // write's problem. The saved note is shown only when saving succeeds.
    const bool saved =
        writeTellingWhyNot(m_prompter, m_language, path, text(ReportText::BusMonitor, m_language),
                           text(Text::MonitorCannotExport, m_language), [&](Overwrite o) {
                               return writeOutput(path, bytes, wireLogExportKind(), o).problem;
                           });
    if (saved)
        tellSaved(m_prompter, m_language, Text::ExportSaved,
                  text(ReportText::BusMonitor, m_language), path);
    return saved;
}

void BusMonitorWindow::chooseExport() {
    const auto ask = [this] {
        const QString path =
            m_prompter.saveFileName(text(Text::MonitorExportFilter, m_language),
                                    m_suggestedName ? m_suggestedName() : QString());
        if (!path.isEmpty())
            exportTo(path);
    };
    // With a link set, the save dialog is opened through whenLinkFree; without one, it opens at
    // once.
    if (m_link)
        whenLinkFree(*m_link, this, ask);
    else
        ask();
}

} // namespace qmx
