/*
 * Keeps a rolling window of voltage samples and derives what a chart needs from it: the unbroken
 * runs of each curve and the ranges of its volt and time axes. add appends a row and prunes by
 * that row's time; the free functions only read the resulting deque.
 */
#include "trend_history.h"

#include "items.h"

#include <algorithm>
#include <cmath>

namespace qmx {

void TrendHistory::add(const ReadingRow &row) {
    m_samples.push_back({row.time, row.volts});
    // Pruning stops at the first sample not older than the cutoff, so it works from the front and
    // counts on rows arriving in time order.
    const QDateTime oldest = row.time.addMSecs(-SpanMs);
    while (!m_samples.empty() && m_samples.front().time < oldest)
        m_samples.pop_front();
}

bool hasReadings(const std::deque<TrendSample> &samples) {
    return std::any_of(samples.begin(), samples.end(), [](const TrendSample &s) {
        return std::any_of(s.volts.begin(), s.volts.end(), [](const auto &v) { return bool(v); });
    });
}

std::vector<std::vector<QPointF>> trendRuns(const std::deque<TrendSample> &samples,
                                            std::size_t curve) {
    std::vector<std::vector<QPointF>> runs;
    bool open = false;
    qint64 lastMs = 0;
    for (const TrendSample &s : samples) {
        const qint64 ms = s.time.toMSecsSinceEpoch();
        const auto &v = s.volts.at(curve);
        // A missing reading, or a gap over GapMs since the last one, ends the run: readings at 0,
        // 1 s and 7 s give two runs, since 6 s is over 5 s.
        if (!v || (open && ms - lastMs > TrendHistory::GapMs))
            open = false;
        if (v) {
            if (!open)
                runs.emplace_back();
            runs.back().emplace_back(double(ms), double(*v));
            open = true;
            lastMs = ms;
        }
    }
    return runs;
}

std::pair<double, double> trendVoltRange(const std::deque<TrendSample> &samples,
                                         const TrendLimits &limits) {
    double lo = 1e9, hi = -1e9;
    for (const TrendSample &s : samples)
        for (const auto &v : s.volts)
            if (v) {
                lo = std::min(lo, double(*v));
                hi = std::max(hi, double(*v));
            }
    for (const auto &limit : {limits.over, limits.below})
        if (limit) {
            lo = std::min(lo, double(*limit));
            hi = std::max(hi, double(*limit));
        }
    if (lo > hi)
        return {0, 300};
    // A 10 V margin, then out to steps of 20: readings 215 to 238 give 200 to 260.
    lo = std::floor((lo - 10) / 20) * 20;
    hi = std::ceil((hi + 10) / 20) * 20;
    return {std::max(0.0, lo), hi};
}

std::pair<qint64, qint64> trendTimeRange(const std::deque<TrendSample> &samples, qint64 endMs) {
    constexpr qint64 MinimumMs = qint64(60) * 1000;
    qint64 start = endMs - TrendHistory::SpanMs;
    if (!samples.empty())
        start = std::max(start, samples.front().time.toMSecsSinceEpoch());
    // A first sample only 20 s back still shows a minute: start becomes endMs minus 60 000.
    return {std::min(start, endMs - MinimumMs), endMs};
}

} // namespace qmx
