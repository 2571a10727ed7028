/*
 * Draws the trend history as a chart. Each curve may be drawn by several line series, one per run
 * of readings, so a gap between runs breaks the line. Two more series draw the over and under
 * voltage limits. refresh works out the ranges and ticks from the history and keeps the series in
 * step with as few point changes as it can, through follow and across. It runs when the window is
 * shown and on each tick. A legend widget under the chart paints the entries the window holds. The
 * buttons start and stop the CSV log, and the label follows the log's changed signal.
 */
#include "trends_window.h"

#include "item_words.h"
#include "keyboard.h"
#include "prompts.h"
#include "refusal_text.h"
#include "report_texts.h"
#include "texts.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

namespace qmx {

// The chart's legend, drawn as the report draws its own: a short line in each series' pen.
class TrendLegendView : public QWidget {
public:
    // Holds a reference to the window's entry vector, so the window must call entriesChanged after
    // it replaces the entries.
    explicit TrendLegendView(const std::vector<TrendLegendEntry> &entries) : m_entries(entries) {
        setObjectName(QStringLiteral("Trends_Legend"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Its height follows the rows its width needs.
    void entriesChanged() {
        // The height is the rows needed for the width inside the margins, rounded up, plus both
        // margins: 27.3 px of rows gives 28 + 12 = 40.
        setFixedHeight(int(std::ceil(trendLegendHeight(QFontMetricsF(font()), width() - 2 * Margin,
                                                       m_entries))) +
                       2 * Margin);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::white);
        paintTrendLegend(p, QRectF(rect()).adjusted(Margin, Margin, -Margin, -Margin), m_entries);
    }
    // A new width can change how many rows the entries wrap into, so the height is worked out
    // again.
    void resizeEvent(QResizeEvent *) override { entriesChanged(); }

private:
    static constexpr int Margin = 6;
    const std::vector<TrendLegendEntry> &m_entries;
};

namespace {
// Brings a series to `run` with the fewest changes: a tick adds points at the end and the
// ten-minute window drops them at the start, so a tick moves a few points, not all of them.
// Anything else (a run that is not the held one moved on) is replaced whole.
template <class Run> void follow(QLineSeries &series, const Run &run) {
    // Held x = 1..5 and a run of x = 2..7 drops one point and keeps four. The kept ends match the
    // run's x = 2 and x = 5, so x = 1 is removed and x = 6 and 7 are appended.
    const qsizetype held = series.count();
    const qsizetype wanted = qsizetype(run.size());
    qsizetype dropped = 0;
    // With either side empty nothing is dropped, so kept equals held. A non-empty series facing an
    // empty run is then replaced by nothing, and two empty sides are left alone.
    if (held > 0 && wanted > 0)
        while (dropped < held && series.at(dropped).x() < run.front().x())
            ++dropped;
    const qsizetype kept = held - dropped;
    // Only the first and last kept points are compared with the run; the points between them are
    // taken to match.
    const bool movedOn = held > 0 && kept > 0 && kept <= wanted &&
                         series.at(dropped) == run.front() &&
                         series.at(held - 1) == run[std::size_t(kept - 1)];
    if (!movedOn) {
        if (held > 0 || wanted > 0)
            series.replace(QList<QPointF>(run.begin(), run.end()));
        return;
    }
    if (dropped > 0)
        series.removePoints(0, int(dropped));
    if (kept < wanted)
        series.append(QList<QPointF>(run.begin() + kept, run.end()));
}

// The two points of a limit line, only when they change.
void across(QLineSeries &series, const std::pair<qint64, qint64> &shown,
            const std::optional<int> &v) {
    // The limit spans the shown time range at the limit's voltage; without a limit the line has no
    // points.
    const QList<QPointF> line =
        v ? QList<QPointF>{QPointF(double(shown.first), *v), QPointF(double(shown.second), *v)}
          : QList<QPointF>{};
    // Comparing first spares replacing an unchanged line on every refresh.
    if (series.points() != line)
        series.replace(line);
}
} // namespace

// Each curve starts with one series; refresh adds more as a curve's history splits into more runs.
TrendsWindow::TrendsWindow(const TrendHistory &history, CsvLog &log, const ParameterPage &page,
                           const WriteContext &writes, Prompter &prompter, Language l,
                           QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history), m_log(log), m_page(page), m_writes(writes),
      m_prompter(prompter), m_language(l), m_chart(new QChart), m_time(new QDateTimeAxis),
      m_volts(new QValueAxis) {
    setObjectName(QStringLiteral("Trends_Form"));
    setWindowTitle(text(Text::MenuTrends, l));
    ui::closeOnEscape(this);

    // The chart's own legend shows squares, which tell neither dashes nor limits apart.
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_time->setFormat(QStringLiteral("HH:mm:ss"));
    m_time->setTitleText(text(ReportText::TrendTimeAxis, l));
    m_volts->setTitleText(text(ReportText::TrendVoltageAxis, l));
    m_volts->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_volts, Qt::AlignLeft);
    for (std::size_t c = 0; c < TrendCurveCount; ++c)
        newSeries(c);
    // Both limit series share one pen and both axes; refresh adds the voltage to their names.
    const auto limit = [this](ScrollParam p) {
        auto *s = new QLineSeries;
        s->setPen(trendLimitPen(1.5));
        m_chart->addSeries(s);
        s->attachAxis(m_time);
        s->attachAxis(m_volts);
        s->setName(itemName(info(p).item, m_language));
        return s;
    };
    m_over = limit(ScrollParam::OverVolt);
    m_below = limit(ScrollParam::BelowVolt);

    m_view = new QChartView(m_chart);
    m_view->setObjectName(QStringLiteral("Trends_Chart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setAccessibleName(windowTitle());
    // The legend reads m_legendEntries directly, and refresh fills that vector.
    m_legend = new TrendLegendView(m_legendEntries);

    m_start = new QPushButton(text(Text::TrendLogStart, l));
    m_start->setObjectName(QStringLiteral("Trends_Log"));
    m_stop = new QPushButton(text(Text::TrendLogStop, l));
    m_stop->setObjectName(QStringLiteral("Trends_Stop_Log"));
    m_state = new QLabel;
    m_state->setObjectName(QStringLiteral("Trends_Log_Status"));
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_start);
    bar->addWidget(m_stop);
    bar->addWidget(m_state, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_legend);
    layout->addLayout(bar);
    resize(1120, 620);

    connect(m_start, &QPushButton::clicked, this, &TrendsWindow::chooseLogFile);
    // Stop goes straight to the log; the buttons then follow the log's changed signal.
    connect(m_stop, &QPushButton::clicked, &m_log, &CsvLog::stop);
    connect(&m_log, &CsvLog::changed, this, &TrendsWindow::showLogState);
    // Sets the buttons and the label for the log's state before any change is signalled.
    showLogState();
}

QLineSeries *TrendsWindow::newSeries(std::size_t curve) {
    auto *s = new QLineSeries;
    s->setName(trendCurveName(curve, m_language));
    s->setPen(QPen(trendColour(curve), 1.6, trendPenStyle(curve)));
    m_chart->addSeries(s);
    s->attachAxis(m_time);
    s->attachAxis(m_volts);
    // m_runs[curve] keeps its series in the order of the curve's runs; at() throws for a curve
    // index out of range.
    m_runs.at(curve).push_back(s);
    return s;
}

TrendLimitsSource TrendsWindow::limitsSource() const {
    // The controller's values are used only when both limits have been read; with one of them
    // read, both come from the page.
    const bool read = m_writes.heldValue(OverVoltageItem) && m_writes.heldValue(UnderVoltageItem);
    return read ? TrendLimitsSource::Controller : TrendLimitsSource::Page;
}

TrendLimits TrendsWindow::limits() const {
    if (limitsSource() == TrendLimitsSource::Controller)
        return {m_writes.heldValue(OverVoltageItem), m_writes.heldValue(UnderVoltageItem)};
    return {m_page.position(ScrollParam::OverVolt), m_page.position(ScrollParam::BelowVolt)};
}

void TrendsWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Draws the current history at once rather than waiting for the next tick.
    refresh();
}

void TrendsWindow::refresh() {
    const auto &samples = m_history.samples();
    const TrendLimits lim = limits();
    const std::pair<qint64, qint64> times =
        trendTimeRange(samples, QDateTime::currentMSecsSinceEpoch());
    // Ticks on round times: the axis spaces them evenly, so its ends are whole steps.
    const int utcOffset = QDateTime::currentDateTime().offsetFromUtc();
    // The local offset from UTC makes the rounded ends fall on round local times.
    const std::pair<qint64, qint64> shown = trendRoundRange(times.first, times.second, utcOffset);
    const qint64 step = trendTickStep(times.second - times.first);
    for (std::size_t c = 0; c < TrendCurveCount; ++c) {
        const auto runs = trendRuns(samples, c);
        // A curve never loses series: when it has fewer runs, the extra series are cleared and
        // kept for later.
        while (m_runs[c].size() < runs.size())
            newSeries(c);
        for (std::size_t i = 0; i < m_runs[c].size(); ++i) {
            if (i < runs.size())
                follow(*m_runs[c][i], runs[i]);
            else if (m_runs[c][i]->count() > 0)
                m_runs[c][i]->clear();
        }
    }
    across(*m_over, shown, lim.over);
    across(*m_below, shown, lim.below);
    // With an over limit of 250 the name gets " 250 V"; without one it is the item's name alone.
    m_over->setName(itemName(info(ScrollParam::OverVolt).item, m_language) +
                    (lim.over ? QStringLiteral(" %1 V").arg(*lim.over) : QString()));
    m_below->setName(itemName(info(ScrollParam::BelowVolt).item, m_language) +
                     (lim.below ? QStringLiteral(" %1 V").arg(*lim.below) : QString()));
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(shown.first),
                     QDateTime::fromMSecsSinceEpoch(shown.second));
    // One tick per step plus the first: a span of 600000 ms with a 60000 ms step gives 11 ticks.
    m_time->setTickCount(int((shown.second - shown.first) / step) + 1);
    const std::pair<double, double> volts = trendVoltRange(samples, lim);
    m_volts->setRange(volts.first, volts.second);
    // One tick every 20 V: a range from 0 to 300 gives 16 ticks.
    m_volts->setTickCount(int((volts.second - volts.first) / 20) + 1);
    // The legend is rebuilt on each refresh, and its height is worked out again for the new
    // entries.
    m_legendEntries = trendLegend(lim, limitsSource(), m_language, 2.0);
    m_legend->entriesChanged();
}

bool TrendsWindow::startLog(const QString &path) {
    // The window's log is opened in spreadsheets: a new one starts with a byte-order mark.
    return writeTellingWhyNot(
        m_prompter, m_language, path, text(Text::TrendLogTitle, m_language),
        text(Text::TrendLogCannotOpen, m_language), [&](Overwrite o) {
            // The lambda gets the overwrite choice and hands the start's problem back to
            // writeTellingWhyNot.
            return m_log.start(path, CsvLog::NewFile::WithByteOrderMark, o).problem;
        });
}

void TrendsWindow::chooseLogFile() {
    // The rows go on at the end of a log that is there: the question is whether to append, not
    // whether to replace.
    const QString path = m_prompter.appendFileName(text(Text::TrendLogFilter, m_language),
                                                   m_suggestedName ? m_suggestedName() : QString());
    if (path.isEmpty())
        return;
    // Only a file that examine finds usable and to be appended to asks for confirmation; any other
    // path goes straight to startLog, which reports a failure itself.
    if (const CsvLog::Start seen = CsvLog::examine(path); seen.ok() && seen.appends) {
        const PromptAnswer append = m_prompter.message(
            PromptIcon::Information, PromptButtons::OkCancel,
            text(Text::TrendLogAppend, m_language).arg(QDir::toNativeSeparators(path)),
            text(Text::TrendLogTitle, m_language));
        if (append != PromptAnswer::Ok)
            return;
    }
    startLog(path);
}

void TrendsWindow::showLogState() {
    // Start and stop are never enabled together.
    m_start->setEnabled(!m_log.running());
    m_stop->setEnabled(m_log.running());
    m_state->setText(m_log.running() ? text(Text::TrendLogRunning, m_language)
                                           .arg(QDir::toNativeSeparators(m_log.path()))
                                           .arg(m_log.rowsWritten())
                                     : text(Text::TrendLogIdle, m_language));
}

} // namespace qmx
