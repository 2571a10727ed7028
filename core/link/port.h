#pragma once
// The serial-port control: exactly the operations the tool uses, polled, never notified for
// logic. A failing operation throws PortError to its caller.

#include "port_access.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qmx {

class PortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Port : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Port() override = default;

    virtual void setCommPort(int number) = 0; // takes effect at the next opening
    virtual void setPortOpen(bool open) = 0;  // opening a missing or busy port throws
    virtual bool portOpen() const = 0;
    virtual void setSettings(const QString &settings) = 0; // "9600,n,8,2"
    virtual void setInputLen(int len) = 0;
    virtual void setRThreshold(int threshold) = 0;
    virtual int inBufferCount() = 0;  // bytes waiting
    virtual void discardInput() = 0;  // every waiting byte is dropped
    virtual void discardOutput() = 0; // bytes not yet sent are dropped
    virtual void output(const QByteArray &bytes) = 0;
    virtual QByteArray input() = 0; // every waiting byte, in arrival order

    // Why port `number` is there but refused to this user, if it is; asked without opening it.
    virtual std::optional<PortAccessProblem> accessProblem(int number) const {
        Q_UNUSED(number)
        return std::nullopt;
    }

signals:
    // Wakes a wait when bytes come in; the exchanges still poll inBufferCount for their logic.
    void bytesArrived();
    // The line went away under the open port (an adapter pulled out), which has closed itself.
    void lineLost();
};

} // namespace qmx
