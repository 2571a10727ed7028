/*
 * Draws the voltage trend: a colour and dash for each curve, the legend, the time ticks and the
 * plot. Curves 0 to 3 are source I's phases and closing voltage, and curves from 4 on are source
 * II's, lighter and dashed. paintTrend sizes the plot box from the legend's height and scales
 * volts and milliseconds into it. It draws the grid, labels, curves and limit lines clipped to the
 * box, then the legend under it. legendPlaces serves both the height and the painting, so both lay
 * entries out alike.
 */
#include "trend_picture.h"

#include "item_words.h"
#include "items.h"
#include "report_texts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qmx {

QColor trendColour(std::size_t curve) {
    // Phases in the usual yellow, green, red (darkened for white paper), the closing voltage
    // blue; source II in lighter shades of the same.
    static const std::array<QColor, 4> base{QColor(200, 150, 0), QColor(0, 140, 60),
                                            QColor(200, 30, 30), QColor(30, 60, 200)};
    // The curve index modulo four picks the colour: curve 6 is phase C's red, passed through
    // lighter(150).
    const QColor c = base.at(curve % 4);
    return curve < 4 ? c : c.lighter(150);
}

Qt::PenStyle trendPenStyle(std::size_t curve) {
    // Source II's curves, from 4 on, are dashed so they differ from source I's in more than shade.
    return curve >= 4 ? Qt::DashLine : Qt::SolidLine;
}

QPen trendLimitPen(double width) {
    // Not red: phase C is; a colour and a dash no curve has.
    return QPen(QColor(150, 0, 150), width, Qt::DashDotLine);
}

std::vector<TrendLegendEntry> trendLegend(const TrendLimits &limits, TrendLimitsSource source,
                                          Language l, double penWidth) {
    // One entry per curve first, then one for each limit that is set, and last a pen-less entry
    // saying where the limits came from.
    std::vector<TrendLegendEntry> entries;
    for (std::size_t c = 0; c < TrendCurveCount; ++c)
        entries.push_back({trendCurveName(c, l), QPen(trendColour(c), penWidth, trendPenStyle(c))});
    const std::pair<std::optional<int>, std::uint8_t> limitLines[] = {
        {limits.over, OverVoltageItem}, {limits.below, UnderVoltageItem}};
    for (const auto &[limit, item] : limitLines)
        if (limit)
            entries.push_back(
                {itemName(item, l) + QStringLiteral(" %1 V").arg(*limit), trendLimitPen(penWidth)});
    entries.push_back(
        {text(source == TrendLimitsSource::Controller ? ReportText::TrendLimitsController
                                                      : ReportText::TrendLimitsPage,
              l),
         QPen(Qt::NoPen)});
    return entries;
}

namespace {

// Where each legend entry's line starts, in rows as wide as `area`.
std::vector<QPointF> legendPlaces(const QFontMetricsF &fm, const QRectF &area,
                                  const std::vector<TrendLegendEntry> &entries) {
    const double line = fm.height();
    std::vector<QPointF> places;
    double x = area.left();
    double y = area.top();
    for (const TrendLegendEntry &e : entries) {
        // The width is the text plus one line height of spacing, plus 2.1 line heights when there
        // is a pen. The painter's 1.8-line sample and 0.3-line gap fill exactly those 2.1.
        const double width =
            (e.pen.style() != Qt::NoPen ? line * 2.1 : 0) + fm.horizontalAdvance(e.name) + line;
        // An entry wraps only when its row already holds one, so an entry wider than the area
        // starts a row of its own instead of leaving an empty row.
        if (x > area.left() && x + width > area.right()) {
            x = area.left();
            y += line * 1.2;
        }
        places.emplace_back(x, y);
        x += width;
    }
    return places;
}

} // namespace

double trendLegendHeight(const QFontMetricsF &fm, double width,
                         const std::vector<TrendLegendEntry> &entries) {
    // Only the width matters, so the last row's top plus one line height is the total height; no
    // entries give 0.
    const auto places = legendPlaces(fm, QRectF(0, 0, width, 0), entries);
    return places.empty() ? 0 : places.back().y() + fm.height();
}

void paintTrendLegend(QPainter &p, const QRectF &area,
                      const std::vector<TrendLegendEntry> &entries) {
    // save and restore leave the caller's pen as it was.
    p.save();
    const QFontMetricsF fm(p.font());
    const double line = fm.height();
    const double sample = line * 1.8; // long enough to show a dash and a gap or two
    const auto places = legendPlaces(fm, area, entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TrendLegendEntry &e = entries[i];
        double textX = places[i].x();
        const double y = places[i].y();
        if (e.pen.style() != Qt::NoPen) {
            p.setPen(e.pen);
            // The sample stroke runs through the middle of the row.
            p.drawLine(QPointF(textX, y + line / 2), QPointF(textX + sample, y + line / 2));
            textX += sample + line * 0.3;
        }
        p.setPen(QPen(Qt::black));
        p.drawText(QRectF(textX, y, fm.horizontalAdvance(e.name) + 1, line),
                   Qt::AlignLeft | Qt::AlignVCenter, e.name);
    }
    p.restore();
}

// Takes the smallest step giving at most eight intervals. A 5-minute span of 300000 ms is too long
// for 10 s (80000) and 30 s (240000) but fits 60 s (480000). Spans over eight hours keep one hour.
qint64 trendTickStep(qint64 spanMs) {
    static constexpr qint64 steps[] = {10, 30, 60, 120, 300, 600, 1800, 3600};
    for (qint64 s : steps)
        if (spanMs <= s * 1000 * 8)
            return s * 1000;
    return steps[std::size(steps) - 1] * 1000;
}

std::vector<qint64> trendTickTimes(qint64 startMs, qint64 endMs, int utcOffsetS) {
    std::vector<qint64> ticks;
    // An empty or reversed range has no ticks.
    if (endMs <= startMs)
        return ticks;
    const qint64 step = trendTickStep(endMs - startMs);
    const qint64 offset = qint64(utcOffsetS) * 1000;
    // The first multiple of the step at or after the start, as the local clock reads it.
    const qint64 local = startMs + offset;
    // Rounding up in local time puts ticks on round clock readings. With a 60 s step, a start at
    // 12:00:30 local gives a first tick at 12:01:00 local; subtracting the offset turns it back
    // into epoch time.
    qint64 t = (local / step + (local % step > 0 ? 1 : 0)) * step - offset;
    for (; t <= endMs; t += step)
        ticks.push_back(t);
    return ticks;
}

// Widens the range to whole steps of local time, the start down and the end up, using the step
// chosen for the unwidened span.
std::pair<qint64, qint64> trendRoundRange(qint64 startMs, qint64 endMs, int utcOffsetS) {
    const qint64 step = trendTickStep(endMs - startMs);
    const qint64 offset = qint64(utcOffsetS) * 1000;
    const qint64 lo = startMs + offset, hi = endMs + offset;
    return {(lo / step) * step - offset, ((hi + step - 1) / step) * step - offset};
}

QString trendCurveName(std::size_t curve, Language l) {
    static constexpr ReportText fields[] = {ReportText::FieldPhaseA, ReportText::FieldPhaseB,
                                            ReportText::FieldPhaseC, ReportText::FieldClosing};
    const QString source = text(curve < 4 ? ReportText::SourceOne : ReportText::SourceTwo, l);
    return source + u' ' + text(fields[curve % 4], l);
}

void paintTrend(QPainter &p, const QRectF &area, const std::deque<TrendSample> &samples,
                const TrendLimits &limits, Language l, TrendLimitsSource source) {
    p.save();
    const QFontMetricsF fm(p.font());
    const double line = fm.height();
    // Pens grow with the font's line height, never below 1.
    const double penWidth = std::max(1.0, line / 10);
    // Legend below, axis labels left and under the plot.
    const double left = area.left() + fm.horizontalAdvance(QStringLiteral("0000")) + line;
    const std::vector<TrendLegendEntry> legend = trendLegend(limits, source, l, penWidth * 1.5);
    const double legendHeight = trendLegendHeight(fm, area.right() - left, legend);
    QRectF box(left, area.top() + line * 0.5, 0, 0);
    box.setRight(area.right() - line * 0.5);
    // Below the box stay 2.4 lines plus the legend. The tick labels sit 0.1 lines and the axis
    // caption 1.1 lines under the box, and the legend is painted from 2.4 lines down.
    box.setBottom(area.bottom() - legendHeight - line * 2.4);
    const std::pair<double, double> volts = trendVoltRange(samples, limits);
    const double voltLo = volts.first, voltHi = volts.second;
    // The newest sample's time is passed to trendTimeRange, or 0 when there are no samples.
    const std::pair<qint64, qint64> times =
        trendTimeRange(samples, samples.empty() ? 0 : samples.back().time.toMSecsSinceEpoch());
    const qint64 startMs = times.first, endMs = times.second;
    const auto x = [&](double ms) {
        return box.left() + (ms - double(startMs)) / double(endMs - startMs) * box.width();
    };
    // The y axis is inverted so higher voltages sit higher on the page.
    const auto y = [&](double v) {
        return box.bottom() - (v - voltLo) / (voltHi - voltLo) * box.height();
    };

    // Grid and axis labels.
    const QPen gridPen(QColor(200, 200, 200), 0);
    // Grid lines every 20 V from the low end. The 0.1 V tolerance keeps the top line when voltHi
    // falls just short of a multiple.
    for (int step = 0; voltLo + 20.0 * step <= voltHi + 0.1; ++step) {
        const double v = voltLo + 20.0 * step;
        p.setPen(gridPen);
        p.drawLine(QPointF(box.left(), y(v)), QPointF(box.right(), y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y(v) - line / 2, box.left() - area.left() - line / 4, line),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
    }
    // Ticks are placed by the newest sample's offset from UTC, or 0 when there are no samples.
    const int utcOffset = samples.empty() ? 0 : samples.back().time.offsetFromUtc();
    for (qint64 t : trendTickTimes(startMs, endMs, utcOffset)) {
        p.setPen(gridPen);
        p.drawLine(QPointF(x(double(t)), box.top()), QPointF(x(double(t)), box.bottom()));
        p.setPen(Qt::black);
        const QString label =
            QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss"));
        p.drawText(QRectF(x(double(t)) - line * 3, box.bottom() + line * 0.1, line * 6, line),
                   Qt::AlignHCenter | Qt::AlignTop, label);
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(box);
    p.drawText(QRectF(box.left(), box.bottom() + line * 1.1, box.width(), line),
               Qt::AlignLeft | Qt::AlignTop,
               text(ReportText::TrendVoltageAxis, l) + QStringLiteral("  ·  ") +
                   text(ReportText::TrendTimeAxis, l));

    // Clipping keeps curves and limit lines outside the volt range within the box.
    p.setClipRect(box);
    for (std::size_t c = 0; c < TrendCurveCount; ++c) {
        p.setPen(QPen(trendColour(c), penWidth, trendPenStyle(c)));
        for (const auto &run : trendRuns(samples, c)) {
            QPainterPath path;
            path.moveTo(x(run.front().x()), y(run.front().y()));
            for (const QPointF &pt : run)
                path.lineTo(x(pt.x()), y(pt.y()));
            // A run of one sample would give a path of zero length, so it is drawn as a point.
            if (run.size() == 1)
                p.drawPoint(QPointF(x(run.front().x()), y(run.front().y())));
            else
                p.drawPath(path);
        }
    }
    const std::pair<std::optional<int>, std::uint8_t> limitLines[] = {
        {limits.over, OverVoltageItem}, {limits.below, UnderVoltageItem}};
    for (const auto &[limit, item] : limitLines) {
        if (!limit)
            continue;
        p.setPen(trendLimitPen(penWidth));
        p.drawLine(QPointF(box.left(), y(*limit)), QPointF(box.right(), y(*limit)));
        // The limit's label sits just above its line, at the box's left.
        p.drawText(QRectF(box.left() + line / 4, y(*limit) - line * 1.05, box.width(), line),
                   Qt::AlignLeft | Qt::AlignBottom,
                   itemName(item, l) + QStringLiteral(" %1 V").arg(*limit));
    }
    // Clipping ends before the legend because the legend lies below the box.
    p.setClipping(false);

    paintTrendLegend(p, QRectF(box.left(), box.bottom() + line * 2.4, box.width(), legendHeight),
                     legend);
    p.restore();
}

} // namespace qmx
