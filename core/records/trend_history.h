#pragma once
// The voltages of the last ten minutes, one sample per sampling tick, for the trends window and
// the report's picture. A reading that did not come stays empty, and a stretch without ticks
// (the parameter page, a long write) leaves a gap: a curve is drawn only through readings that
// came one tick after another. Gui only (painting), no widgets.

#include "reading_row.h"

#include <QDateTime>
#include <QPointF>
#include <QRectF>

#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace qmx {

constexpr std::size_t TrendCurveCount = 8; // 1# A, B, C, closing; 2# A, B, C, closing

struct TrendSample {
    QDateTime time;
    std::array<std::optional<quint16>, TrendCurveCount> volts{};
};

// Whether any curve has a reading.
bool hasReadings(const std::deque<TrendSample> &samples);

class TrendHistory {
public:
    static constexpr qint64 SpanMs = qint64(10) * 60 * 1000;
    // Two readings further apart than this are not joined: at least one tick is missing.
    static constexpr qint64 GapMs = 5000;

    // Adds the row's voltages and forgets what is older than the span before it.
    void add(const ReadingRow &row);
    void clear() { m_samples.clear(); }
    const std::deque<TrendSample> &samples() const { return m_samples; }
    bool hasReadings() const { return qmx::hasReadings(m_samples); }

private:
    std::deque<TrendSample> m_samples;
};

// The runs of one curve: consecutive readings, x in ms since the epoch, y in volts.
std::vector<std::vector<QPointF>> trendRuns(const std::deque<TrendSample> &samples,
                                            std::size_t curve);

// The voltage limits drawn across the chart (Over_Volt and Below_Volt), when known.
struct TrendLimits {
    std::optional<int> over;
    std::optional<int> below;
};

// The volts a chart shows: every reading and limit with a margin, on steps of 20 V.
std::pair<double, double> trendVoltRange(const std::deque<TrendSample> &samples,
                                         const TrendLimits &limits);
// The time a chart shows, ms since the epoch: the span up to `endMs`, from the first sample on
// when that is later, and at least a minute.
std::pair<qint64, qint64> trendTimeRange(const std::deque<TrendSample> &samples, qint64 endMs);

} // namespace qmx
