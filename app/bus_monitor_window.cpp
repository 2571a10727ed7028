#include "bus_monitor_window.h"

#include "csv_log.h"
#include "file_access.h"
#include "frame_description.h"
#include "keyboard.h"
#include "refusal_text.h"
#include "report_texts.h"
#include "saved_file_note.h"
#include "sampling_cycle.h"
#include "texts.h"
#include "wire_log_text.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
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
constexpr int CounterRefreshMs = 250;
constexpr std::uint8_t FilterFunctions[] = {1, 2, 3, 4, 5, 10, 11, 12, 13};

bool discarded(const WireEvent &e) {
    return !e.sent && e.fate != RxFate::Taken;
}
} // namespace

WireTableModel::WireTableModel(Language l, QObject *parent)
    : QAbstractTableModel(parent), m_language(l) {}

void WireTableModel::reload(const WireLog &log) {
    beginResetModel();
    m_rows.clear();
    const auto &frames = log.frames();
    for (qsizetype i = frames.firstIndex(); i <= frames.lastIndex() && !frames.isEmpty(); ++i)
        m_rows.push_back({frames.at(i), nullptr});
    endResetModel();
}

void WireTableModel::append(const WireEvent &e) {
    if (m_rows.size() >= std::size_t(WireLog::Capacity)) {
        beginRemoveRows({}, 0, 0);
        m_rows.pop_front();
        endRemoveRows();
    }
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back({e, nullptr});
    endInsertRows();
}

const FrameDescription &WireTableModel::description(int row) const {
    const Row &r = m_rows.at(std::size_t(row));
    if (!r.described)
        r.described = std::make_shared<const FrameDescription>(describeFrame(r.event, m_language));
    return *r.described;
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
    if (role == FunctionRole) {
        const QByteArray &request = e.sent ? e.bytes : e.request;
        return request.size() >= 2 ? int(std::uint8_t(request[1])) : -1;
    }
    if (role == Qt::ForegroundRole && discarded(e))
        return QColor(190, 0, 0);
    if (role == Qt::TextAlignmentRole && (index.column() == Time || index.column() == RoundTrip))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const FrameDescription &d = description(index.row());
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
    return section >= 0 && section < ColumnCount ? text(headers[section], m_language) : QVariant();
}

void FunctionFilter::setFunction(int code) {
    m_function = code;
    invalidateFilter();
}

bool FunctionFilter::filterAcceptsRow(int row, const QModelIndex &parent) const {
    if (m_function < 0)
        return true;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    return sourceModel()->data(i, WireTableModel::FunctionRole).toInt() == m_function;
}

BusMonitorWindow::BusMonitorWindow(WireLog &log, Prompter &prompter, Language l, QWidget *parent)
    : QWidget(parent, Qt::Window), m_log(log), m_prompter(prompter), m_language(l),
      m_model(new WireTableModel(l, this)), m_filter(new FunctionFilter(this)) {
    setObjectName(QStringLiteral("BusMonitor_Form"));
    setWindowTitle(text(ReportText::BusMonitor, l));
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
    for (const std::uint8_t code : FilterFunctions)
        m_functions->addItem(QStringLiteral("%1 %2").arg(code).arg(functionName(code, l)),
                             int(code));
    filterLabel->setBuddy(m_functions);
    auto *exportButton = new QPushButton(text(Text::MonitorExport, l));
    exportButton->setObjectName(QStringLiteral("BusMonitor_Export"));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("BusMonitor_Status"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_pause);
    bar->addWidget(clear);
    bar->addSpacing(12);
    bar->addWidget(filterLabel);
    bar->addWidget(m_functions);
    bar->addWidget(exportButton);
    bar->addSpacing(12);
    bar->addWidget(m_status, 1);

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
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 0);
    const int rowHeight = fm.height() + 6;
    split->setSizes({rowHeight * 13, rowHeight * 7, rowHeight * 7});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(split, 1);
    resize(1260, 740);

    m_counterTimer.setSingleShot(true);
    m_counterTimer.setInterval(CounterRefreshMs);
    connect(&m_counterTimer, &QTimer::timeout, this, &BusMonitorWindow::refreshCounters);
    connect(m_pause, &QPushButton::toggled, this, &BusMonitorWindow::setPaused);
    connect(clear, &QPushButton::clicked, &m_log, &WireLog::clear);
    connect(&m_log, &WireLog::cleared, this, [this] {
        if (isVisible())
            reload();
    });
    connect(m_functions, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_filter->setFunction(m_functions->itemData(i).toInt()); });
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &BusMonitorWindow::refreshStatus);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &BusMonitorWindow::refreshStatus);
    connect(m_filter, &QAbstractItemModel::modelReset, this, &BusMonitorWindow::refreshStatus);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &BusMonitorWindow::refreshStatus);
    connect(exportButton, &QPushButton::clicked, this, &BusMonitorWindow::chooseExport);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &BusMonitorWindow::showDetail);
}

void BusMonitorWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only an open window follows the log.
    if (!m_recording)
        m_recording = connect(&m_log, &WireLog::recorded, this, &BusMonitorWindow::recorded);
    reload();
}

void BusMonitorWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    disconnect(m_recording);
    m_recording = {};
    m_counterTimer.stop();
}

void BusMonitorWindow::reload() {
    if (m_paused)
        return;
    m_model->reload(m_log);
    m_view->scrollToBottom();
    refreshCounters();
    refreshStatus();
}

void BusMonitorWindow::recorded() {
    if (m_paused || m_log.frames().isEmpty())
        return;
    // Newest at the bottom; the view follows unless the operator scrolled up to read.
    QScrollBar *bar = m_view->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 1;
    m_model->append(m_log.frames().last());
    if (atBottom)
        m_view->scrollToBottom();
    if (!m_counterTimer.isActive())
        m_counterTimer.start();
}

void BusMonitorWindow::setPaused(bool paused) {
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
    if (i >= 0)
        m_functions->setCurrentIndex(i);
}

int BusMonitorWindow::shownFrames() const {
    return m_filter->rowCount();
}

void BusMonitorWindow::refreshCounters() {
    const std::vector<QStringList> rows = counterRows(m_log.counters(), m_language);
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
    const QModelIndex current = m_filter->mapToSource(m_view->currentIndex());
    if (!current.isValid()) {
        m_detail->clear();
        return;
    }
    const WireEvent &e = m_model->event(current.row());
    const FrameDescription &d = m_model->description(current.row());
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
    const FileWrite w = saveRegularFile(path, bytes);
    if (w.ok()) {
        tellSaved(m_prompter, m_language, Text::ExportSaved, text(ReportText::BusMonitor, m_language),
                  path);
        return true;
    }
    m_prompter.message(
        PromptIcon::Exclamation, PromptButtons::Ok,
        text(Text::MonitorCannotExport, m_language)
            .arg(QDir::toNativeSeparators(path), fileProblem(w.notRegular, w.error, m_language)),
        text(ReportText::BusMonitor, m_language));
    return false;
}

void BusMonitorWindow::chooseExport() {
    const auto ask = [this] {
        const QString path =
            m_prompter.saveFileName(text(Text::MonitorExportFilter, m_language),
                                    m_suggestedName ? m_suggestedName() : QString());
        if (!path.isEmpty())
            exportTo(path);
    };
    if (m_link)
        whenLinkFree(*m_link, this, ask);
    else
        ask();
}

} // namespace qmx
