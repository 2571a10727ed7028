#pragma once
// The bus monitor's record: every frame the link sends and receives, the last 10,000 kept in a
// ring, and counters per function. It records from the start, window or not, so that opening
// the window (or writing a report) shows what happened before; recording one frame is a copy
// into the ring and a few additions. No widgets.

#include "link.h"

#include <QContiguousCache>
#include <QDateTime>
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qmx {

struct FunctionCounters {
    int sent = 0;
    int answered = 0; // reply taken, or echo confirmed
    int noReply = 0;  // nothing within the wait
    int badCrc = 0;
    int wrongLength = 0;
    int otherDiscards = 0; // wrong address or function, echo differs, late
    // Round trips of every reply that came (taken or not), in ms: how many took each.
    std::map<qint64, int> roundTrips;

    std::optional<double> medianRoundTripMs() const;
    std::optional<qint64> largestRoundTripMs() const;
};

struct LinkCounters {
    QDateTime since;
    std::map<std::uint8_t, FunctionCounters> functions; // by function code

    void count(const WireEvent &e);
};

class WireLog : public QObject {
    Q_OBJECT
public:
    static constexpr int Capacity = 10000;

    explicit WireLog(Link &link, QObject *parent = nullptr);
    WireLog(const WireLog &) = delete;
    WireLog &operator=(const WireLog &) = delete;

    // Oldest first; indices go on growing, so a frame keeps its index while it is kept.
    const QContiguousCache<WireEvent> &frames() const { return m_frames; }
    const LinkCounters &counters() const { return m_counters; }
    // The wall-clock time of the link's time 0, once a frame has been seen.
    std::optional<QDateTime> linkStart() const { return m_linkStart; }

    void record(const WireEvent &e);
    // Forgets every frame and starts the counters afresh.
    void clear();

signals:
    void recorded();
    void cleared();

private:
    QContiguousCache<WireEvent> m_frames{Capacity};
    LinkCounters m_counters;
    std::optional<QDateTime> m_linkStart;
};

} // namespace qmx
