#pragma once
// The port the controller link talks through: open a device with typed line settings, write,
// read what is there, discard. Polled, never notified for logic. A failing operation throws
// PortError to its caller.

#include "port_access.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qmx {

enum class Parity { None, Even, Odd };

struct LineSettings {
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 2;

    bool operator==(const LineSettings &) const = default;
};

// The controller's line, "9600,n,8,2": 9600 baud, 8 data bits, no parity, 2 stop bits.
inline constexpr LineSettings ControllerLine{9600, 8, Parity::None, 2};

// Which device to open: a number of the port list ("COMn"), which the port map resolves on this
// platform, or a device named as it is (a path; a network address fills the same place).
struct PortDevice {
    std::optional<int> number; // n of COMn
    QString location;          // the device itself, when no number names it

    static PortDevice com(int n) { return {n, {}}; }
    static PortDevice at(const QString &location) { return {std::nullopt, location}; }
    // "COM3", or the location as given.
    QString name() const;

    bool operator==(const PortDevice &) const = default;
};

class PortError : public std::runtime_error {
public:
    enum class Kind {
        Missing,    // no such device (or no device behind the number)
        Busy,       // another program has it open
        Permission, // this user may not open it
        Closed,     // an operation on a port that is not open
        Lost,       // the line went away under the open port (an adapter pulled out)
        Failed,     // any other refusal of the system
        Ending,     // the program is ending: the link sends nothing more
        // A network port's converter (the reason is its "HOST:PORT"):
        HostUnknown,  // the host name does not resolve
        Refused,      // the host refused the connection: nothing listens at that port
        NoAnswer,     // no connection within the limit (a host that is off or unreachable)
        ClosedAtOnce, // the converter took the connection and closed it before the line was set
        NotRfc2217,   // the converter took the connection but does not speak RFC 2217
    };

    // reason: the system's own words, when it gave any; the converter's address for the kinds
    // of a network port. holderPid: for Busy, the process that holds the device, where a lock
    // file names it.
    explicit PortError(Kind kind, const QString &reason = {},
                       std::optional<qint64> holderPid = std::nullopt);

    Kind kind() const { return m_kind; }
    const QString &reason() const { return m_reason; }
    std::optional<qint64> holderPid() const { return m_holderPid; }

private:
    Kind m_kind;
    QString m_reason;
    std::optional<qint64> m_holderPid;
};

// Which opening of a port: a number that changes whenever the port opens, closes or loses its
// line. Whatever was learnt of a controller belongs to the connection it was learnt on: after a
// change, whoever answers may be another unit (a swap on the bench, another converter).
using Connection = quint64;

class Port : public QObject {
    Q_OBJECT
public:
    explicit Port(QObject *parent = nullptr);
    ~Port() override = default;

    // Opens the device with these settings; the port stays closed when any part of that fails.
    void open(const PortDevice &device, const LineSettings &settings);
    void close(); // nothing to do when the port is closed already
    virtual bool isOpen() const = 0;
    // The connection now; another one after every open, close and lost line.
    Connection connection() const { return m_connection; }
    // The bytes go out in order; returns without waiting for the line.
    virtual void write(const QByteArray &bytes) = 0;
    // Every waiting byte, in arrival order, taken out of the receive buffer; empty when none.
    virtual QByteArray readAll() = 0;
    virtual int bytesWaiting() = 0;
    virtual void discardInput() = 0;  // every waiting byte is dropped
    virtual void discardOutput() = 0; // bytes not yet sent are dropped

    // Why port `number` is there but refused to this user, if it is; asked without opening it.
    virtual std::optional<PortAccessProblem> accessProblem(int number) const {
        Q_UNUSED(number)
        return std::nullopt;
    }

signals:
    // Wakes a wait when bytes come in; the exchanges still poll bytesWaiting for their logic.
    void bytesArrived();
    // The line went away under the open port (an adapter pulled out), which has closed itself.
    void lineLost();
    // connection() changed: what was held of the controller is no longer its.
    void connectionChanged();

protected:
    virtual void openDevice(const PortDevice &device, const LineSettings &settings) = 0;
    virtual void closeDevice() = 0;

private:
    void nextConnection();

    Connection m_connection = 0;
};

} // namespace qmx
