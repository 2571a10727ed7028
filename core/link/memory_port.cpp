#include "memory_port.h"

#include <utility>

namespace qmx {

MemoryPort::MemoryPort(QObject *parent) : Port(parent) {
    m_clock.start();
}

void MemoryPort::requireOpen(const char *what) const {
    if (!m_open)
        throw PortError(std::string(what) + ": port not open");
}

void MemoryPort::refuseAccess(const PortAccessProblem &problem) {
    m_available.remove(problem.number);
    m_refused.insert(problem.number, problem);
}

std::optional<PortAccessProblem> MemoryPort::accessProblem(int number) const {
    const auto it = m_refused.constFind(number);
    if (it == m_refused.cend())
        return std::nullopt;
    return *it;
}

void MemoryPort::vanish() {
    m_available.remove(m_number);
    const bool wasOpen = std::exchange(m_open, false);
    m_rx.clear();
    if (wasOpen)
        emit lineLost();
}

void MemoryPort::deliver(const QByteArray &bytes) {
    if (!m_open)
        return; // nobody listens on a closed port
    m_rx.append(bytes);
    emit bytesArrived();
}

void MemoryPort::setPortOpen(bool open) {
    if (!open) {
        if (!m_open)
            throw PortError("port already closed");
        m_open = false;
        m_rx.clear();
        return;
    }
    if (m_open)
        throw PortError("port already open");
    if (!m_available.contains(m_number))
        throw PortError("no such port");
    m_open = true;
    ++m_openCount;
    m_rx.clear();
}

void MemoryPort::setSettings(const QString &settings) {
    requireOpen("Settings");
    m_settings = settings;
}

int MemoryPort::inBufferCount() {
    requireOpen("InBufferCount");
    return static_cast<int>(m_rx.size());
}

void MemoryPort::discardInput() {
    requireOpen("InBufferCount");
    ++m_discards;
    m_rx.clear();
}

void MemoryPort::discardOutput() {
    requireOpen("OutBufferCount");
}

void MemoryPort::output(const QByteArray &bytes) {
    requireOpen("Output");
    m_sent.append({m_clock.elapsed(), bytes});
    if (m_peer)
        m_peer->received(bytes, *this);
}

QByteArray MemoryPort::input() {
    requireOpen("Input");
    QByteArray out;
    out.swap(m_rx);
    return out;
}

} // namespace qmx
