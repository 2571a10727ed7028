/*
 * Makes one Port that can reach both serial devices and network converters. DevicePort owns a
 * serial port and a network port and forwards both ports' signals as its own. At each open it
 * resolves the device's location once and picks the inner port by it. It then passes every later
 * read, write and discard to the port it picked last.
 */
#include "port_factory.h"

#include "port_map.h"

namespace qmx {

QString locationOf(const PortDevice &device) {
    // A set COM number is looked up through deviceForCom on every call, so a changed port map or
    // link takes effect at the next open.
    return device.number ? deviceForCom(*device.number) : device.location;
}

bool isNetworkDevice(const PortDevice &device) {
    return isNetworkLocation(locationOf(device));
}

DevicePort::DevicePort(QObject *parent) : Port(parent) {
    // Both inner ports are wired once, so a listener connected to this object hears whichever one
    // is in use.
    for (Port *p : {static_cast<Port *>(&m_serial), static_cast<Port *>(&m_network)}) {
        connect(p, &Port::bytesArrived, this, &Port::bytesArrived);
        connect(p, &Port::lineLost, this, &Port::lineLost);
    }
}

void DevicePort::openDevice(const PortDevice &device, const LineSettings &settings) {
    if (isOpen())
        throw PortError(PortError::Kind::Busy, QStringLiteral("already open here"));
    // COMn is resolved once, so the kind of port and the device it opens cannot disagree.
    const QString location = locationOf(device);
    if (location.isEmpty())
        throw PortError(PortError::Kind::Missing);
    // m_active is set before the open is tried, so after a failed open isOpen still answers false
    // through the inner port.
    Port &port = isNetworkLocation(location) ? static_cast<Port &>(m_network)
                                             : static_cast<Port &>(m_serial);
    m_active = &port;
    // The resolved location is passed on, so the inner port does not look up COMn a second time.
    port.open(PortDevice::at(location), settings);
}

void DevicePort::closeDevice() {
    // Both are closed because either may be the open one. m_active is kept, so later calls go to
    // the closed inner port.
    m_serial.close();
    m_network.close();
}

bool DevicePort::isOpen() const {
    return m_active && m_active->isOpen();
}

Port &DevicePort::active() {
    // Only true before the first open, since closing keeps the pointer.
    if (!m_active)
        throw PortError(PortError::Kind::Closed);
    return *m_active;
}

void DevicePort::write(const QByteArray &bytes) {
    active().write(bytes);
}

QByteArray DevicePort::readAll() {
    return active().readAll();
}

int DevicePort::bytesWaiting() {
    return active().bytesWaiting();
}

void DevicePort::discardInput() {
    active().discardInput();
}

void DevicePort::discardOutput() {
    active().discardOutput();
}

std::optional<PortAccessProblem> DevicePort::accessProblem(int number) const {
    // A converter has no device rights to explain.
    if (isNetworkLocation(deviceForCom(number)))
        return std::nullopt;
    return m_serial.accessProblem(number);
}

std::unique_ptr<Port> createPort(QObject *parent) {
    return std::make_unique<DevicePort>(parent);
}

} // namespace qmx
