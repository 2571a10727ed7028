/*
 * MemoryPort stands in for a serial port in memory. Opening checks the requested device against
 * the refused numbers, then the numbers held elsewhere, then the available numbers or locations,
 * and throws the PortError kind of the first check that fails. Writes are logged against the
 * port's clock and handed straight to the peer; deliver fills the receive buffer and signals
 * bytesArrived only while the port is open.
 */
#include "memory_port.h"

#include <utility>

namespace qmx {

MemoryPort::MemoryPort(QObject *parent) : Port(parent) {
    m_clock.start();
}

void MemoryPort::requireOpen() const {
    // m_lost tells a port that vanished while open (Lost) from one closed or never opened
    // (Closed); closing or a new opening clears it.
    if (!m_open)
        throw PortError(m_lost ? PortError::Kind::Lost : PortError::Kind::Closed);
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
    if (m_device.number)
        m_available.remove(*m_device.number);
    else
        m_locations.remove(m_device.location);
    const bool wasOpen = std::exchange(m_open, false);
    m_rx.clear();
    if (wasOpen) {
        m_lost = true;
        emit lineLost();
    }
}

void MemoryPort::deliver(const QByteArray &bytes) {
    if (!m_open)
        return; // nobody listens on a closed port
    m_rx.append(bytes);
    emit bytesArrived();
}

void MemoryPort::openDevice(const PortDevice &device, const LineSettings &settings) {
    if (m_open)
        throw PortError(PortError::Kind::Busy, QStringLiteral("already open here"));
    // Stored before the checks, so device() shows what the last attempt asked for even when it
    // throws.
    m_device = device;
    if (device.number && m_refused.contains(*device.number))
        throw PortError(PortError::Kind::Permission);
    if (device.number && m_heldElsewhere.contains(*device.number))
        throw PortError(PortError::Kind::Busy);
    const bool there = device.number ? m_available.contains(*device.number)
                                     : m_locations.contains(device.location);
    if (!there)
        throw PortError(PortError::Kind::Missing);
    m_settings = settings;
    m_open = true;
    m_lost = false;
    ++m_openCount;
    m_rx.clear();
}

void MemoryPort::closeDevice() {
    m_open = false;
    m_lost = false;
    m_rx.clear();
}

int MemoryPort::bytesWaiting() {
    requireOpen();
    return static_cast<int>(m_rx.size());
}

void MemoryPort::discardInput() {
    requireOpen();
    ++m_discards;
    m_rx.clear();
}

void MemoryPort::discardOutput() {
    requireOpen();
}

void MemoryPort::write(const QByteArray &bytes) {
    requireOpen();
    m_sent.append({m_clock.elapsed(), bytes});
    // The peer runs within write, so anything it delivers is already buffered when write returns.
    if (m_peer)
        m_peer->received(bytes, *this);
}

QByteArray MemoryPort::readAll() {
    requireOpen();
    QByteArray out;
    // Swapping hands out the buffer and empties it in one step, so each byte is read once.
    out.swap(m_rx);
    return out;
}

} // namespace qmx
