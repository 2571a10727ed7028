#include "serial_port.h"

#include "device_identity.h"
#include "port_map.h"

namespace qmx {

namespace {

QSerialPort::Parity parityOf(Parity p) {
    switch (p) {
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

} // namespace

SerialPort::SerialPort(QObject *parent) : Port(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &Port::bytesArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPort::onError);
}

void SerialPort::onError(QSerialPort::SerialPortError error) {
    // An adapter pulled out or a pseudo-terminal hung up (reported as a read or write error on
    // some systems): the port is closed from now on, so every later operation reports the
    // failure to its caller instead of the notifier firing without end.
    const bool gone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                      error == QSerialPort::WriteError;
    if (gone && m_port.isOpen()) {
        m_port.close();
        m_lost = true;
        emit lineLost();
    }
}

void SerialPort::requireOpen() const {
    if (!m_port.isOpen())
        throw PortError(m_lost ? PortError::Kind::Lost : PortError::Kind::Closed);
}

PortError SerialPort::openFailure(const QString &device) const {
    const QString reason = m_port.errorString();
    switch (m_port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return PortError(PortError::Kind::Missing, reason);
    case QSerialPort::PermissionError: {
        // The system says the same for a device this user may not open and for one another
        // program holds (or has locked): the device's rights tell them apart.
        const DeviceAccess access = deviceAccessOf(device);
        const bool refused = access.known && access.exists && !access.mayReadWrite;
        if (refused)
            return PortError(PortError::Kind::Permission, reason);
        return PortError(PortError::Kind::Busy, reason, lockHolder(device));
    }
    case QSerialPort::OpenError:
        return PortError(PortError::Kind::Busy, reason, lockHolder(device));
    default:
        return PortError(PortError::Kind::Failed, reason);
    }
}

void SerialPort::openDevice(const PortDevice &device, const LineSettings &settings) {
    if (m_port.isOpen())
        throw PortError(PortError::Kind::Busy, QStringLiteral("already open here"));
    const QString given = device.number ? deviceForCom(*device.number) : device.location;
    if (given.isEmpty())
        throw PortError(PortError::Kind::Missing);
    // Opened by what it is: the serial library names its lock file after the path it opens, so
    // two names of one device (a by-id link and its ttyUSB0) meet at one lock.
    const QString path = resolvedDevicePath(given);
    m_port.setPortName(path);
    // Set before opening: the port opens with the controller's line from its first byte.
    m_port.setBaudRate(settings.baud);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(settings.dataBits));
    m_port.setParity(parityOf(settings.parity));
    m_port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite))
        throw openFailure(path);
    m_lost = false;
}

void SerialPort::closeDevice() {
    m_port.close();
    m_lost = false;
}

bool SerialPort::isOpen() const {
    return m_port.isOpen();
}

int SerialPort::bytesWaiting() {
    requireOpen();
    return static_cast<int>(m_port.bytesAvailable());
}

void SerialPort::discardInput() {
    requireOpen();
    // Bytes still in the driver count as waiting too: take them in before discarding.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

void SerialPort::discardOutput() {
    requireOpen();
    m_port.clear(QSerialPort::Output);
}

void SerialPort::write(const QByteArray &bytes) {
    requireOpen();
    if (m_port.write(bytes) != bytes.size())
        throw PortError(PortError::Kind::Failed, m_port.errorString());
}

QByteArray SerialPort::readAll() {
    requireOpen();
    return m_port.readAll();
}

std::optional<PortAccessProblem> SerialPort::accessProblem(int number) const {
    const QString device = deviceForCom(number);
    return diagnosePortAccess(number, device, deviceAccessOf(device));
}

} // namespace qmx
