/*
 * Runs a batch of units on ticked ports under one loaded plan, and StationTool opens that window
 * from the Tools menu. The setup (plan, certificate folder, port list) is shown until a batch
 * exists. Ticking a port creates a StationTile, and start checks the plan, the folder and the
 * serials before runBatch builds a PlanRun. The run's signals reach tiles by unit index through
 * m_unitPorts. Each ended unit is recorded and its record is kept per tile; once the recording
 * reports the id, a certificate may be written off the window's thread. allEnded totals the
 * verdicts, and nextUnits drops the run.
 */
#include "station_window.h"

#include "certificate.h"
#include "history_window.h"
#include "keyboard.h"
#include "plan_file.h"
#include "plan_words.h"
#include "port_factory.h"
#include "prompter.h"
#include "refusal_text.h"
#include "report_dialog.h"
#include "settings_file.h"
#include "station_tile.h"
#include "texts.h"
#include "tool_window_place.h"
#include "unit_recording.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace qmx {

namespace {
// The settings keys: the plan's path, the ticked port numbers as a list, and the certificates
// folder.
constexpr char PlanKey[] = "station/plan";
constexpr char PortsKey[] = "station/ports";
constexpr char CertificatesKey[] = "station/certificates";
// A tile is no narrower than this: its measurements' columns stay readable.
constexpr int LeastTileWidth = 300;

// Runs `work` on a thread of its own (drawing a certificate's pages would stall the window) and
// hands its result to `done` on the receiver's thread; nothing is handed to a receiver gone.
template <typename Result, typename Work, typename Done>
void offThread(QObject *receiver, Work work, Done done) {
    // The result sits in a shared pointer held by both lambdas, so it still exists when finished
    // is delivered after the thread's function has returned.
    auto result = std::make_shared<Result>();
    QThread *thread = QThread::create([result, work = std::move(work)] { *result = work(); });
    // The thread object deletes itself once it has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The receiver is the connection's context, so done runs on the receiver's thread, and the
    // connection is dropped if the receiver is destroyed first.
    QObject::connect(thread, &QThread::finished, receiver,
                     [result, done = std::move(done)] { done(*result); });
    thread->start();
}
} // namespace

// The operator's answers from the tiles: a unit's thread asks and goes on waiting; the question
// reaches its tile on the window's thread, whose Yes or No answers it from there.
class StationAnswerer : public QObject, public PlanAnswerer {
public:
    // Both callbacks are set by the window's constructor and run on the answerer's thread, which
    // is the window's.
    std::function<void(const PlanQuestion &, const QDateTime &, const PlanAnswer &)> onAsk;
    std::function<void(std::size_t unit)> onWithdraw;

    // Called from a unit's thread. The deadline is taken here, and the tile is updated through a
    // queued call to the answerer's own thread.
    void ask(const PlanQuestion &q, const PlanAnswer &answer) override {
        // Taken before the unit starts its own wait: the time shown is never past it.
        const QDateTime by = QDateTime::currentDateTime().addMSecs(q.withinMs);
        QMetaObject::invokeMethod(
            this, [this, q, by, answer] { onAsk(q, by, answer); }, Qt::QueuedConnection);
    }
    // Only the unit number is carried across; the window hides that tile's question.
    void withdraw(const PlanQuestion &q) override {
        QMetaObject::invokeMethod(
            this, [this, unit = q.unit] { onWithdraw(unit); }, Qt::QueuedConnection);
    }
};

StationWindow::StationWindow(StationHost host, QSettings *settings, QWidget *parent)
    : QWidget(parent, Qt::Window), m_host(std::move(host)), m_settings(settings),
      m_answerer(std::make_unique<StationAnswerer>()) {
    const Language l = m_host.language;
    setObjectName(QStringLiteral("Station_Form"));
    setWindowTitle(text(Text::StationTitle, l));
    ui::closeOnEscape(this);
    // A question for a unit without a tile is dropped. The grid is reconsidered because a shown
    // question can raise the tiles' least height.
    m_answerer->onAsk = [this](const PlanQuestion &q, const QDateTime &by, const PlanAnswer &a) {
        if (StationTile *t = tileOfUnit(q.unit)) {
            t->ask(q.question, by, a);
            placeTiles();
        }
    };
    m_answerer->onWithdraw = [this](std::size_t unit) {
        if (StationTile *t = tileOfUnit(unit))
            t->withdrawQuestion();
    };
    // Only ids of records kept in this batch find a tile. That tile then shows the id and, if a
    // folder is set, gets its certificate written.
    connect(&m_host.recording, &UnitRecording::recorded, this, [this](const QString &id) {
        if (const auto it = m_recordIds.find(id); it != m_recordIds.end()) {
            it->second->recorded(id);
            certifyInFolder(it->second);
        }
    });

    // The plan: its file, name, version and steps, or why it is refused.
    m_planGroup = new QGroupBox(text(Text::StationPlanGroup, l));
    m_openPlan = new QPushButton(text(Text::StationOpenPlan, l));
    m_openPlan->setObjectName(QStringLiteral("Station_Open_Plan_Command"));
    connect(m_openPlan, &QPushButton::clicked, this, &StationWindow::choosePlan);
    m_planFile = new QLabel;
    m_planFile->setObjectName(QStringLiteral("Station_Plan_File_Label"));
    m_planFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_planSummary = new QLabel;
    m_planSummary->setObjectName(QStringLiteral("Station_Plan_Label"));
    QFont bold = m_planSummary->font();
    bold.setBold(true);
    m_planSummary->setFont(bold);
    m_planRefusal = new QLabel;
    m_planRefusal->setObjectName(QStringLiteral("Station_Plan_Refusal_Label"));
    m_planRefusal->setWordWrap(true);
    m_planRefusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warn = m_planRefusal->palette();
    warn.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_planRefusal->setPalette(warn);
    m_steps = new QListWidget;
    m_steps->setObjectName(QStringLiteral("Station_Steps_List"));
    m_steps->setAccessibleName(text(Text::StationPlanGroup, l));
    ui::letTabLeave(m_steps);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_openPlan);
    fileRow->addWidget(m_planFile, 1);
    m_certificatesCommand = new QPushButton(text(Text::StationCertificatesFolder, l));
    m_certificatesCommand->setObjectName(QStringLiteral("Station_Certificates_Folder_Command"));
    connect(m_certificatesCommand, &QPushButton::clicked, this,
            &StationWindow::chooseCertificatesFolder);
    m_certificatesLabel = new QLabel;
    m_certificatesLabel->setObjectName(QStringLiteral("Station_Certificates_Folder_Label"));
    m_certificatesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *certificatesRow = new QHBoxLayout;
    certificatesRow->addWidget(m_certificatesCommand);
    certificatesRow->addWidget(m_certificatesLabel, 1);
    auto *planLayout = new QVBoxLayout(m_planGroup);
    planLayout->addLayout(fileRow);
    planLayout->addWidget(m_planSummary);
    planLayout->addWidget(m_planRefusal);
    planLayout->addWidget(m_steps, 1);
    planLayout->addLayout(certificatesRow);

    // The ports, each with its state; a tick gives the port a tile.
    m_portsGroup = new QGroupBox(text(Text::StationPortsGroup, l));
    m_portList = new QListWidget;
    m_portList->setObjectName(QStringLiteral("Station_Ports_List"));
    m_portList->setAccessibleName(text(Text::StationPortsGroup, l));
    ui::letTabLeave(m_portList);
    // Each item carries its port number under Qt::UserRole. showPorts blocks this signal while it
    // rebuilds the list, so only a user's tick or tickPort reaches portToggled.
    connect(m_portList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        portToggled(item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked);
    });
    m_refresh = new QPushButton(text(Text::StationRefreshPorts, l));
    m_refresh->setObjectName(QStringLiteral("Station_Refresh_Command"));
    connect(m_refresh, &QPushButton::clicked, this, &StationWindow::refreshPorts);
    auto *portsLayout = new QVBoxLayout(m_portsGroup);
    portsLayout->addWidget(m_portList, 1);
    portsLayout->addWidget(m_refresh, 0, Qt::AlignRight);

    m_setup = new QWidget;
    m_setup->setObjectName(QStringLiteral("Station_Setup"));
    auto *setupLayout = new QHBoxLayout(m_setup);
    setupLayout->setContentsMargins(0, 0, 0, 0);
    setupLayout->addWidget(m_planGroup, 3);
    setupLayout->addWidget(m_portsGroup, 2);
    // The setup's lists are short: the tiles take the height.
    m_setup->setMaximumHeight(QFontMetrics(font()).height() * 13);
    m_planLine = new QLabel;
    m_planLine->setObjectName(QStringLiteral("Station_Plan_Line_Label"));
    m_planLine->setFont(bold);
    // The plan line takes the setup's place while a batch exists (see showState).
    m_planLine->hide();

    m_tileArea = new QWidget;
    m_tileArea->setObjectName(QStringLiteral("Station_Tiles"));
    m_grid = new QGridLayout(m_tileArea);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("Station_Tiles_Scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_tileArea);
    // Resizes of the viewport reach eventFilter, which places the tiles again.
    m_scroll->viewport()->installEventFilter(this);

    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("Station_Summary_Label"));
    QFont large = m_state->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.3);
    m_state->setFont(large);
    m_start = new QPushButton(text(Text::StationStart, l));
    m_start->setObjectName(QStringLiteral("Station_Start_Command"));
    m_abortAll = new QPushButton(text(Text::StationAbortAll, l));
    m_abortAll->setObjectName(QStringLiteral("Station_Abort_All_Command"));
    m_next = new QPushButton(text(Text::StationNextUnits, l));
    m_next->setObjectName(QStringLiteral("Station_Next_Units_Command"));
    m_close = new QPushButton(text(Text::Close, l));
    m_close->setObjectName(QStringLiteral("Station_Close_Command"));
    connect(m_start, &QPushButton::clicked, this, &StationWindow::start);
    connect(m_abortAll, &QPushButton::clicked, this, &StationWindow::abortAll);
    connect(m_next, &QPushButton::clicked, this, &StationWindow::nextUnits);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_state, 1);
    bottom->addWidget(m_start);
    bottom->addWidget(m_abortAll);
    bottom->addWidget(m_next);
    bottom->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_setup);
    layout->addWidget(m_planLine);
    layout->addWidget(m_scroll, 1);
    layout->addLayout(bottom);

    // The ports are listed before the ticks are restored, because tickPort can only tick an item
    // that is listed and enabled.
    showPlan();
    refreshPorts();
    if (m_settings) {
        const QString path = m_settings->value(QLatin1String(PlanKey)).toString();
        // A remembered plan that is now refused still shows its file and its refusal.
        if (!path.isEmpty())
            loadPlan(path);
        // Each tick goes through itemChanged to portToggled, which makes the tile. A port now
        // missing is listed disabled and stays unticked.
        for (const QVariant &v : m_settings->value(QLatin1String(PortsKey)).toList())
            tickPort(v.toInt(), true);
        // Checked again before each run: it may have gone since.
        m_certificatesFolder = m_settings->value(QLatin1String(CertificatesKey)).toString();
    }
    showCertificatesFolder();
    showState();
    resize(1240, 960);
}

StationWindow::~StationWindow() {
    // The units' threads end before the answerer they may still call.
    m_run.reset();
}

void StationWindow::choosePlan() {
    // An empty path means the dialog was cancelled.
    const QString path =
        m_host.prompter.openFileName(text(Text::StationPlanFilter, m_host.language));
    // Remembered only when the plan loads; otherwise the settings keep the previous path.
    if (!path.isEmpty() && loadPlan(path))
        remember();
}

void StationWindow::chooseCertificatesFolder() {
    const Language l = m_host.language;
    // The dialog opens at the current folder, which may be empty.
    const QString chosen = m_host.prompter.folderName(m_certificatesFolder);
    if (chosen.isEmpty())
        return;
    const QString folder = QFileInfo(chosen).absoluteFilePath();
    // A folder that prepareCertificateFolder rejects leaves the current choice and the settings as
    // they were.
    if (const auto problem = prepareCertificateFolder(folder)) {
        m_host.prompter.message(
            PromptIcon::Exclamation, PromptButtons::Ok,
            text(Text::StationCertificatesRefused, l)
                .arg(QDir::toNativeSeparators(folder), fileProblemText(*problem, l)),
            text(Text::StationTitle, l));
        return;
    }
    m_certificatesFolder = folder;
    showCertificatesFolder();
    remember();
}

void StationWindow::showCertificatesFolder() {
    const Language l = m_host.language;
    m_certificatesLabel->setText(m_certificatesFolder.isEmpty()
                                     ? text(Text::StationNoCertificatesFolder, l)
                                     : text(Text::StationCertificatesInto, l)
                                           .arg(QDir::toNativeSeparators(m_certificatesFolder)));
    m_certificatesLabel->setAccessibleName(m_certificatesLabel->text());
}

// True only while the tile is still listed and still holds the record with this id. A result
// arriving after nextUnits, an untick or a later batch is then ignored, and the pointer is only
// compared, never followed.
bool StationWindow::stillShows(const StationTile *t, const QString &id) const {
    const auto it = m_records.find(t);
    return it != m_records.end() && it->second.id == id &&
           std::find(m_tiles.begin(), m_tiles.end(), t) != m_tiles.end();
}

void StationWindow::certifyInFolder(StationTile *t) {
    const auto it = m_records.find(t);
    // Nothing happens without a folder or without a record kept for this tile.
    if (m_certificatesFolder.isEmpty() || it == m_records.end())
        return;
    const Language l = m_host.language;
    // The command stays disabled while the certificate is written, so no second write of the same
    // tile can start.
    t->noteCertificate(text(Text::StationCertificateWriting, l));
    t->allowCertificate(false);
    // The record and the folder are captured by value, so the worker thread reads nothing of the
    // window.
    offThread<CertificateWrite>(
        this,
        [record = it->second, l, folder = m_certificatesFolder] {
            return writeCertificateInFolder(record, l, folder);
        },
        [this, t, l, id = it->second.id](const CertificateWrite &w) {
            if (!stillShows(t, id))
                return;
            t->allowCertificate(true);
            const QString path = QDir::toNativeSeparators(w.path);
            t->noteCertificate(
                w.ok() ? text(Text::StationCertificateWritten, l).arg(path)
                       : text(Text::StationCertificateNotWritten, l)
                             .arg(path, w.problem ? fileProblemText(*w.problem, l) : QString()));
        });
}

void StationWindow::chooseCertificate(StationTile *t) {
    const auto it = m_records.find(t);
    if (it == m_records.end())
        return;
    const Language l = m_host.language;
    // The file name offered comes from the record.
    const QString path =
        m_host.prompter.saveFileName(text(Text::ReportFilter, l), certificateFileName(it->second));
    if (path.isEmpty())
        return;
    t->allowCertificate(false);
    offThread<QByteArray>(
        this, [record = it->second, l] { return certificatePdf(record, l); },
        [this, t, l, path, id = it->second.id](const QByteArray &pdf) {
            // The file is saved even if the tile has gone; only the tile's command and note depend
            // on it still showing this record.
            const bool shown = stillShows(t, id);
            if (shown)
                t->allowCertificate(true);
            if (saveCertificatePdf(m_host.prompter, l, pdf, path) && shown)
                t->noteCertificate(
                    text(Text::StationCertificateWritten, l).arg(QDir::toNativeSeparators(path)));
        });
}

bool StationWindow::loadPlan(const QString &path) {
    const PlanLoad load = loadPlanFile(QFileInfo(path).absoluteFilePath());
    // m_plan takes the load's plan whether or not there is one, so a refused file also replaces a
    // plan that was loaded before.
    m_plan = load.plan;
    m_planFile->setText(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    m_planRefusal->setText(load.refusal ? text(Text::StationPlanRefused, m_host.language)
                                              .arg(planRefusalText(*load.refusal, m_host.language))
                                        : QString());
    showPlan();
    return m_plan.has_value();
}

void StationWindow::showPlan() {
    const Language l = m_host.language;
    m_steps->clear();
    m_planRefusal->setVisible(!m_planRefusal->text().isEmpty());
    if (!m_plan) {
        // Without a plan, the group shows either the refusal or the no-plan line, never both.
        m_planSummary->setText(m_planRefusal->text().isEmpty() ? text(Text::StationNoPlan, l)
                                                               : QString());
        m_planSummary->setVisible(!m_planSummary->text().isEmpty());
        return;
    }
    const QString summary = text(Text::StationPlanSummary, l)
                                .arg(m_plan->name, m_plan->version)
                                .arg(m_plan->steps.size());
    m_planSummary->setText(summary);
    m_planSummary->show();
    // The same summary is what the plan line shows while a batch runs.
    m_planLine->setText(summary);
    for (std::size_t k = 0; k < m_plan->steps.size(); ++k) {
        const PlanStep &step = m_plan->steps[k];
        m_steps->addItem(
            text(Text::StationStepRow, l).arg(k + 1).arg(step.name, actionName(step.action)));
    }
}

void StationWindow::refreshPorts() {
    // mainPort is optional in the host; without it, port 0 is passed and no port is marked Main.
    m_ports = stationPorts(m_host.mainPort ? m_host.mainPort() : 0);
    showPorts();
}

void StationWindow::showPorts() {
    const Language l = m_host.language;
    // Rebuilding the list must not tick or untick tiles through itemChanged.
    const QSignalBlocker quiet(m_portList);
    m_portList->clear();
    for (const StationPort &p : m_ports) {
        QString state;
        switch (p.state) {
        case StationPortState::Ready:
            state = text(Text::StationPortReady, l);
            break;
        case StationPortState::Missing:
            state = text(Text::StationPortMissing, l);
            break;
        case StationPortState::NoAccess:
            state = text(Text::StationPortNoAccess, l);
            break;
        case StationPortState::Held:
            // A Held port without a known holder shows 0.
            state = text(Text::StationPortHeld, l).arg(p.holder.value_or(0));
            break;
        case StationPortState::Network:
            state = text(Text::StationPortNetwork, l);
            break;
        case StationPortState::Main:
            state = text(Text::StationPortMain, l);
            break;
        }
        const QString name = QStringLiteral("COM%1").arg(p.number);
        auto *item = new QListWidgetItem(
            text(Text::StationPortLine, l).arg(name, state, QDir::toNativeSeparators(p.device)));
        item->setData(Qt::UserRole, p.number);
        const bool ticked = tile(p.number) != nullptr;
        // A port with nothing behind it cannot be ticked; one ticked before stays so, and says
        // what it finds there now.
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable;
        // A Missing port without a tile is listed but disabled. A Missing port that has a tile
        // stays enabled, so that it can still be unticked.
        if (p.usable() || ticked)
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        m_portList->addItem(item);
    }
}

void StationWindow::tickPort(int number, bool ticked) {
    for (int i = 0; i < m_portList->count(); ++i) {
        QListWidgetItem *item = m_portList->item(i);
        // Only an enabled item is ticked. setCheckState emits itemChanged, and portToggled does
        // the rest.
        if (item->data(Qt::UserRole).toInt() == number && item->flags().testFlag(Qt::ItemIsEnabled))
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<int> StationWindow::tickedPorts() const {
    std::vector<int> out;
    // Tiles are kept in port order, so once a batch starts, a unit's index is its position in this
    // list.
    for (const StationTile *t : m_tiles)
        out.push_back(t->portNumber());
    return out;
}

StationTile *StationWindow::tile(int number) const {
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(),
                                 [number](StationTile *t) { return t->portNumber() == number; });
    return it == m_tiles.end() ? nullptr : *it;
}

StationTile *StationWindow::tileOfUnit(std::size_t unit) const {
    // A unit index outside m_unitPorts, or a port whose tile has gone, gives nullptr.
    return unit < m_unitPorts.size() ? tile(m_unitPorts[unit]) : nullptr;
}

void StationWindow::portToggled(int number, bool ticked) {
    // Ticks are ignored while a run is going on.
    if (running())
        return;
    StationTile *existing = tile(number);
    if (ticked && !existing) {
        auto *t = new StationTile(number, m_host.language, m_tileArea);
        connect(t, &StationTile::serialEntered, this, [this, t] { serialEntered(t); });
        connect(t, &StationTile::certificateRequested, this, [this, t] { chooseCertificate(t); });
        connect(t, &StationTile::abortRequested, this, [this, t] {
            // The unit index is the port's position in m_unitPorts; a tile that has no unit in the
            // batch aborts nothing.
            const auto it = std::find(m_unitPorts.begin(), m_unitPorts.end(), t->portNumber());
            if (m_run && it != m_unitPorts.end())
                m_run->abort(std::size_t(it - m_unitPorts.begin()));
        });
        // Inserted in port order, so that tiles, Tab order and unit indices all follow port
        // numbers: ticking 5 with tiles 3 and 8 present puts it second.
        m_tiles.insert(std::upper_bound(m_tiles.begin(), m_tiles.end(), t,
                                        [](const StationTile *a, const StationTile *b) {
                                            return a->portNumber() < b->portNumber();
                                        }),
                       t);
    } else if (!ticked && existing) {
        // The record, the list entry and the tile go together, so no map keeps a deleted tile.
        m_records.erase(existing);
        m_tiles.erase(std::find(m_tiles.begin(), m_tiles.end(), existing));
        delete existing;
    }
    // Every tick or untick re-lays the grid, rebuilds the Tab chain, saves the ticks and refreshes
    // the buttons.
    placeTiles();
    setTabChain();
    remember();
    showState();
}

void StationWindow::placeTiles() {
    // With no tiles, a fresh empty grid replaces the layout and the remembered shape is cleared,
    // so the next tile forces a rebuild.
    if (m_tiles.empty()) {
        delete m_tileArea->layout();
        m_grid = new QGridLayout(m_tileArea);
        m_shape = {};
        return;
    }
    // As many rows as the height takes whole tiles, then as few columns as that allows; more
    // tiles than fit scroll.
    QSize least(LeastTileWidth, 0);
    bool tall = false;
    for (const StationTile *t : m_tiles) {
        // least becomes the largest minimum among the tiles, never narrower than 300 px. tall is
        // set when any tile is running or has a verdict.
        least = least.expandedTo(t->minimumSizeHint());
        tall = tall || t->running() || t->verdict();
    }
    // The grid's own spacing is used when it is positive; otherwise 6 px.
    const int spacing = m_grid->spacing() > 0 ? m_grid->spacing() : 6;
    const QSize room = m_scroll->viewport()->size();
    const int n = int(m_tiles.size());
    // For a 900×600 viewport, tiles of at least 320×250 and 6 px spacing: rows = 606/256 = 2 and
    // fit = 906/326 = 2. With 5 tiles, columns = min(2, 3) = 2, which uses 3 rows, so the area
    // scrolls.
    const int rows = std::max(1, (room.height() + spacing) / (least.height() + spacing));
    const int fit = std::max(1, (room.width() + spacing) / (least.width() + spacing));
    const int columns = std::min(fit, (n + rows - 1) / rows);
    // A new grid only when its shape changes: making one resizes the view that asked for it.
    const Shape shape{n, columns, tall};
    // When the count, the columns and the tall state are all unchanged and the grid still holds
    // every tile, the layout is left alone.
    if (shape == m_shape && m_grid->count() == n)
        return;
    m_shape = shape;
    // Deleting the layout leaves the tiles as children of the tile area; only their placement is
    // rebuilt.
    delete m_tileArea->layout();
    m_grid = new QGridLayout(m_tileArea);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(spacing);
    for (int i = 0; i < n; ++i)
        m_grid->addWidget(m_tiles[std::size_t(i)], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        m_grid->setColumnStretch(c, 1);
    const int usedRows = (n + columns - 1) / columns;
    // Tiles with results share the height; boxes waiting for serials keep to the top.
    for (int r = 0; r < usedRows; ++r)
        m_grid->setRowStretch(r, tall ? 1 : 0);
    // While the tiles are only waiting boxes, an extra stretching row below them takes the spare
    // height.
    if (!tall)
        m_grid->setRowStretch(usedRows, 1);
}

bool StationWindow::eventFilter(QObject *watched, QEvent *event) {
    // Placing is cheap when nothing changes, since placeTiles returns early for an unchanged
    // shape.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeTiles();
    return QWidget::eventFilter(watched, event);
}

void StationWindow::setTabChain() {
    // The chain runs through the setup, then each tile in port order, then the bottom buttons.
    QList<QWidget *> chain{m_openPlan, m_steps, m_certificatesCommand, m_portList, m_refresh};
    for (const StationTile *t : m_tiles)
        chain << t->tabOrder();
    chain << m_start << m_abortAll << m_next << m_close;
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

QString StationWindow::serialProblem(const StationTile *t) const {
    const Language l = m_host.language;
    const SerialCheck c = checkSerial(t->typedSerial());
    // A serial that fails the check returns the fault's words. An empty serial is no problem here;
    // start reports missing serials on their own.
    if (!c.ok())
        return serialFaultText(*c.fault, l);
    if (c.serial.isEmpty())
        return {};
    // A serial is doubled when another tile's checked serial equals this one. Since this serial is
    // not empty, an empty box elsewhere never matches it.
    for (const StationTile *other : m_tiles)
        if (other != t && checkSerial(other->typedSerial()).serial == c.serial)
            return text(Text::StationSerialTwice, l).arg(c.serial, other->port(), t->port());
    return {};
}

void StationWindow::serialEntered(StationTile *t) {
    // The note is set even when it is empty, which clears an earlier refusal.
    const QString problem = serialProblem(t);
    t->noteSerial(problem);
    if (!problem.isEmpty())
        return;
    const auto it = std::find(m_tiles.begin(), m_tiles.end(), t);
    // Enter moves on to the next tile's box, or from the last tile to Start.
    if (it != m_tiles.end() && std::next(it) != m_tiles.end())
        (*std::next(it))->serialBox()->setFocus(Qt::TabFocusReason);
    else
        m_start->setFocus(Qt::TabFocusReason);
}

bool StationWindow::start() {
    const Language l = m_host.language;
    // Also refuses while a batch exists, because Start stays disabled from runBatch until
    // nextUnits.
    if (m_run || !m_start->isEnabled())
        return false;
    // Each refusal shows a message and makes start return false.
    const auto refuse = [this, l](const QString &why) {
        m_host.prompter.message(PromptIcon::Information, PromptButtons::Ok, why,
                                text(Text::StationTitle, l));
        return false;
    };
    if (!m_plan)
        return refuse(text(Text::StationNeedsPlan, l));
    if (m_tiles.empty())
        return refuse(text(Text::StationNoUnits, l));
    // No unit is tested for a certificate that could not be kept.
    if (!m_certificatesFolder.isEmpty())
        if (const auto problem = prepareCertificateFolder(m_certificatesFolder))
            return refuse(text(Text::StationCertificatesRefused, l)
                              .arg(QDir::toNativeSeparators(m_certificatesFolder),
                                   fileProblemText(*problem, l)));
    QStringList missing;
    StationTile *firstMissing = nullptr;
    for (StationTile *t : m_tiles) {
        // The first tile with a faulty or doubled serial stops the start. Missing serials are
        // gathered instead, so one message names them all, for example COM3 and COM5.
        if (const QString problem = serialProblem(t); !problem.isEmpty()) {
            t->noteSerial(problem);
            t->serialBox()->setFocus(Qt::OtherFocusReason);
            return refuse(text(Text::StationSerialRefused, l).arg(t->port(), problem));
        }
        if (checkSerial(t->typedSerial()).serial.isEmpty()) {
            missing << t->port();
            if (!firstMissing)
                firstMissing = t;
        }
    }
    if (firstMissing) {
        firstMissing->serialBox()->setFocus(Qt::OtherFocusReason);
        return refuse(
            text(Text::StationSerialMissing, l).arg(missing.join(text(Text::StationListJoin, l))));
    }
    // Only now, with everything checked, is anything cleared or started.
    runBatch();
    return true;
}

void StationWindow::runBatch() {
    // Clears the last batch's bookkeeping before new results can arrive.
    m_recorded.clear();
    m_recordIds.clear();
    m_records.clear();
    m_summary.clear();
    // Unit i is the i-th tile in port order, and m_unitPorts[i] maps it back to the port.
    m_unitPorts = tickedPorts();
    std::vector<PlanUnit> units;
    for (const StationTile *t : m_tiles)
        units.push_back({t->port(), checkSerial(t->typedSerial()).serial});
    PlanRunOptions options;
    // As the command line reads: each read ends at its checked reply.
    options.prepareLink = [](Link &link) { link.setReadWait(ReadWait::UntilReply); };
    m_run = std::make_unique<PlanRun>(
        *m_plan, units,
        [open = m_host.openPort, ports = m_unitPorts](std::size_t unit) {
            return open(ports[unit]);
        },
        m_answerer.get(), options);
    PlanRun *run = m_run.get();
    // The signals carry a unit index; tileOfUnit turns it into a tile, and a unit without a tile
    // is ignored.
    connect(run, &PlanRun::stepStarted, this, [this](std::size_t unit, int step) {
        if (StationTile *t = tileOfUnit(unit))
            t->stepStarted(step);
    });
    connect(run, &PlanRun::measured, this, [this](std::size_t unit, int, const Measurement &m) {
        if (StationTile *t = tileOfUnit(unit))
            t->measured(m);
    });
    connect(run, &PlanRun::stepEnded, this, [this](std::size_t unit, const StepResult &r) {
        if (StationTile *t = tileOfUnit(unit))
            t->stepEnded(r);
    });
    connect(run, &PlanRun::unitEnded, this, &StationWindow::unitEnded);
    connect(run, &PlanRun::allEnded, this, &StationWindow::allEnded);
    // Each unit has a tile here, since m_unitPorts was just taken from m_tiles.
    for (std::size_t i = 0; i < units.size(); ++i)
        tileOfUnit(i)->begin(units[i].serial, run->plan());
    placeTiles();
    showState();

    const int main = m_host.mainPort ? m_host.mainPort() : 0;
    const bool usesMain =
        main > 0 && std::find(m_unitPorts.begin(), m_unitPorts.end(), main) != m_unitPorts.end();
    // When the batch does not use the main port, or there is no way to lend it, the units start at
    // once.
    if (!usesMain || !m_host.lendPort) {
        run->start();
        return;
    }
    // The main window lets its port go between exchanges: the units start then.
    m_lent = true;
    // The callback holds a guarded pointer. If the window or its run is gone by the time the port
    // is free, the port is handed back instead of starting anything.
    m_host.lendPort([self = QPointer<StationWindow>(this), giveBack = m_host.returnPort] {
        if (self && self->m_run)
            self->m_run->start();
        else if (giveBack)
            giveBack();
    });
}

void StationWindow::unitEnded(const UnitRun &run) {
    // Each unit is handled once: inserting it into m_recorded fails on a repeat, for example when
    // stopAndRecord replays results that have already arrived.
    if (!m_run || !m_recorded.insert(run.unit).second)
        return;
    StationTile *t = tileOfUnit(run.unit);
    // The record is made even without a tile, with an empty location.
    std::optional<UnitRecord> test = m_host.recording.recordTest(
        m_run->plan(), run, t ? locationOf(PortDevice::com(t->portNumber())) : QString());
    if (t) {
        t->ended(run);
        if (test) {
            // Two maps: the id finds the tile when recording reports it, and the tile finds its
            // record for certificates.
            m_recordIds[test->id] = t;
            m_records[t] = std::move(*test);
        }
    }
    // A finished tile becomes tall with its verdict, so the grid may change shape.
    placeTiles();
    showState();
}

void StationWindow::allEnded() {
    const Language l = m_host.language;
    int passed = 0, failed = 0, error = 0, ended = 0;
    // Every unit's result counts toward exactly one of the four verdicts.
    for (const UnitRun &r : m_run->results()) {
        switch (r.verdict) {
        case Verdict::Pass:
            ++passed;
            break;
        case Verdict::Fail:
            ++failed;
            break;
        case Verdict::Error:
            ++error;
            break;
        case Verdict::EndedEarly:
            ++ended;
            break;
        }
    }
    QStringList parts;
    const std::pair<int, Text> counts[] = {{passed, Text::StationPassedCount},
                                           {failed, Text::StationFailedCount},
                                           {error, Text::StationErrorCount},
                                           {ended, Text::StationEndedCount}};
    // Only counts above zero appear: 3 passed and 1 failed gives two parts and nothing for error
    // or ended early.
    for (const auto &[count, words] : counts)
        if (count > 0)
            parts << text(words, l).arg(count);
    m_summary = parts.join(text(Text::StationSummaryJoin, l));
    // exchange clears m_lent as it reads it, so the port is returned at most once for each lend.
    if (std::exchange(m_lent, false) && m_host.returnPort)
        m_host.returnPort();
    showState();
    emit batchEnded();
    // A close asked for during the run completes here, once every unit has ended.
    if (m_closeWhenEnded)
        close();
}

void StationWindow::abortAll() {
    // Aborting with no run going on does nothing.
    if (running())
        m_run->abortAll();
}

void StationWindow::nextUnits() {
    // Does nothing while units are still running.
    if (running())
        return;
    for (StationTile *t : m_tiles)
        t->clearForNextUnit();
    // The tiles no longer point into it.
    m_run.reset();
    m_records.clear();
    m_unitPorts.clear();
    m_summary.clear();
    // The ports are listed again, since their states may have changed during the batch.
    refreshPorts();
    placeTiles();
    showState();
    // Focus goes to the first box, ready for the next serial.
    if (!m_tiles.empty())
        m_tiles.front()->serialBox()->setFocus(Qt::OtherFocusReason);
}

QString StationWindow::summary() const {
    return m_summary;
}

void StationWindow::stopAndRecord() {
    if (!running())
        return;
    // Every unit is aborted, and the run is waited for before its results are read.
    m_run->abortAll();
    m_run->wait();
    // A unit whose thread never started (the port was still being lent) had nothing done to it.
    for (const UnitRun &r : m_run->results())
        if (r.started.isValid())
            unitEnded(r);
}

// The setup shows only while no batch exists, and Start is usable only then. Abort all works only
// while running and not already closing; Next only once a batch exists and is no longer running.
void StationWindow::showState() {
    const Language l = m_host.language;
    const bool busy = running();
    const bool batch = m_run != nullptr;
    m_setup->setVisible(!batch);
    m_planLine->setVisible(batch);
    m_start->setEnabled(!batch);
    m_abortAll->setEnabled(busy && !m_closeWhenEnded);
    m_next->setEnabled(batch && !busy);
    QString state;
    if (busy) {
        const auto going = std::count_if(m_tiles.begin(), m_tiles.end(),
                                         [](const StationTile *t) { return t->running(); });
        // While closing, the line says the station is stopping; otherwise it gives how many tiles
        // are still running.
        state = m_closeWhenEnded ? text(Text::StationStopping, l)
                                 : text(Text::StationRunning, l).arg(going);
    } else {
        state = m_summary;
    }
    m_state->setText(state);
    m_state->setAccessibleName(state);
}

void StationWindow::remember() {
    if (!m_settings)
        return;
    // The plan and folder are written only when set, so the stored ones stay in place otherwise.
    // The port list is always rewritten, empty when there are no tiles.
    if (m_plan)
        m_settings->setValue(QLatin1String(PlanKey), m_plan->file);
    QVariantList ports;
    for (int number : tickedPorts())
        ports << number;
    m_settings->setValue(QLatin1String(PortsKey), ports);
    if (!m_certificatesFolder.isEmpty())
        m_settings->setValue(QLatin1String(CertificatesKey), m_certificatesFolder);
}

void StationWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Enter acts on the button that has the focus, and elsewhere starts.
    if (auto *button = qobject_cast<QAbstractButton *>(focusWidget());
        button && button->isEnabled()) {
        button->click();
    } else if (m_start->isEnabled()) {
        start();
    }
    // Enter is taken here in every case, so it goes no further.
    event->accept();
}

void StationWindow::closeEvent(QCloseEvent *event) {
    // With nothing running, the ticks, plan and folder are saved and the window closes.
    if (!running()) {
        remember();
        event->accept();
        return;
    }
    // While running, the close is refused; a close asked for again while already stopping does
    // nothing more.
    event->ignore();
    if (m_closeWhenEnded)
        return;
    const auto going = std::count_if(m_tiles.begin(), m_tiles.end(),
                                     [](const StationTile *t) { return t->running(); });
    // Anything but Ok keeps the window open and the units running.
    if (m_host.prompter.cautiousQuestion(
            text(Text::StationCloseRunning, m_host.language).arg(going),
            text(Text::StationTitle, m_host.language)) != PromptAnswer::Ok)
        return;
    // Each unit ends where it is and is recorded; the window closes once all have.
    m_closeWhenEnded = true;
    m_run->abortAll();
    showState();
}

// The tool is a child of the main window, so it lives as long as that window.
StationTool::StationTool(const ToolsContext &context) : QObject(&context.window), m_ctx(context) {
    QMenu &menu = m_ctx.menu;
    menu.addSeparator();
    QAction *entry = menu.addAction(text(Text::ToolsStation, m_ctx.language));
    entry->setObjectName(QStringLiteral("Station_Menu"));
    connect(entry, &QAction::triggered, this, [this] { open(); });
    // At program end, an open station window stops its units and records them before the program
    // goes on.
    if (m_ctx.atProgramEnd)
        m_ctx.atProgramEnd([this] {
            if (m_window)
                m_window->stopAndRecord();
        });
}

StationTool::~StationTool() = default;

void StationTool::setSettings(QSettings *windows, QSettings *station) {
    m_windows = windows;
    m_station = station;
}

StationWindow *StationTool::open() {
    if (!m_window) {
        // Settings given through setSettings come first; otherwise the user's settings files are
        // opened once and kept.
        if (!m_windows && !m_userWindows)
            m_userWindows = openSettingsFile(userSettingsPath(QStringLiteral("windows")));
        if (!m_station && !m_userStation)
            m_userStation = openSettingsFile(userSettingsPath(QStringLiteral("station")));
        QSettings *windows = m_windows ? m_windows : m_userWindows.get();
        QSettings *station = m_station ? m_station : m_userStation.get();
        // The lambda reads m_ctx.portNumber through a reference, so each call gets the current
        // value rather than the one at opening.
        const std::uint8_t &portNumber = m_ctx.portNumber;
        StationHost host{m_ctx.recording, m_ctx.prompter,
                         m_ctx.language,  [&portNumber] { return int(portNumber); },
                         m_ctx.lendPort,  m_ctx.returnPort,
                         m_open};
        m_window = new StationWindow(std::move(host), station, &m_ctx.window);
        // The window is deleted once it is closed.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        // The window's geometry is placed and kept under station/geometry in the windows settings.
        placeToolWindow(*m_window, m_ctx.window, windows, QStringLiteral("station/geometry"));
    }
    // An existing window is shown again and brought to the front instead of a second one being
    // built.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

} // namespace qmx
