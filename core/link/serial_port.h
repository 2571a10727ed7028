#pragma once
// The real port: QSerialPort on the device that the port map gives for COMn, or on a device
// path given as it is.

#include "port.h"

#include <QSerialPort>

namespace qmx {

class SerialPort final : public Port {
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);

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
    void requireOpen() const;
    void onError(QSerialPort::SerialPortError error);
    // Why the device did not open, from what the system said and what the port map knows.
    PortError openFailure(const QString &device) const;

    QSerialPort m_port;
    bool m_lost = false; // closed because the line went away, not by a caller
};

} // namespace qmx
