#pragma once
// The trend in words and pictures: the curves' names for a legend, and the trend drawn for print
// with its axes, limits and legend.

#include "language.h"
#include "trend_history.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <deque>

class QPainter;

namespace qmx {

// Each curve's colour and line: one colour a phase, source II dashed.
QColor trendColour(std::size_t curve);
Qt::PenStyle trendPenStyle(std::size_t curve); // the closing voltages dashed

// "1# phase A", "2# closing": a curve's name in a legend.
QString trendCurveName(std::size_t curve, Language l);

// A picture of the trend for print: axes, the curves, the limits, a legend. Empty samples give
// the axes alone.
void paintTrend(QPainter &p, const QRectF &area, const std::deque<TrendSample> &samples,
                const TrendLimits &limits, Language l);

} // namespace qmx
