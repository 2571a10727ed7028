#include "diagnostics_tools.h"

#include "app_info.h"
#include "bus_monitor_window.h"
#include "file_access.h"
#include "link.h"
#include "prompts.h"
#include "reading_row.h"
#include "refusal_text.h"
#include "report_dialog.h"
#include "report_texts.h"
#include "sampling_cycle.h"
#include "settings_file.h"
#include "texts.h"
#include "trends_window.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTimer>

#include <utility>

namespace qmx {

DiagnosticsTools::DiagnosticsTools(const ToolsContext &context)
    : QObject(&context.window), m_ctx(context), m_wireLog(new WireLog(m_ctx.link, this)),
      m_collector(new ReadingCollector(m_ctx.sampling, portName(), this)) {
    setObjectName(QStringLiteral("Diagnostics_Tools"));
    const Language l = m_ctx.language;

    connect(&m_ctx.sampling, &SamplingCycle::tickStarted, this,
            [this] { m_collector->setPort(portName()); });
    connect(m_collector, &ReadingCollector::rowReady, this, [this](const ReadingRow &row) {
        m_trend.add(row);
        m_csv.append(row);
        if (m_trends && m_trends->isVisible())
            m_trends->refresh();
    });
    // Said after the tick that failed to write, so that the box does not hold the link.
    connect(&m_csv, &CsvLog::failed, this, [this, l](const QString &path, const QString &why) {
        QTimer::singleShot(0, this, [this, l, path, why] {
            m_ctx.prompter.message(
                PromptIcon::Exclamation, PromptButtons::Ok,
                text(Text::TrendLogStopped, l).arg(QDir::toNativeSeparators(path), why),
                text(Text::TrendLogTitle, l));
        });
    });

    QMenu *menu = &m_ctx.menu;
    menu->addSeparator();
    const auto entry = [menu](const QString &caption, const char *name) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    connect(entry(text(ReportText::BusMonitor, l), "Menu_Bus_Monitor"), &QAction::triggered, this,
            &DiagnosticsTools::openBusMonitor);
    connect(entry(text(Text::MenuTrends, l), "Menu_Trends"), &QAction::triggered, this,
            &DiagnosticsTools::openTrends);
    connect(entry(text(Text::MenuReport, l), "Menu_Report"), &QAction::triggered, this,
            &DiagnosticsTools::makeReport);
}

QString DiagnosticsTools::portName() const {
    return m_ctx.link.port().isOpen() ? QStringLiteral("COM%1").arg(m_ctx.portNumber) : QString();
}

BusMonitorWindow *DiagnosticsTools::openBusMonitor() {
    if (!m_busMonitor)
        m_busMonitor =
            new BusMonitorWindow(*m_wireLog, m_ctx.prompter, m_ctx.language, &m_ctx.window);
    m_busMonitor->show();
    m_busMonitor->raise();
    m_busMonitor->activateWindow();
    return m_busMonitor;
}

TrendsWindow *DiagnosticsTools::openTrends() {
    if (!m_trends)
        m_trends = new TrendsWindow(m_trend, m_csv, m_ctx.page, m_ctx.prompter, m_ctx.language,
                                    &m_ctx.window);
    m_trends->show();
    m_trends->raise();
    m_trends->activateWindow();
    return m_trends;
}

void DiagnosticsTools::makeReport() {
    const Language l = m_ctx.language;
    const QString file = userSettingsPath(QStringLiteral("report"));
    QSettings *settings = m_settings;
    if (!settings) {
        m_userSettings = openSettingsFile(file);
        settings = m_userSettings.get();
    }
    ReportDialog dialog(settings, l, &m_ctx.window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.remember();
    const QString why = settingsNotSaved(settings, m_settings ? m_settings->fileName() : file, l);
    if (!why.isEmpty() && !std::exchange(m_settingProblemTold, true))
        m_ctx.prompter.message(
            PromptIcon::Information, PromptButtons::Ok,
            text(Text::SettingNotSaved, l).arg(QDir::toNativeSeparators(file), why),
            text(Text::MenuReport, l));
    const QString path = m_ctx.prompter.saveFileName(text(Text::ReportFilter, l));
    if (!path.isEmpty())
        writeReport(dialog.header(), path);
}

void DiagnosticsTools::writeReport(const ReportHeader &header, const QString &path) {
    Link &link = m_ctx.link;
    // The link is held for the reads only; the report is drawn and saved after.
    link.runExclusive(QStringLiteral("report"), [this, &link, header, path] {
        ReportRead read;
        try {
            read = readForReport(link);
        } catch (const PortError &) {
            read.values.reset();
        }
        QTimer::singleShot(0, this,
                           [this, read, header, path] { finishReport(read, header, path); });
    });
}

void DiagnosticsTools::finishReport(const ReportRead &read, const ReportHeader &header,
                                    const QString &path) {
    const Language l = m_ctx.language;
    Prompter &prompter = m_ctx.prompter;
    if (!read.values) {
        showNoResponse(prompter, l);
        emit reportFinished(false);
        return;
    }
    const ReportData data = makeReportData(
        read, header, portName(), QStringLiteral("%1.%2").arg(AppVersionMajor).arg(AppVersionMinor),
        m_wireLog->counters(), m_trend.samples());
    // Saved in silence, as a configuration is; only a failure says so.
    const FileWrite w = saveRegularFile(path, reportPdf(data, l));
    if (!w.ok())
        prompter.message(
            PromptIcon::Exclamation, PromptButtons::Ok,
            text(Text::ReportCannotSave, l)
                .arg(QDir::toNativeSeparators(path), fileProblem(w.notRegular, w.error, l)),
            text(Text::MenuReport, l));
    emit reportFinished(w.ok());
}

} // namespace qmx
