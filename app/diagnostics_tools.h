#pragma once
// The diagnostics tools of the "工具" / "Tools" menu: the bus monitor, the trends with their CSV
// log and the commissioning report. From the start they record the wire and the readings, so
// that a window opened later, or a report, shows what came before; their windows are made when
// first opened.

#include "commissioning_report.h"
#include "csv_log.h"
#include "tools_context.h"
#include "trend_history.h"
#include "wire_log.h"

#include <QObject>
#include <QPointer>
#include <QSettings>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QThread;

namespace qmx {

class BusMonitorWindow;
class BusyNote;
class ReadingCollector;
class TrendsWindow;

class DiagnosticsTools : public QObject {
    Q_OBJECT
public:
    // Adds the tools' entries to the window's tools menu, after a separator.
    explicit DiagnosticsTools(const ToolsContext &context);
    ~DiagnosticsTools() override;

    WireLog &wireLog() { return *m_wireLog; }
    const TrendHistory &trendHistory() const { return m_trend; }
    CsvLog &csvLog() { return m_csv; }
    // The status bar's note while the CSV log runs; hidden otherwise.
    QLabel *csvNote() const { return m_csvNote; }

    BusMonitorWindow *openBusMonitor();
    TrendsWindow *openTrends();
    // The menu entry: reads the controller, then (when it answered) asks site, serial and
    // engineer and the file, then writes the report and says where.
    void makeReport();
    // Reads the controller (queued behind any exchange running) and writes the report to
    // `path`; reportFinished says whether it was saved. No dialog but the messages.
    void writeReport(const ReportHeader &header, const QString &path);

    // Where the report's answers are remembered: the user's settings unless a test says
    // otherwise.
    void setSettings(QSettings *settings) { m_settings = settings; }
    // Where the tools' windows' geometry is remembered, likewise.
    void setWindowSettings(QSettings *settings) { m_windowSettings = settings; }

signals:
    void reportFinished(bool saved);

private:
    QString portName() const;
    void showCsvNote();
    QSettings *windowSettings();
    // Reads the controller for the report with a progress note, then hands the read on.
    void readForReportThen(std::function<void(const ReportRead &)> next);
    void askAndWriteReport(const ReportRead &read);
    void finishReport(const ReportRead &read, const ReportHeader &header, const QString &path);
    void saveReport(const QByteArray &pdf, const QString &path, const ReportRead &read,
                    const QString &serial);

    ToolsContext m_ctx;
    WireLog *m_wireLog;
    ReadingCollector *m_collector;
    TrendHistory m_trend;
    CsvLog m_csv;
    // report.ini and windows.ini, opened only when first needed, and only when a regular file
    // (or nothing) stands there; a test's own settings instead when it gives them.
    std::unique_ptr<QSettings> m_userSettings;
    QSettings *m_settings = nullptr;
    std::unique_ptr<QSettings> m_userWindowSettings;
    QSettings *m_windowSettings = nullptr;
    bool m_settingProblemTold = false; // a setting that cannot be saved is said once
    BusyNote *m_busy;
    QPointer<QThread> m_drawing; // the report's pages, drawn off the window's thread
    QPointer<BusMonitorWindow> m_busMonitor;
    QPointer<TrendsWindow> m_trends;
    QLabel *m_csvNote = nullptr; // in the main window, which outlives the tools
};

} // namespace qmx
