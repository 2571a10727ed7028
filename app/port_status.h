#pragma once
// Which serial port the tool talks through, and whether it is open, none is, or the line went
// away: shown as the tooltip of the status bar's address panel and Txd/Rxd panel and of the port
// list, where no caption of the window changes.

#include "port.h"

#include <QObject>

#include <cstdint>

class QWidget;

namespace qmx {

class PortStatus : public QObject {
    Q_OBJECT
public:
    enum class State { Open, None, Lost };

    PortStatus(Port &port, std::uint8_t langFlag, QWidget *root, QObject *parent = nullptr);

    // After the program opened or closed the port: open on its number, or none.
    void refresh();

    State state() const { return m_state; }
    QString text() const;

private:
    void show(State s);

    Port &m_port;
    std::uint8_t m_langFlag;
    QWidget *m_root;
    State m_state = State::None;
    int m_number = 0;
};

} // namespace qmx
