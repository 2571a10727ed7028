#pragma once
// Which serial port the tool talks through, and whether it is open, none is, or the line went
// away: shown as the tooltip of the status bar's address panel and Txd/Rxd panel and of the port
// list, where no caption of the window changes, and in few words on the parameter page, whose
// window leaves the status bar out.

#include "language.h"
#include "port.h"

#include <QObject>

#include <cstdint>

class QWidget;

namespace qmx {

class PortStatus : public QObject {
    Q_OBJECT
public:
    enum class State { Open, None, Lost };

    PortStatus(Port &port, Language language, QWidget *root, QObject *parent = nullptr);

    // After the program opened or closed the port `number`: open on it, or none.
    void refresh(int number);

    State state() const { return m_state; }
    // The tooltips' sentence, and the parameter page's few words (Port_State_Label).
    QString text() const;
    QString shortText() const;

private:
    void show(State s);

    Port &m_port;
    Language m_language;
    QWidget *m_root;
    State m_state = State::None;
    int m_number = 0;
};

} // namespace qmx
