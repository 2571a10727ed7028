#pragma once
// The one place a port for a real device is made. The port it gives takes, at every open, the
// kind the device needs: a network port for "tcp://" and "rfc2217://" locations (also when the
// port map gives one for COMn), the serial port for anything else. So one port object serves a
// port list whose entries go to adapters and converters alike.

#include "network_port.h"
#include "serial_port.h"

#include <memory>

namespace qmx {

// Whether a device is a network port: a location as given, or what the port map gives for COMn.
bool isNetworkDevice(const PortDevice &device);
// Where the device is: the location as given, or what the port map gives for COMn.
QString locationOf(const PortDevice &device);

class DevicePort final : public Port {
    Q_OBJECT
public:
    explicit DevicePort(QObject *parent = nullptr);

    bool isOpen() const override;
    void write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    int bytesWaiting() override;
    void discardInput() override;
    void discardOutput() override;
    std::optional<PortAccessProblem> accessProblem(int number) const override;

protected:
    void openDevice(const PortDevice &device, const LineSettings &settings) override;
    void closeDevice() override;

private:
    Port &active();

    SerialPort m_serial;
    NetworkPort m_network;
    Port *m_active = nullptr; // the one last opened
};

std::unique_ptr<Port> createPort(QObject *parent = nullptr);

} // namespace qmx
