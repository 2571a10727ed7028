#pragma once
// The real port: QSerialPort on the device that the port map gives for COMn.

#include "port.h"

#include <QSerialPort>

namespace qmx {

class SerialPort final : public Port {
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);

    void setCommPort(int number) override { m_number = number; }
    void setPortOpen(bool open) override;
    bool portOpen() const override;
    void setSettings(const QString &settings) override;
    void setInputLen(int) override {}   // reads always return every waiting byte
    void setRThreshold(int) override {} // never notified for logic
    int inBufferCount() override;
    void discardInput() override;
    void discardOutput() override;
    void output(const QByteArray &bytes) override;
    QByteArray input() override;
    std::optional<PortAccessProblem> accessProblem(int number) const override;

private:
    void requireOpen(const char *what) const;
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    int m_number = 1;
};

} // namespace qmx
