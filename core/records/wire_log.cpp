#include "wire_log.h"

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
    FunctionCounters &c = functions[std::uint8_t(request[1])];
    if (e.sent) {
        ++c.sent;
        return;
    }
    switch (e.fate) {
    case RxFate::Taken:
        ++c.answered;
        break;
    case RxFate::NoReply:
        ++c.noReply;
        break;
    case RxFate::BadCrc:
        ++c.badCrc;
        break;
    case RxFate::WrongLength:
        ++c.wrongLength;
        break;
    case RxFate::WrongFunction:
    case RxFate::EchoDiffers:
    case RxFate::Late:
        ++c.otherDiscards;
        break;
    }
    if (const auto rtt = e.roundTripMs(); rtt && !e.bytes.isEmpty())
        ++c.roundTrips[*rtt];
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
    m_frames.append(e);
#endif
    m_counters.count(e);
    emit recorded();
}

void WireLog::clear() {
    m_frames.clear();
    m_counters = LinkCounters{QDateTime::currentDateTime(), {}};
    emit cleared();
}

} // namespace qmx
