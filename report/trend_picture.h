#pragma once
// The trend in words and pictures: the curves' names for a legend, and the trend drawn for print
// with its axes, limits and legend.

#include "language.h"
#include "trend_history.h"

#include <QRectF>
#include <QString>

#include <cstddef>
#include <deque>

class QPainter;

namespace qmx {

// "1# phase A", "2# closing": a curve's name in a legend.
QString trendCurveName(std::size_t curve, Language l);

// A picture of the trend for print: axes, the curves, the limits, a legend. Empty samples give
// the axes alone.
void paintTrend(QPainter &p, const QRectF &area, const std::deque<TrendSample> &samples,
                const TrendLimits &limits, Language l);

} // namespace qmx
