#include "serial_port.h"

#include "port_map.h"

namespace qmx {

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
        emit lineLost();
    }
}

void SerialPort::requireOpen(const char *what) const {
    if (!m_port.isOpen())
        throw PortError(std::string(what) + ": port not open");
}

void SerialPort::setPortOpen(bool open) {
    if (!open) {
        if (!m_port.isOpen())
            throw PortError("port already closed");
        m_port.close();
        return;
    }
    if (m_port.isOpen())
        throw PortError("port already open");
    const QString device = deviceForCom(m_number);
    if (device.isEmpty())
        throw PortError("no device for this port number");
    m_port.setPortName(device);
    if (!m_port.open(QIODevice::ReadWrite))
        throw PortError(m_port.errorString().toStdString());
}

bool SerialPort::portOpen() const {
    return m_port.isOpen();
}

void SerialPort::setSettings(const QString &settings) {
    requireOpen("Settings");
    const QStringList parts = settings.split(u',');
    bool ok = parts.size() == 4;
    const int baud = ok ? parts[0].toInt(&ok) : 0;
    if (!ok || parts[1].compare(u"n", Qt::CaseInsensitive) != 0 || parts[2] != u"8" ||
        (parts[3] != u"1" && parts[3] != u"2"))
        throw PortError("unsupported settings");
    m_port.setBaudRate(baud);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(parts[3] == u"2" ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

int SerialPort::inBufferCount() {
    requireOpen("InBufferCount");
    return static_cast<int>(m_port.bytesAvailable());
}

void SerialPort::discardInput() {
    requireOpen("InBufferCount");
    // Bytes still in the driver count as waiting too: take them in before discarding.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
}

void SerialPort::discardOutput() {
    requireOpen("OutBufferCount");
    m_port.clear(QSerialPort::Output);
}

void SerialPort::output(const QByteArray &bytes) {
    requireOpen("Output");
    if (m_port.write(bytes) != bytes.size())
        throw PortError("write failed");
}

QByteArray SerialPort::input() {
    requireOpen("Input");
    return m_port.readAll();
}

std::optional<PortAccessProblem> SerialPort::accessProblem(int number) const {
    const QString device = deviceForCom(number);
    return diagnosePortAccess(number, device, deviceAccessOf(device));
}

} // namespace qmx
