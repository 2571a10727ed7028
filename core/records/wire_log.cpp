#include "wire_log.h"

#include <algorithm>

namespace qmx {

std::optional<double> FunctionCounters::medianRoundTripMs() const {
    int total = 0;
    for (const auto &[ms, n] : roundTrips)
        total += n;
    if (total == 0)
        return std::nullopt;
    // The middle one, or the mean of the two middle ones.
    const int lower = (total - 1) / 2, upper = total / 2;
    std::optional<qint64> a, b;
    int seen = 0;
    for (const auto &[ms, n] : roundTrips) {
        if (!a && lower < seen + n)
            a = ms;
        if (upper < seen + n) {
            b = ms;
            break;
        }
        seen += n;
    }
    return (double(*a) + double(*b)) / 2.0;
}

std::optional<qint64> FunctionCounters::largestRoundTripMs() const {
    if (roundTrips.empty())
        return std::nullopt;
    return roundTrips.rbegin()->first;
}

void LinkCounters::count(const WireEvent &e) {
    const QByteArray &request = e.sent ? e.bytes : e.request;
    if (request.size() < 2)
        return;
    const Request r{std::uint8_t(request[1]), e.sent ? e.atMs : e.requestAtMs};
    if (e.sent) {
        // A request whose wait the link cut short (its port closed under it) got nothing.
        if (m_inFlight) {
            FunctionCounters &cut = functions[m_inFlight->function];
            --cut.inFlight;
            ++cut.noReply;
        }
        FunctionCounters &c = functions[r.function];
        ++c.sent;
        ++c.inFlight;
        m_inFlight = r;
        // As on the link: only the request just before this one may still be answered late.
        std::erase_if(m_unanswered, [this](const Request &u) { return u != m_lastSent; });
        m_lastSent = r;
        return;
    }
    if (e.fate == RxFate::Stray)
        return; // answers no request
    if (e.fate == RxFate::Late) {
        // The answer of a request counted as unanswered since the counters began.
        if (std::erase(m_unanswered, r) == 0)
            return;
        FunctionCounters &c = functions[r.function];
        --c.noReply;
        ++c.late;
    } else {
        // Every other fate ends the wait of the request in flight; anything else (a loss of the
        // port between exchanges) is no outcome of a request.
        if (m_inFlight != r)
            return;
        m_inFlight.reset();
        FunctionCounters &c = functions[r.function];
        --c.inFlight;
        switch (e.fate) {
        case RxFate::Taken:
            ++c.answered;
            break;
        case RxFate::NoReply:
            ++c.noReply;
            m_unanswered.push_back(r);
            break;
        case RxFate::BadCrc:
            ++c.badCrc;
            break;
        case RxFate::WrongLength:
            ++c.wrongLength;
            break;
        case RxFate::WrongFunction:
        case RxFate::EchoDiffers:
            ++c.otherDiscards;
            break;
        case RxFate::PortLost:
            ++c.portLost;
            break;
        case RxFate::Late:
        case RxFate::Stray:
            break;
        }
    }
    if (const auto rtt = e.roundTripMs(); rtt && !e.bytes.isEmpty())
        ++functions[r.function].roundTrips[*rtt];
}

LinkCounters LinkCounters::restarted(const QDateTime &now) const {
    LinkCounters fresh;
    fresh.since = now;
    if (m_inFlight) {
        FunctionCounters &c = fresh.functions[m_inFlight->function];
        c.sent = 1;
        c.inFlight = 1;
        fresh.m_inFlight = m_inFlight;
        fresh.m_lastSent = m_inFlight;
    }
    return fresh;
}

WireLog::WireLog(Link &link, QObject *parent) : QObject(parent) {
    m_counters.since = QDateTime::currentDateTime();
    connect(&link, &Link::wire, this, &WireLog::record);
}

void WireLog::record(const WireEvent &e) {
    if (!m_linkStart)
        m_linkStart = QDateTime::currentDateTime().addMSecs(-e.atMs);
#ifndef __clang_analyzer__
    // The analyzer loses QContiguousCache's capacity across its detach() and reports a division
    // by zero inside Qt; the capacity is set once, in the member's initializer.
    if (e.bytes.capacity() > e.bytes.size()) {
        // Only the frame's bytes are kept: a buffer the port handed out may be far larger.
        WireEvent kept = e;
        kept.bytes = QByteArray(e.bytes.constData(), e.bytes.size());
        m_frames.append(kept);
    } else {
        m_frames.append(e);
    }
#endif
    m_counters.count(e);
    emit recorded();
}

void WireLog::clear() {
    m_frames.clear();
    m_counters = m_counters.restarted(QDateTime::currentDateTime());
    emit cleared();
}

} // namespace qmx
