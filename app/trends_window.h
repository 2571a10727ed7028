#pragma once
// Trends ("趋势"): the six phase voltages and the two closing voltages of the last ten minutes,
// one point per sampling tick with gaps where no reading came, the voltage limits as lines (the
// controller's once read, the page's until then, as the legend says), and the CSV log of every
// reading: its start, its file and its end.

#include "checked_write_prompts.h"
#include "csv_log.h"
#include "language.h"
#include "parameter_page.h"
#include "prompter.h"
#include "trend_history.h"
#include "trend_picture.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace qmx {

class TrendLegendView;

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    // `writes` tells what reads found the controller to hold, and on which port.
    TrendsWindow(const TrendHistory &history, CsvLog &log, const ParameterPage &page,
                 const WriteContext &writes, Prompter &prompter, Language l,
                 QWidget *parent = nullptr);

    // Draws the history again: each tick while the window is open, and when it opens.
    void refresh();
    // The limits drawn: Over_Volt and Below_Volt as the controller was read to hold them on the
    // port open now, else as the parameter page holds them.
    TrendLimits limits() const;
    TrendLimitsSource limitsSource() const;
    // The legend as drawn under the chart.
    const std::vector<TrendLegendEntry> &legendEntries() const { return m_legendEntries; }
    // Starts the log into `path`; false, with a message, when it cannot.
    bool startLog(const QString &path);
    // The name the log's dialog offers.
    void setSuggestedName(std::function<QString()> name) { m_suggestedName = std::move(name); }

    // The series that draw curve c, one per run of readings, for tests: unused ones are empty.
    const std::vector<QLineSeries *> &curveSeries(std::size_t c) const { return m_runs.at(c); }
    QLineSeries *limitSeries(bool over) const { return over ? m_over : m_below; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineSeries *newSeries(std::size_t curve);
    void chooseLogFile();
    void showLogState();

    const TrendHistory &m_history;
    CsvLog &m_log;
    const ParameterPage &m_page;
    const WriteContext &m_writes;
    Prompter &m_prompter;
    Language m_language;
    QChart *m_chart;
    QChartView *m_view;
    QDateTimeAxis *m_time;
    QValueAxis *m_volts;
    std::array<std::vector<QLineSeries *>, TrendCurveCount> m_runs;
    QLineSeries *m_over;
    QLineSeries *m_below;
    QPushButton *m_start;
    QPushButton *m_stop;
    QLabel *m_state;
    TrendLegendView *m_legend;
    std::vector<TrendLegendEntry> m_legendEntries;
    std::function<QString()> m_suggestedName;
};

} // namespace qmx
