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
    const QColor c = base.at(curve % 4);
    return curve < 4 ? c : c.lighter(150);
}

Qt::PenStyle trendPenStyle(std::size_t curve) {
    return curve >= 4 ? Qt::DashLine : Qt::SolidLine;
}


QString trendCurveName(std::size_t curve, Language l) {
    static constexpr ReportText fields[] = {ReportText::FieldPhaseA, ReportText::FieldPhaseB,
                                            ReportText::FieldPhaseC, ReportText::FieldClosing};
    const QString source = text(curve < 4 ? ReportText::SourceOne : ReportText::SourceTwo, l);
    return source + u' ' + text(fields[curve % 4], l);
}

void paintTrend(QPainter &p, const QRectF &area, const std::deque<TrendSample> &samples,
                const TrendLimits &limits, Language l) {
    p.save();
    const QFontMetricsF fm(p.font());
    const double line = fm.height();
    // Legend below, axis labels left and under the plot.
    const double legendRows = 2;
    const QRectF plot(area.left() + fm.horizontalAdvance(QStringLiteral("0000")) + line,
                      area.top() + line * 0.5, 0, 0);
    QRectF box = plot;
    box.setRight(area.right() - line * 0.5);
    box.setBottom(area.bottom() - line * (legendRows + 2.2));
    const std::pair<double, double> volts = trendVoltRange(samples, limits);
    const double voltLo = volts.first, voltHi = volts.second;
    const std::pair<qint64, qint64> times =
        trendTimeRange(samples, samples.empty() ? 0 : samples.back().time.toMSecsSinceEpoch());
    const qint64 startMs = times.first, endMs = times.second;
    const auto x = [&](double ms) {
        return box.left() + (ms - double(startMs)) / double(endMs - startMs) * box.width();
    };
    const auto y = [&](double v) {
        return box.bottom() - (v - voltLo) / (voltHi - voltLo) * box.height();
    };

    // Grid and axis labels.
    p.setPen(QPen(QColor(200, 200, 200), 0));
    for (int step = 0; voltLo + 20.0 * step <= voltHi + 0.1; ++step) {
        const double v = voltLo + 20.0 * step;
        p.drawLine(QPointF(box.left(), y(v)), QPointF(box.right(), y(v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y(v) - line / 2, box.left() - area.left() - line / 4, line),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
        p.setPen(QPen(QColor(200, 200, 200), 0));
    }
    {
        const qint64 stepMs =
            endMs - startMs > qint64(4) * 60 * 1000 ? qint64(2) * 60 * 1000 : qint64(30) * 1000;
        for (qint64 t = (startMs / stepMs + 1) * stepMs; t <= endMs; t += stepMs) {
            p.setPen(QPen(QColor(200, 200, 200), 0));
            p.drawLine(QPointF(x(double(t)), box.top()), QPointF(x(double(t)), box.bottom()));
            p.setPen(Qt::black);
            const QString label =
                QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm:ss"));
            p.drawText(QRectF(x(double(t)) - line * 3, box.bottom() + line * 0.1, line * 6, line),
                       Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(box);
    p.drawText(QRectF(box.left(), box.bottom() + line * 1.1, box.width(), line),
               Qt::AlignLeft | Qt::AlignTop,
               text(ReportText::TrendVoltageAxis, l) + QStringLiteral("  ·  ") +
                   text(ReportText::TrendTimeAxis, l));

    p.setClipRect(box);
    const double penWidth = std::max(1.0, line / 10);
    {
        for (std::size_t c = 0; c < TrendCurveCount; ++c) {
            p.setPen(QPen(trendColour(c), penWidth, trendPenStyle(c)));
            for (const auto &run : trendRuns(samples, c)) {
                QPainterPath path;
                path.moveTo(x(run.front().x()), y(run.front().y()));
                for (const QPointF &pt : run)
                    path.lineTo(x(pt.x()), y(pt.y()));
                if (run.size() == 1)
                    p.drawPoint(QPointF(x(run.front().x()), y(run.front().y())));
                else
                    p.drawPath(path);
            }
        }
    }
    const std::pair<std::optional<int>, std::uint8_t> limitLines[] = {
        {limits.over, OverVoltageItem}, {limits.below, UnderVoltageItem}};
    for (const auto &[limit, item] : limitLines) {
        if (!limit)
            continue;
        p.setPen(QPen(Qt::red, penWidth, Qt::DotLine));
        p.drawLine(QPointF(box.left(), y(*limit)), QPointF(box.right(), y(*limit)));
        p.setPen(Qt::red);
        p.drawText(QRectF(box.left() + line / 4, y(*limit) - line * 1.05, box.width(), line),
                   Qt::AlignLeft | Qt::AlignBottom,
                   itemName(item, l) + QStringLiteral(" %1 V").arg(*limit));
    }
    p.setClipping(false);

    // Legend: four curves a row.
    const double legendTop = box.bottom() + line * 2.2;
    const double cell = box.width() / 4;
    for (std::size_t c = 0; c < TrendCurveCount; ++c) {
        const double lx = box.left() + double(c % 4) * cell;
        const std::size_t row = c / 4;
        const double ly = legendTop + double(row) * line;
        p.setPen(QPen(trendColour(c), penWidth * 1.5, trendPenStyle(c)));
        p.drawLine(QPointF(lx, ly + line / 2), QPointF(lx + line * 1.5, ly + line / 2));
        p.setPen(Qt::black);
        p.drawText(QRectF(lx + line * 1.8, ly, cell - line * 2, line),
                   Qt::AlignLeft | Qt::AlignVCenter, trendCurveName(c, l));
    }
    p.restore();
}

} // namespace qmx
