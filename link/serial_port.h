/*
 * SerialPort puts the Port interface onto one QSerialPort. The port number, input length, receive
 * threshold and settings text are plain fields: the setters store them and the getters hand them
 * back. Opening the port, applying settings, buffer counts and byte transfer go through the
 * QSerialPort, and onError takes its error signals.
 */
#pragma once
// The real port: QSerialPort on the device that the port map gives for COMn.

#include "port.h"

#include <QSerialPort>

namespace qmx {

class SerialPort final : public Port {
    Q_OBJECT
public:
    explicit SerialPort(QObject *parent = nullptr);

    // Only the number is stored, so a port that is already open stays on its old device.
    void setCommPort(int number) override { m_number = number; }
    int commPort() const override { return m_number; }
    void setPortOpen(bool open) override;
    bool portOpen() const override;
    void setSettings(const QString &settings) override;
    QString settings() const override { return m_settings; }
    void setInputLen(int len) override { m_inputLen = len; }
    int inputLen() const override { return m_inputLen; }
    void setRThreshold(int threshold) override { m_rThreshold = threshold; }
    int rThreshold() const override { return m_rThreshold; }
    int inBufferCount() override;
    void setInBufferCount(int zero) override;
    void setOutBufferCount(int zero) override;
    void output(const QByteArray &bytes) override;
    QByteArray input() override;
    std::optional<PortAccessProblem> accessProblem(int number) const override;

private:
    void requireOpen(const char *what) const;
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    // COM1 until setCommPort gives another number.
    int m_number = 1;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    QString m_settings;
};

} // namespace qmx
