/*
 * Keeps diagnostics running from construction: a wire log and a reading collector start at once,
 * so the trend history and CSV log fill from the first tick whether or not a window is open. The
 * bus monitor and trends windows are made on first open and reused, placed with geometry from a
 * settings object a test may supply. A report goes read, ask, draw, save: readForReportThen holds
 * the link for the read only, askAndWriteReport runs the dialog, finishReport draws the PDF on its
 * own thread, and saveReport writes it once the link is free. The outcomes are recorded and
 * reported through reportFinished.
 */
#include "diagnostics_tools.h"

#include "app_info.h"
#include "bus_monitor_window.h"
#include "busy_note.h"
#include "link.h"
#include "output_file.h"
#include "prompts.h"
#include "reading_row.h"
#include "refusal_text.h"
#include "report_dialog.h"
#include "report_texts.h"
#include "sampling_cycle.h"
#include "saved_file_note.h"
#include "settings_file.h"
#include "suggested_name.h"
#include "texts.h"
#include "tool_window_place.h"
#include "trends_window.h"
#include "unit_recording.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>

#include <utility>

namespace qmx {

// The members below are built from m_ctx, which works because m_ctx is declared before them.
DiagnosticsTools::DiagnosticsTools(const ToolsContext &context)
    : QObject(&context.window), m_ctx(context), m_wireLog(new WireLog(m_ctx.link, this)),
      m_collector(new ReadingCollector(m_ctx.sampling, portName(), this)),
      m_busy(new BusyNote(m_ctx.window)) {
    setObjectName(QStringLiteral("Diagnostics_Tools"));
    const Language l = m_ctx.language;

    // The port name is refreshed at each tick's start, so rows carry an empty name while the port
    // is closed.
    connect(&m_ctx.sampling, &SamplingCycle::tickStarted, this,
            [this] { m_collector->setPort(portName()); });
    // Each row goes to both the history and the CSV log; the trends window redraws only while
    // visible.
    connect(m_collector, &ReadingCollector::rowReady, this, [this](const ReadingRow &row) {
        m_trend.add(row);
        m_csv.append(row);
        if (m_trends && m_trends->isVisible())
            m_trends->refresh();
    });
    // Said after the tick that failed to write, so that the box does not hold the link.
    connect(&m_csv, &CsvLog::failed, this, [this, l](const QString &path, const QString &why) {
        whenLinkFree(m_ctx.link, this, [this, l, path, why] {
            m_ctx.prompter.message(
                PromptIcon::Exclamation, PromptButtons::Ok,
                text(Text::TrendLogStopped, l).arg(QDir::toNativeSeparators(path), why),
                text(Text::TrendLogTitle, l));
        });
    });

    // The log runs on with the trends window closed: the main window says so while it does.
    m_csvNote = new QLabel(&m_ctx.window);
    m_csvNote->setObjectName(QStringLiteral("Csv_Log_Status_Label"));
    QPalette notePalette = m_csvNote->palette();
    // A fixed blue text colour sets the note apart in the status area.
    notePalette.setColor(QPalette::WindowText, QColor(0, 90, 160));
    m_csvNote->setPalette(notePalette);
    m_csvNote->hide();
    // Without an addStatusNote callback the note is made but never placed.
    if (m_ctx.addStatusNote)
        m_ctx.addStatusNote(m_csvNote);
    // Every change of the log's state passes through showCsvNote.
    connect(&m_csv, &CsvLog::changed, this, &DiagnosticsTools::showCsvNote);

    QMenu *menu = &m_ctx.menu;
    menu->addSeparator();
    // Each entry gets an object name so it can be found by that name.
    const auto entry = [menu](const QString &caption, const char *name) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    connect(entry(text(Text::ToolsBusMonitor, l), "Menu_Bus_Monitor"), &QAction::triggered, this,
            &DiagnosticsTools::openBusMonitor);
    connect(entry(text(Text::ToolsTrends, l), "Menu_Trends"), &QAction::triggered, this,
            &DiagnosticsTools::openTrends);
    connect(entry(text(Text::ToolsReport, l), "Menu_Report"), &QAction::triggered, this,
            &DiagnosticsTools::makeReport);
}

DiagnosticsTools::~DiagnosticsTools() {
    // A report still being drawn finishes first; its pages are then dropped.
    if (m_drawing) {
        // Waiting comes before the delete because Qt does not allow a QThread to be destroyed
        // while it runs.
        m_drawing->wait();
        delete m_drawing;
    }
}

// Text, tool tip and visibility all follow running(): the label shows the file name, the tool tip
// the full native path, and all clear when the log stops.
void DiagnosticsTools::showCsvNote() {
    const QString file = QDir::toNativeSeparators(m_csv.path());
    m_csvNote->setText(
        m_csv.running()
            ? text(Text::CsvLogStatus, m_ctx.language).arg(QFileInfo(m_csv.path()).fileName())
            : QString());
    m_csvNote->setToolTip(m_csv.running() ? file : QString());
    m_csvNote->setVisible(m_csv.running());
}

// Empty while the port is closed, otherwise COM followed by the configured number, e.g. 3 gives
// COM3.
QString DiagnosticsTools::portName() const {
    return m_ctx.link.port().isOpen() ? QStringLiteral("COM%1").arg(m_ctx.portNumber) : QString();
}

// A test's settings win; otherwise windows.ini is opened once and kept, and the result may be null
// when openSettingsFile declines.
QSettings *DiagnosticsTools::windowSettings() {
    if (m_windowSettings)
        return m_windowSettings;
    if (!m_userWindowSettings)
        m_userWindowSettings = openSettingsFile(userSettingsPath(QStringLiteral("windows")));
    return m_userWindowSettings.get();
}

BusMonitorWindow *DiagnosticsTools::openBusMonitor() {
    // Made once; while it exists later calls only bring it forward, and once destroyed the
    // QPointer clears so the next call makes a new one.
    if (!m_busMonitor) {
        m_busMonitor =
            new BusMonitorWindow(*m_wireLog, m_ctx.prompter, m_ctx.language, &m_ctx.window);
        m_busMonitor->askWhenLinkFree(m_ctx.link);
        // Suggested names are set only when the context gives name parts.
        if (m_ctx.nameParts)
            m_busMonitor->setSuggestedName([this] {
                return suggestedFileName(SavedKind::BusMonitorExport, m_ctx.nameParts(),
                                         m_ctx.language);
            });
        // The geometry key restores the window where it was left; the main window may move to make
        // room.
        placeToolWindow(*m_busMonitor, m_ctx.window, windowSettings(),
                        QStringLiteral("busMonitor/geometry"), MainWindowMoves::ToMakeRoom);
    }
    m_busMonitor->show();
    m_busMonitor->raise();
    m_busMonitor->activateWindow();
    return m_busMonitor;
}

TrendsWindow *DiagnosticsTools::openTrends() {
    if (!m_trends) {
        m_trends = new TrendsWindow(m_trend, m_csv, m_ctx.page, m_ctx.writes, m_ctx.prompter,
                                    m_ctx.language, &m_ctx.window);
        if (m_ctx.nameParts)
            m_trends->setSuggestedName([this] {
                return suggestedFileName(SavedKind::CsvLog, m_ctx.nameParts(), m_ctx.language);
            });
        placeToolWindow(*m_trends, m_ctx.window, windowSettings(),
                        QStringLiteral("trends/geometry"), MainWindowMoves::ToMakeRoom);
    }
    m_trends->show();
    m_trends->raise();
    m_trends->activateWindow();
    return m_trends;
}

void DiagnosticsTools::makeReport() {
    // The controller first: a silent one is said before anything is asked.
    readForReportThen([this](const ReportRead &read) { askAndWriteReport(read); });
}

void DiagnosticsTools::askAndWriteReport(const ReportRead &read) {
    const Language l = m_ctx.language;
    // A silent controller skips the dialog: finishReport without values records the failure and
    // tells the operator.
    if (!read.values) {
        finishReport(read, {}, {});
        return;
    }
    const QString file = userSettingsPath(QStringLiteral("report"));
    // A test's settings are used as given; otherwise report.ini is opened again for each report
    // and replaces the one kept in m_userSettings.
    QSettings *settings = m_settings;
    if (!settings) {
        m_userSettings = openSettingsFile(file);
        settings = m_userSettings.get();
    }
    ReportDialog dialog(settings, l, &m_ctx.window);
    // The unit on the bench, not the last report's.
    dialog.setSerial(m_ctx.recording.serial());
    // A cancelled dialog ends the report with no record and no reportFinished.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The serial typed is the unit's from now on; one that cannot be refuses the report.
    const SerialCheck serial = checkSerial(dialog.header().serial);
    // A serial that checkSerial refuses stops before anything is remembered or recorded.
    if (!serial.ok()) {
        m_ctx.prompter.message(PromptIcon::Information, PromptButtons::Ok,
                               serialFaultText(*serial.fault, l), text(Text::MenuReport, l));
        return;
    }
    m_ctx.recording.setSerial(serial.serial);
    // The answers are remembered only once the serial passes, and before the check of whether they
    // reached the file.
    dialog.remember();
    const QString why = settingsNotSaved(settings, m_settings ? m_settings->fileName() : file, l);
    // As with the verify setting, the exchange lets only the first failure show a box.
    if (!why.isEmpty() && !std::exchange(m_settingProblemTold, true))
        m_ctx.prompter.message(
            PromptIcon::Information, PromptButtons::Ok,
            text(Text::SettingNotSaved, l).arg(QDir::toNativeSeparators(file), why),
            text(Text::MenuReport, l));
    const ReportHeader header = dialog.header();
    // The suggested name is built from the site, the checked serial and today's date.
    const QString path = m_ctx.prompter.saveFileName(
        text(Text::ReportFilter, l),
        suggestedFileName(SavedKind::Report, {header.site, serial.serial, QDate::currentDate()},
                          l));
    // An empty path means the save dialog was cancelled: nothing is drawn and no signal is
    // emitted.
    if (!path.isEmpty())
        finishReport(read, dialog.header(), path);
}

void DiagnosticsTools::writeReport(const ReportHeader &header, const QString &path) {
    // Same read and finish as the menu, without the dialog.
    readForReportThen(
        [this, header, path](const ReportRead &read) { finishReport(read, header, path); });
}

void DiagnosticsTools::readForReportThen(std::function<void(const ReportRead &)> next) {
    Link &link = m_ctx.link;
    // The note starts before the run is queued, so it shows while waiting behind a running
    // exchange; it stops only in the deferred call.
    m_busy->start(text(Text::BusyReadingController, m_ctx.language));
    // The link is held for the reads only; the report is drawn and saved after.
    link.runExclusive(QStringLiteral("report"), [this, &link, next] {
        ReportRead read;
        try {
            // A port fault counts as no answer: the values are cleared.
            read = readForReport(link);
        } catch (const PortError &) {
            read.values.reset();
        }
        // A successful read is also given to the write plan.
        if (read.values)
            m_ctx.writes.noteRead(*read.values);
        // The questions wait for the end of the read, and of a tick that starts meanwhile.
        whenLinkFree(link, this, [this, read, next] {
            m_busy->stop();
            next(read);
        });
    });
}

void DiagnosticsTools::finishReport(const ReportRead &read, const ReportHeader &header,
                                    const QString &path) {
    const Language l = m_ctx.language;
    // The read carries its connection; if it differs now, e.g. the port closed during the dialog,
    // writeReport reads again with the same header and path, and that read meets this check once
    // more.
    if (read.values && read.on != m_ctx.link.port().connection()) {
        // The port closed or opened again while the operator filled in the report: whoever
        // answers now may be another unit, so the report reads it afresh.
        writeReport(header, path);
        return;
    }
    // No answer: recorded with the typed serial and no file, then reportFinished(false).
    if (!read.values) {
        m_ctx.recording.recordReport(std::nullopt, false, {}, header.serial);
        showNoResponse(m_ctx.prompter, l);
        emit reportFinished(false);
        return;
    }
    // The version is major and minor joined by a dot, e.g. 1 and 4 give 1.4; the wire counters and
    // trend samples are taken as they stand now.
    const ReportData data = makeReportData(
        read, header, portName(), QStringLiteral("%1.%2").arg(AppVersionMajor).arg(AppVersionMinor),
        m_wireLog->counters(), m_trend.samples());
    // Drawing the pages takes long enough to stall the window: it runs on a thread of its own.
    auto pdf = std::make_shared<QByteArray>();
    // The thread's lambda holds copies of the data and the shared buffer, so it touches nothing
    // owned by this object.
    QThread *drawing = QThread::create([pdf, data, l] { *pdf = reportPdf(data, l); });
    m_drawing = drawing;
    // finished arrives on this object's thread: the thread is deleted later, the note stops, and
    // the save waits until the link is free.
    connect(drawing, &QThread::finished, this, [this, drawing, pdf, path, read, header] {
        m_drawing = nullptr;
        drawing->deleteLater();
        m_busy->stop();
        whenLinkFree(m_ctx.link, this, [this, pdf, path, read, serial = header.serial] {
            saveReport(*pdf, path, read, serial);
        });
    });
    // The note starts before the thread, so even a quick finish finds a note to stop.
    m_busy->start(text(Text::BusyDrawingReport, l));
    drawing->start();
}

void DiagnosticsTools::saveReport(const QByteArray &pdf, const QString &path,
                                  const ReportRead &read, const QString &serial) {
    const Language l = m_ctx.language;
    Prompter &prompter = m_ctx.prompter;
    // The writer is called with the operator's overwrite choice; `declined` marks an operator who
    // refused to replace the file.
    const AskedWrite w =
        writeAskingToReplace(prompter, l, path, text(Text::MenuReport, l), [&](Overwrite o) {
            return writeOutput(path, pdf, pdfKind(), o).problem;
        });
    // Every outcome is recorded; the PDF's hash goes in only when the file was written.
    m_ctx.recording.recordReport(
        read.values, w.ok(),
        {QFileInfo(path).absoluteFilePath(),
         w.ok() ? QString::fromLatin1(
                      QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex())
                : QString()},
        serial);
    if (!w.ok()) {
        // A declined replace shows no error box but still reports not saved.
        if (!w.declined)
            prompter.message(
                PromptIcon::Exclamation, PromptButtons::Ok,
                text(Text::ReportCannotSave, l)
                    .arg(QDir::toNativeSeparators(path), fileProblemText(*w.problem, l)),
                text(Text::MenuReport, l));
        emit reportFinished(false);
        return;
    }
    emit reportFinished(true);
    tellSaved(prompter, l, Text::ReportSaved, text(ReportText::ReportTitle, l), path);
}

} // namespace qmx
