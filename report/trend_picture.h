#pragma once
// The trend in words and pictures: the curves' names and pens, the legend, the round times of
// the time axis, and the trend drawn for print with its axes, limits and legend. The trends
// window draws its legend and chooses its ticks with the same functions.

#include "language.h"
#include "trend_history.h"

#include <QColor>
#include <QPen>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <deque>
#include <vector>

class QFontMetricsF;
class QPainter;

namespace qmx {

// Each curve's colour and line: one colour a phase, source II dashed.
QColor trendColour(std::size_t curve);
Qt::PenStyle trendPenStyle(std::size_t curve); // source II dashed
// The limit lines' own pen, unlike any curve's.
QPen trendLimitPen(double width);

// "1# phase A", "2# closing": a curve's name in a legend.
QString trendCurveName(std::size_t curve, Language l);

// Where the limits drawn come from: what the controller was read to hold, or the parameter
// page's values while the controller has not been read.
enum class TrendLimitsSource { Controller, Page };

// One entry of the legend: a short line in the series' pen and its name.
struct TrendLegendEntry {
    QString name;
    QPen pen;
};
// The eight curves, the limits that are known with their values, and a last entry without a
// line that says where the limits come from.
std::vector<TrendLegendEntry> trendLegend(const TrendLimits &limits, TrendLimitsSource source,
                                          Language l, double penWidth);
// The legend's height in rows `width` wide, and the legend drawn in `area` from its top.
double trendLegendHeight(const QFontMetricsF &fm, double width,
                         const std::vector<TrendLegendEntry> &entries);
void paintTrendLegend(QPainter &p, const QRectF &area,
                      const std::vector<TrendLegendEntry> &entries);

// The time axis's step for a span: 10 s, 30 s, 1, 2, 5, 10 or 30 min or 1 h, the first that
// gives at most eight steps.
qint64 trendTickStep(qint64 spanMs);
// The ticks from `startMs` to `endMs` on whole multiples of the step in local time (what a clock
// on the wall reads), `utcOffsetS` the local time's offset from UTC.
std::vector<qint64> trendTickTimes(qint64 startMs, qint64 endMs, int utcOffsetS);
// The span widened to whole steps at both ends, for an axis that spaces its ticks evenly.
std::pair<qint64, qint64> trendRoundRange(qint64 startMs, qint64 endMs, int utcOffsetS);

// A picture of the trend for print: axes, the curves, the limits, a legend. Empty samples give
// the axes alone.
void paintTrend(QPainter &p, const QRectF &area, const std::deque<TrendSample> &samples,
                const TrendLimits &limits, Language l,
                TrendLimitsSource source = TrendLimitsSource::Controller);

} // namespace qmx
