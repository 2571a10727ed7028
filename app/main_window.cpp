#include "main_window.h"

#include "accessible_names.h"
#include "accessible_roles.h"
#include "app_icon.h"
#include "app_info.h"
#include "busy_note.h"
#include "captions.h"
#include "config_commands.h"
#include "controller_tools.h"
#include "correction_panel.h"
#include "diagnostics_tools.h"
#include "history_window.h"
#include "item_words.h"
#include "items.h"
#include "keyboard.h"
#include "main_layout.h"
#include "operator_commands.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "port_factory.h"
#include "port_map.h"
#include "port_reopen.h"
#include "port_selection.h"
#include "port_status.h"
#include "port_words.h"
#include "prompts.h"
#include "readings_view.h"
#include "report_dialog.h"
#include "sampling_cycle.h"
#include "settings_file.h"
#include "station_window.h"
#include "store_words.h"
#include "text_fit.h"
#include "texts.h"
#include "unit_recording.h"
#include "widgets.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>

#include <array>

namespace qmx {

namespace {

constexpr char CorrectionStartText[] = "220";

// Everything of the voltage corrections that needs the password.
constexpr std::array correctionControls{
    "Frame8",           "Frame1",           "write_correct",    "write_correct_1A",
    "write_correct_1B", "write_correct_1C", "write_correct_2A", "write_correct_2B",
    "write_correct_2C", "Label42",          "Label46",          "Label47",
    "Label49",          "Label50",          "Label54",          "volt1a_corr",
    "volt1b_corr",      "volt1c_corr",      "volt2a_corr",      "volt2b_corr",
    "volt2c_corr",      "Label4",           "Label13",          "Label14",
    "Label15",          "Label16",          "Label66"};

// Drawings behind the captions and the empty boxes of the status bar: no information in them.
constexpr std::array decorations{"Shape10",       "Shape11",       "Shape9",
                                 "Shape12",       "Hint_Label(2)", "Hint_Label(7)",
                                 "Hint_Label(8)", "Hint_Label(1)"};

} // namespace

// The design's colours were chosen on a light desktop, and many of its controls fix either the
// text or the background colour, not both: the program keeps a light palette of its own so that
// a dark desktop cannot put light text on the design's white boxes. It is the application's, not
// only the window's: controls under a style sheet (the frames) take the application's palette.
QPalette designPalette() {
    QPalette p(QColor(240, 240, 240));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(110, 110, 110));
    return p;
}

namespace {

void showCaptions(MainWindow &w, Language l) {
    for (const ui::Caption &c : ui::mainCaptions()) {
        QObject *o = c.name == w.objectName() ? &w : w.control<QObject>(c.name);
        if (o)
            ui::setCaption(o, l == Language::English ? c.en : c.zh);
    }
}

} // namespace

MainWindow::MainWindow(std::uint8_t languageCode, bool passwordMatched, Port &port,
                       Prompter &prompter, QWidget *parent)
    : QMainWindow(parent), m_language(languageOfFlag(languageCode)), m_passOk(passwordMatched),
      m_prompter(prompter), m_link(port, this), m_controls(buildLayout()),
      m_views(operationViews(m_controls)), m_page(m_views.parameters, this), m_clockTimer(this) {
    setObjectName(QStringLiteral("Main_Form"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ui::appIcon());
    setFont(ui::font(ui::FontId::Default));
    buildMenus();
    // The design's texts until the start-up puts the chosen language in place.
    showCaptions(*this, Language::Chinese);

    m_clockTimer.setObjectName(QStringLiteral("Timer1"));
    m_clockTimer.setInterval(ClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &MainWindow::clockTick);
    m_clockTimer.start();

    auto *combo = control<QComboBox>(QStringLiteral("Com_Combo"));
    connect(combo, &QComboBox::activated, this, [this](int) { changePort(); });

    // Before the operations: every write they run is recorded.
    m_recording =
        new UnitRecording(RecordOrigin::ofThisProcess(
                              QStringLiteral("qmx920"),
                              QStringLiteral("%1.%2").arg(AppVersionMajor).arg(AppVersionMinor)),
                          {}, this);
    m_writeContext.recording = m_recording;
    // What is held of the unit goes with the connection it was learnt on.
    m_writeContext.line = &m_link.port();
    m_recording->followLine(m_link.port());
    attachOperations();
    m_portStatus = new PortStatus(m_link.port(), m_language, this, this);
    watchThePort();
    // The bus monitor, the trends and the report, on the tools menu.
    new DiagnosticsTools(toolsContext());
    // The records of every unit: a record's values go to the comparison and the page like a
    // backup's.
    new HistoryTool(toolsContext(), *m_tools);
    // Several units tested side by side with a plan.
    new StationTool(toolsContext());
    noteMissingReadings();
    noteVerifyOff();
    setUpRecording();
}

void MainWindow::setUpRecording() {
    // A shared database when its settings file says so; a file that cannot be used keeps the
    // records on this machine, and is said once at the start.
    StoreProblem why;
    Recorder::Options options;
    options.shared = loadSharedStoreSettings(&why);
    if (!options.shared && why != StoreProblem{})
        m_settingsProblem = storeProblemText(why, m_language);
    m_recording->setOptions(options);

    QMenu *menu = m_menuTools;
    QAction *first = menu->actions().value(0);
    auto *entry = new QAction(text(Text::ToolsUnitSerial, m_language), menu);
    entry->setObjectName(QStringLiteral("Unit_Serial_Menu"));
    // The unit first, then what is done to it.
    menu->insertAction(first, entry);
    menu->insertSeparator(first);
    connect(entry, &QAction::triggered, this, &MainWindow::askUnitSerial);

    m_serialNote = makeStatusNote("Unit_Serial_Note_Label");
    QPalette p = m_serialNote->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    m_serialNote->setPalette(p);
    connect(m_recording, &UnitRecording::serialChanged, this, [this](const QString &serial) {
        m_serialNote->setText(text(Text::UnitSerialNote, m_language).arg(serial));
        m_serialNote->setVisible(!serial.isEmpty());
    });

    m_recordsNote = makeStatusNote("Records_Note_Label");
    connect(m_recording, &UnitRecording::problem, this, [this](const StoreProblem &problem) {
        m_storeProblem = problem;
        qCWarning(lcWire).noquote() << storeProblemText(problem, Language::English);
        showRecordsNote();
    });
    connect(m_recording, &UnitRecording::recovered, this, [this] {
        m_storeProblem.reset();
        showRecordsNote();
    });
    connect(m_recording, &UnitRecording::waitingChanged, this, [this](int count) {
        m_recordsWaiting = count;
        showRecordsNote();
    });
}

void MainWindow::showRecordsNote() {
    QStringList said;
    if (m_storeProblem)
        said << storeProblemText(*m_storeProblem, m_language);
    if (m_recordsWaiting == 1)
        said << text(Text::RecordWaitingNote, m_language);
    else if (m_recordsWaiting > 1)
        said << text(Text::RecordsWaitingNote, m_language).arg(m_recordsWaiting);
    const QString note = said.join(QStringLiteral("  "));
    m_recordsNote->setText(note);
    m_recordsNote->setToolTip(note);
    m_recordsNote->setVisible(!note.isEmpty());
}

void MainWindow::askUnitSerial() {
    const Language l = m_language;
    const auto typed = m_prompter.lineOfText(text(Text::UnitSerialAsk, l),
                                             text(Text::UnitSerialTitle, l), m_recording->serial());
    if (!typed)
        return;
    const SerialCheck c = checkSerial(*typed);
    if (!c.ok()) {
        m_prompter.message(PromptIcon::Information, PromptButtons::Ok, serialFaultText(*c.fault, l),
                           text(Text::UnitSerialTitle, l));
        return;
    }
    m_recording->setSerial(c.serial);
}

QLabel *MainWindow::makeStatusNote(const char *name) {
    auto *note = new QLabel;
    note->setObjectName(QLatin1String(name));
    note->setFont(ui::font(ui::FontId::Default));
    QPalette p = note->palette();
    p.setColor(QPalette::WindowText, QColor(160, 0, 0));
    note->setPalette(p);
    addStatusNote(note);
    note->hide();
    return note;
}

void MainWindow::noteMissingReadings() {
    m_readingNote = makeStatusNote("Reading_Note_Label");
    connect(m_readingsView, &ReadingsView::livenessChanged, this, &MainWindow::showReadingNote);
    showReadingNote();
}

void MainWindow::showReadingNote() {
    QString note;
    if (m_readingsView->stale())
        note = text(Text::LinkDownNote, m_language);
    else if (!m_link.port().isOpen())
        note = text(Text::NoPortReadingNote, m_language);
    else if (!m_readingsView->live())
        note = text(Text::NoReadingYetNote, m_language);
    m_readingNote->setText(note);
    m_readingNote->setVisible(!note.isEmpty());
}

void MainWindow::noteVerifyOff() {
    m_verifyNote = makeStatusNote("Verify_Note_Label");
    m_verifyNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_verifyNote->setText(text(Text::VerifyOffNote, m_language));
    auto *verify = findChild<QAction *>(QStringLiteral("Menu_Verify"));
    m_verifyNote->setVisible(!verify->isChecked());
    connect(verify, &QAction::toggled, m_verifyNote, &QWidget::setHidden);
}

MainWindow::~MainWindow() = default;

void MainWindow::watchThePort() {
    auto *box = control<QLabel>(QStringLiteral("Hint_Label(5)"));
    m_portMessage = new QLabel(box->parentWidget());
    m_portMessage->setObjectName(QStringLiteral("Port_Message_Label"));
    m_portMessage->setGeometry(box->geometry());
    m_portMessage->setAlignment(Qt::AlignCenter);
    m_portMessage->setWordWrap(true);
    m_portMessage->setFrameShape(QFrame::Panel);
    m_portMessage->setAutoFillBackground(true);
    QPalette p = m_portMessage->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 160));
    p.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_portMessage->setPalette(p);
    m_portMessage->hide();

    m_reopener = new PortReopener(
        m_link, [this] { return PortDevice::com(m_portNumber); }, this);
    connect(m_reopener, &PortReopener::lost, this, [this] {
        showPortMessage(
            text(Text::PortLostStatus, m_language).arg(QStringLiteral("COM%1").arg(m_portNumber)));
        m_readingsView->markStale(true);
        showReadingNote();
    });
    connect(m_reopener, &PortReopener::reopened, this, [this] {
        m_portStatus->refresh(m_portNumber);
        showPortMessage({});
        m_readingsView->markStale(false);
        // The unit on the line may be another: its corrections are read afresh.
        m_sampling->reloadCorrections();
        showReadingNote();
    });
}

void MainWindow::showPortMessage(const QString &message) {
    m_portMessage->setText(message);
    m_portMessage->setToolTip(message);
    m_portMessage->setVisible(!message.isEmpty());
    if (!message.isEmpty()) {
        m_portMessage->raise();
        qCWarning(lcWire).noquote() << message;
    }
}

ui::Controls MainWindow::buildLayout() {
    QApplication::setPalette(designPalette());
    // At once on the window too: the builder takes the system colours from it.
    setPalette(designPalette());
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    ui::installAccessibleRoles();
    ui::Controls made;
    ui::build(client, ui::mainWindowBackground(), made);
    ui::build(client, ui::mainWindowLines(), made);
    ui::build(client, ui::mainWindowControls(), made);
    control<QLabel>(QStringLiteral("Test_Addr_Label"))
        ->setToolTip(text(Text::AddressTip, m_language));
    ui::setUpKeyboard(client, {ui::testPageTabOrder(), ui::paramPageTabOrder()});
    for (const char *name : decorations)
        ui::markDecorative(made.value(QLatin1String(name)));
    nameTheReadings(made);
    return made;
}

void MainWindow::nameTheReadings(const ui::Controls &made) const {
    const Language l = m_language;
    const std::array sources{QStringLiteral("I"), QStringLiteral("II")};
    const std::array phases{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int s = 0; s < 2; ++s) {
        const QString prefix =
            s == 0 ? QStringLiteral("Us1_Label(%1)") : QStringLiteral("Us2_Label(%1)");
        for (int p = 0; p < 3; ++p)
            ui::setQuantity(qobject_cast<QLabel *>(made.value(prefix.arg(p))),
                            text(Text::SourcePhaseVoltageName, l).arg(sources[s], phases[p]),
                            QStringLiteral("V"));
        const QString closing =
            s == 0 ? QStringLiteral("Ut1_Label(1)") : QStringLiteral("Ut2_Label(1)");
        ui::setQuantity(qobject_cast<QLabel *>(made.value(closing)),
                        text(Text::SourceClosingVoltageName, l).arg(sources[s]),
                        QStringLiteral("V"));
    }
    // Named by its caption once the captions are in place (describeForAssistiveTools).
    ui::setQuantity(qobject_cast<QLabel *>(made.value(QStringLiteral("Label73"))), {}, {});
}

void MainWindow::describeForAssistiveTools() {
    // The version is heard with its caption; the lamps with what they mean, lit or not.
    ui::setQuantity(control<QLabel>(QStringLiteral("Label73")),
                    ui::caption(control<QObject>(QStringLiteral("Label72"))).trimmed(), {});
    for (const ui::NamedBy &n : ui::mainWindowNames()) {
        auto *lamp = control<ui::Lamp>(QString::fromUtf8(n.control));
        if (!lamp)
            continue;
        QString meaning = ui::caption(control<QObject>(QString::fromUtf8(n.caption))).trimmed();
        // An alarm lamp's caption says what, its frame whose.
        if (const auto *frame = qobject_cast<QGroupBox *>(lamp->parentWidget()))
            meaning = QStringLiteral("%1 %2").arg(frame->title().trimmed(), meaning);
        lamp->setDescriptions(text(Text::LampLitDescription, m_language).arg(meaning),
                              text(Text::LampUnlitDescription, m_language).arg(meaning));
    }
    for (const QString &item : {QStringLiteral("1A"), QStringLiteral("1B"), QStringLiteral("1C"),
                                QStringLiteral("2A"), QStringLiteral("2B"), QStringLiteral("2C")})
        control<QWidget>(QStringLiteral("write_correct_") + item)
            ->setAccessibleName(text(Text::WriteCorrectionName, m_language).arg(item));
}

void MainWindow::buildMenus() {
    // Their texts are captions (captions.cpp), shown with the others.
    m_menuTest = menuBar()->addAction(QString());
    m_menuTest->setObjectName(QStringLiteral("Menu_Graph_Test1"));
    m_menuPara = menuBar()->addAction(QString());
    m_menuPara->setObjectName(QStringLiteral("Menu_Set_Para"));
    m_menuExit = menuBar()->addAction(QString());
    m_menuExit->setObjectName(QStringLiteral("Menu_Exit"));
    connect(m_menuTest, &QAction::triggered, this, &MainWindow::showTestPage);
    connect(m_menuPara, &QAction::triggered, this, &MainWindow::showParamPage);
    connect(m_menuExit, &QAction::triggered, this, &MainWindow::exitFromMenu);
    // Tools the design did not have, after its three entries: they leave those as they are.
    m_menuTools = menuBar()->addMenu(text(Text::ToolsMenuTitle, m_language));
    m_menuTools->setObjectName(QStringLiteral("Menu_Tools"));
}

void MainWindow::attachOperations() {
    // The sampling cycle, the correction writes, the operator commands and the parameter read,
    // write and file operations connect here to the sampling cycle and the page buttons.
    m_sampling = new SamplingCycle(m_link, this);
    m_readingsView = new ReadingsView(*m_sampling, m_views.testPage, m_language, this);
    m_corrections = new CorrectionPanel(m_link, m_prompter, m_language, *m_sampling,
                                        m_readingsView->corrections(), m_writeContext,
                                        m_views.corrections, this);
    m_commands =
        new OperatorCommands(m_link, m_prompter, m_language, *m_sampling, m_views.commands, this);
    auto *read =
        new ParameterRead(m_link, m_prompter, m_language, m_page, m_views.parameterRead, this);
    // What the page read is what the controller holds: the trends draw its limits.
    connect(read, &ParameterRead::controllerRead, this,
            [this](const ControllerValues &v) { m_writeContext.noteRead(v); });
    auto *write = new ParameterWrite(m_link, m_prompter, m_language, m_page, m_writeContext,
                                     m_views.parameterWrite, this);
    // The read-back takes about two seconds with nothing else moving on the page.
    auto *busy = new BusyNote(*this);
    connect(write, &ParameterWrite::readBackStarted, busy,
            [this, busy] { busy->start(text(Text::BusyVerifying, m_language)); });
    connect(write, &ParameterWrite::readBackEnded, busy, &BusyNote::stop);
    // The correction writes' read-back the same way.
    connect(m_corrections, &CorrectionPanel::readBackStarted, busy,
            [this, busy] { busy->start(text(Text::BusyVerifying, m_language)); });
    connect(m_corrections, &CorrectionPanel::readBackEnded, busy, &BusyNote::stop);
    // A parameter read changes nothing that moves while it runs, often not even a value.
    connect(read, &ParameterRead::started, busy,
            [this, busy] { busy->start(text(Text::BusyReadingController, m_language)); });
    connect(read, &ParameterRead::finished, busy, &BusyNote::stop);
    // Also when the write ends some other way: the link is let go at every write's end.
    connect(&m_link, &Link::freed, busy, &BusyNote::stop);
    auto *files = new ConfigCommands(m_prompter, m_language, m_page, m_views.config, this);
    connect(files, &ConfigCommands::fileLoaded, m_recording, &UnitRecording::noteLoadedFile);
    // The backup of a write carries the software version the last status reply gave.
    connect(m_sampling, &SamplingCycle::statusRead, this,
            [this](const StatusReply &s) { m_writeContext.noteVersion(s.version); });
    m_tools = new ControllerTools(toolsContext());
}

ToolsContext MainWindow::toolsContext() {
    return {.window = *this,
            .menu = *m_menuTools,
            .link = m_link,
            .sampling = *m_sampling,
            .prompter = m_prompter,
            .language = m_language,
            .page = m_page,
            .writes = m_writeContext,
            .corrections = m_views.corrections,
            .portNumber = m_portNumber,
            .recording = *m_recording,
            .showParamPage = [this] { showParamPage(); },
            .addStatusNote = [this](QWidget *note) { addStatusNote(note); },
            .nameParts = [this] { return saveNameParts(); },
            .lendPort = [this](std::function<void()> lent) { lendPort(std::move(lent)); },
            .returnPort = [this] { returnPort(); },
            .atProgramEnd =
                [this](std::function<void()> work) {
                    connect(this, &MainWindow::programEnding, this, std::move(work));
                }};
}

NameParts MainWindow::saveNameParts() const {
    const auto reports = openSettingsFile(userSettingsPath(QStringLiteral("report")));
    return {rememberedSite(reports.get()), m_recording->serial(), QDate::currentDate()};
}

void MainWindow::addStatusNote(QWidget *note) {
    // The strip the design leaves free under the status bar's boxes, notes side by side.
    if (!m_statusNotes) {
        auto *bar = control<QWidget>(QStringLiteral("Frame11"));
        m_statusNotes = new QWidget(bar);
        m_statusNotes->setObjectName(QStringLiteral("Status_Notes"));
        auto *row = new QHBoxLayout(m_statusNotes);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        m_statusNotes->setGeometry(ui::px(120), ui::px(440), bar->width() - ui::px(240),
                                   bar->height() - ui::px(440));
    }
    auto *row = static_cast<QHBoxLayout *>(m_statusNotes->layout());
    row->insertWidget(row->count() - 1, note);
}

void MainWindow::startUp() {
    Port &port = m_link.port();

    setWindowTitle(QStringLiteral("%1 V%2.%3")
                       .arg(QLatin1String(AppTitle))
                       .arg(AppVersionMajor)
                       .arg(AppVersionMinor));

    const QSize design(ui::px(DesignClientTwips.width()), ui::px(DesignClientTwips.height()));
    setFixedSize(design);
    if (const QScreen *s = screen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - design.width()) / 2,
             area.y() + (area.height() - design.height()) / 2);
    }
    update();

    auto *combo = control<QComboBox>(QStringLiteral("Com_Combo"));
    const PortScan scan = scanPorts(port);
    m_portNumber = scan.last;
    const QStringList &found = scan.found;
    // Ports the scan skipped because this user may not open them, explained once.
    showPortAccessWarning(m_prompter, m_language, accessProblems(port));
    combo->addItems(found);
    // Entries the operator's port map file sends elsewhere say where in their tooltips.
    const PortMap portMap = readPortMap();
    for (int i = 0; i < combo->count(); ++i)
        if (const auto n = portNumberOf(combo->itemText(i)))
            if (const auto it = portMap.devices.find(*n); it != portMap.devices.end())
                combo->setItemData(
                    i, text(Text::PortMappedTip, m_language).arg(combo->itemText(i), it->second),
                    Qt::ToolTipRole);
    if (found.isEmpty()) {
        showNoPortWarning(m_prompter, m_language);
        combo->addItem(text(Text::NoPortEntry, m_language));
        selectPortEntry(0);
    } else {
        selectPortEntry(0);
        if (const auto n = portNumberOf(combo->currentText()))
            m_portNumber = *n;
        if (!port.isOpen()) {
            try {
                openingSequence(port, m_portNumber);
            } catch (const PortError &) {
                // A second silent try only; the start-up goes on without a port.
            }
        }
    }

    m_portStatus->refresh(m_portNumber);
    if (port.isOpen())
        m_reopener->noteOpened(PortDevice::com(m_portNumber));
    // Lines of the port map file that are not used are said once; the good ones are in use.
    if (const QString mapProblems = portMapText(portMap, m_language); !mapProblems.isEmpty())
        showPortMessage(mapProblems);
    m_sampling->pause();

    auto *ac = control<QComboBox>(QStringLiteral("AC_Combo"));
    ac->clear();
    // The entries are what the AC system's codes mean, in their order.
    for (int code = itemInfo(AcSystemItem).min; code <= itemInfo(AcSystemItem).max; ++code)
        ac->addItem(itemValueMeaning(AcSystemItem, quint16(code), m_language));
    ui::fitListText(ac);

    m_page.applyFactoryDefaults();
    showTestPage();

    control<QProgressBar>(QStringLiteral("ProgressBar1"))->hide();
    control<QProgressBar>(QStringLiteral("ProgressBar2"))->hide();
    m_readingsView->corrections().showStart(QLatin1String(CorrectionStartText));
    control<QRadioButton>(QStringLiteral("Option4"))->setChecked(false);
    m_page.setGenContact(GenContactAtStart);
    control<QWidget>(QStringLiteral("Write_Label"))->hide();

    QCoreApplication::processEvents();
    applyLanguage();
    for (ui::Button *b : findChildren<ui::Button *>())
        b->fitCaptionOnOneLine();
    ui::nameByCaptions(this, ui::mainWindowNames());
    describeForAssistiveTools();
    if (!m_passOk)
        disableCorrections();
    showReadingNote();
    if (!m_settingsProblem.isEmpty())
        m_prompter.message(PromptIcon::Exclamation, PromptButtons::Ok, m_settingsProblem,
                           text(Text::RecordsTitle, m_language));
}

void MainWindow::selectPortEntry(int index) {
    auto *combo = control<QComboBox>(QStringLiteral("Com_Combo"));
    if (index < 0 || index >= combo->count())
        return;
    combo->setCurrentIndex(index);
    changePort();
}

void MainWindow::changePort() {
    const QString entry = control<QComboBox>(QStringLiteral("Com_Combo"))->currentText();
    // Reopening the port must not cut into an exchange that is waiting for its reply.
    m_link.runExclusive(QStringLiteral("changePort"), [this, entry] {
        std::optional<PortError::Kind> failure;
        const bool changed = portChange(m_link.port(), entry, m_portNumber, &failure);
        m_portStatus->refresh(m_portNumber);
        // The operator's choice replaces any port being waited for.
        m_reopener->stop();
        if (changed)
            m_reopener->noteOpened(PortDevice::com(m_portNumber));
        showPortMessage({});
        m_readingsView->markStale(false);
        m_readingsView->awaitReadings();
        m_sampling->reloadCorrections();
        showReadingNote();
        // What was held of the old unit went with its connection (Port::connection).
        m_writeContext.port = portNumberOf(entry) ? entry : QString();
        const auto comNumber = portNumberOf(entry);
        m_recording->setPort(m_writeContext.port,
                             comNumber ? locationOf(PortDevice::com(*comNumber)) : QString());
        if (changed)
            return;
        // The designed message stays as it is; why, when another program holds the port, goes
        // to the status bar and the trace.
        if (failure == PortError::Kind::Busy) {
            const QString name = QStringLiteral("COM%1").arg(m_portNumber);
            showPortMessage(text(Text::PortInUseStatus, m_language).arg(name));
        }
        showNoPortWarning(m_prompter, m_language);
        // After it, why when the port is there but refused to this user.
        if (const auto number = portNumberOf(entry))
            if (const auto problem = m_link.port().accessProblem(*number))
                showPortAccessWarning(m_prompter, m_language, {*problem});
    });
}

void MainWindow::lendPort(std::function<void()> lent) {
    m_portLent = true;
    // No tick and no reopening while another link has the port; no other port chosen meanwhile.
    m_sampling->hold();
    m_reopener->stop();
    control<QComboBox>(QStringLiteral("Com_Combo"))->setEnabled(false);
    m_link.runExclusive(QStringLiteral("lendPort"), [this, lent = std::move(lent)] {
        m_link.port().close();
        m_portStatus->refresh(m_portNumber);
        m_readingsView->markStale(true);
        showPortMessage(
            text(Text::PortLentStatus, m_language).arg(QStringLiteral("COM%1").arg(m_portNumber)));
        showReadingNote();
        lent();
    });
}

void MainWindow::returnPort() {
    m_link.runExclusive(QStringLiteral("returnPort"), [this] {
        Port &port = m_link.port();
        std::optional<PortError> failed;
        try {
            openingSequence(port, m_portNumber);
        } catch (const PortError &e) {
            failed = e;
        }
        // The units tested meanwhile may have been swapped: what was held of the one before
        // went with its connection (Port::connection).
        m_portStatus->refresh(m_portNumber);
        control<QComboBox>(QStringLiteral("Com_Combo"))->setEnabled(true);
        m_portLent = false;
        if (failed) {
            showPortMessage(text(Text::PortNotBackStatus, m_language)
                                .arg(QStringLiteral("COM%1").arg(m_portNumber),
                                     portErrorText(*failed, m_language)));
        } else {
            m_reopener->noteOpened(PortDevice::com(m_portNumber));
            showPortMessage({});
            m_readingsView->markStale(false);
            m_readingsView->awaitReadings();
        }
        showReadingNote();
        m_sampling->release();
    });
}

void MainWindow::showTestPage() {
    applyOuterSize(TestPageTwips);
    m_sampling->resume();
    control<QWidget>(QStringLiteral("Set_Para_Frame"))->hide();
    control<QWidget>(QStringLiteral("Graph_Test1_Frame"))->show();
    m_onTestPage = true;
}

void MainWindow::showParamPage() {
    applyOuterSize(ParamPageTwips);
    control<QWidget>(QStringLiteral("Frame4"))->hide();
    control<QWidget>(QStringLiteral("Set_Para_Frame"))->show();
    m_sampling->pause();
    control<QWidget>(QStringLiteral("Graph_Test1_Frame"))->hide();
    control<QWidget>(QLatin1String(ui::paramPageFocus()))->setFocus(Qt::OtherFocusReason);
    ui::markFocusFromTheStart(this);
    m_onTestPage = false;
}

void MainWindow::applyOuterSize(QSize twips) {
    m_pageTwips = twips;
    const QSize outer(ui::px(twips.width()), ui::px(twips.height()));
    // The frame is known only once the window is shown on a decorated desktop; until then (and
    // offscreen) the outer size is taken as the client size.
    const QSize frame = frameGeometry().size() - geometry().size();
    setFixedSize(outer - frame);
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    applyOuterSize(m_pageTwips);
}

bool MainWindow::event(QEvent *event) {
    const bool handled = QMainWindow::event(event);
    // A window manager makes its frame known only once it has placed the window, which the
    // window learns as a move (or at the latest as its activation): the inside is then sized
    // again so that the outer size is the page's from the start.
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
        applyOuterSize(m_pageTwips);
    return handled;
}

void MainWindow::clockTick() {
    const QDateTime now = QDateTime::currentDateTime();
    ui::setCaption(control<QObject>(QStringLiteral("Hint_Label(3)")), ui::clockDateText(now));
    ui::setCaption(control<QObject>(QStringLiteral("Hint_Label(4)")), ui::clockTimeText(now));
}

void MainWindow::applyLanguage() {
    if (m_language == Language::English)
        showCaptions(*this, Language::English);
}

void MainWindow::disableCorrections() {
    for (const char *name : correctionControls)
        control<QWidget>(QLatin1String(name))->setEnabled(false);
}

bool MainWindow::confirmExit() {
    return m_prompter.message(PromptIcon::Exclamation, PromptButtons::OkCancel,
                              text(Text::ExitConfirm, m_language),
                              text(Text::ExitTitle, m_language)) == PromptAnswer::Ok;
}

void MainWindow::endProgram() {
    m_ending = true;
    m_clockTimer.stop();
    m_sampling->pause();
    m_link.shutdown();
    emit programEnding();
}

void MainWindow::exitFromMenu() {
    if (m_ending || !confirmExit())
        return;
    endProgram();
    close();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    if (m_ending) {
        event->accept();
        return;
    }
    if (!confirmExit()) {
        event->ignore();
        return;
    }
    endProgram();
    event->accept();
}

} // namespace qmx
