#pragma once
// Trends ("趋势"): the six phase voltages and the two closing voltages of the last ten minutes,
// one point per sampling tick with gaps where no reading came, the parameter page's voltage
// limits as lines, and the CSV log of every reading: its start, its file and its end.

#include "csv_log.h"
#include "language.h"
#include "parameter_page.h"
#include "prompter.h"
#include "trend_history.h"

#include <QWidget>

#include <array>
#include <vector>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace qmx {

class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    TrendsWindow(const TrendHistory &history, CsvLog &log, const ParameterPage &page,
                 Prompter &prompter, Language l, QWidget *parent = nullptr);

    // Draws the history again: each tick while the window is open, and when it opens.
    void refresh();
    // The limits drawn: Over_Volt and Below_Volt as the parameter page holds them.
    TrendLimits limits() const;
    // Starts the log into `path`; false, with a message, when it cannot.
    bool startLog(const QString &path);

    // The series that draw curve c, one per run of readings, for tests: unused ones are empty.
    const std::vector<QLineSeries *> &curveSeries(std::size_t c) const { return m_runs.at(c); }
    QLineSeries *limitSeries(bool over) const { return over ? m_over : m_below; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineSeries *newSeries(std::size_t curve, bool inLegend);
    void chooseLogFile();
    void showLogState();

    const TrendHistory &m_history;
    CsvLog &m_log;
    const ParameterPage &m_page;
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
};

} // namespace qmx
