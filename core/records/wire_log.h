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

// Each request sent ends in exactly one of the outcomes below, once its wait is over; a request
// whose wait ended empty moves from noReply to late when its answer comes after all. So sent is
// the sum of the outcomes, with the one request still waiting (inFlight) besides.
struct FunctionCounters {
    int sent = 0;
    int answered = 0; // reply taken, or echo confirmed
    int noReply = 0;  // nothing within the wait
    int badCrc = 0;
    int wrongLength = 0;
    int late = 0;          // the whole, good answer came after the wait
    int otherDiscards = 0; // wrong address or function, echo differs
    int portLost = 0;      // the port went away during the wait
    int inFlight = 0;      // sent, the wait not over yet
    // Round trips of every reply that came (taken or not, late ones too), in ms: how many took
    // each.
    std::map<qint64, int> roundTrips;

    int outcomes() const {
        return answered + noReply + badCrc + wrongLength + late + otherDiscards + portLost;
    }

    std::optional<double> medianRoundTripMs() const;
    std::optional<qint64> largestRoundTripMs() const;
};

struct LinkCounters {
    QDateTime since;
    std::map<std::uint8_t, FunctionCounters> functions; // by function code

    void count(const WireEvent &e);
    // Counters afresh from now, but for the request still waiting: it stays counted as sent, so
    // its answer cannot make the answers outnumber the requests.
    LinkCounters restarted(const QDateTime &now) const;

private:
    // A request by its function and send time (the link's clock).
    struct Request {
        std::uint8_t function = 0;
        qint64 atMs = -1;
        bool operator==(const Request &) const = default;
    };
    std::optional<Request> m_inFlight; // sent, no outcome yet
    std::optional<Request> m_lastSent;
    // Counted as no reply, the last request or the one before: its late answer may still come.
    std::vector<Request> m_unanswered;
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
