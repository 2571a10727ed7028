/*
 * Builds each PortError's what() text and keeps a port's connection counter. open and close hand
 * the device work to the subclass's openDevice and closeDevice, then move the counter. A lost line
 * moves it too, through the constructor's link from lineLost. Each move emits connectionChanged.
 */
#include "port.h"

namespace qmx {

namespace {

// The exception's own text, for logs and debuggers; people read the texts table's words.
std::string describe(PortError::Kind kind, const QString &reason) {
    std::string s;
    switch (kind) {
    case PortError::Kind::Missing:
        s = "no such device";
        break;
    case PortError::Kind::Busy:
        s = "the device is in use by another program";
        break;
    case PortError::Kind::Permission:
        s = "this user may not open the device";
        break;
    case PortError::Kind::Closed:
        s = "the port is not open";
        break;
    case PortError::Kind::Lost:
        s = "the line went away";
        break;
    case PortError::Kind::Failed:
        s = "the port failed";
        break;
    case PortError::Kind::Ending:
        s = "the program is ending";
        break;
    case PortError::Kind::HostUnknown:
        s = "the host name does not resolve";
        break;
    case PortError::Kind::Refused:
        s = "the host refused the connection";
        break;
    case PortError::Kind::NoAnswer:
        s = "no connection within the limit";
        break;
    case PortError::Kind::ClosedAtOnce:
        s = "the converter closed the connection at once";
        break;
    case PortError::Kind::NotRfc2217:
        s = "the converter does not speak RFC 2217";
        break;
    }
    // An empty reason adds nothing. Lost with no reason reads "the line went away"; NoAnswer with
    // "host:4001" reads "no connection within the limit (host:4001)".
    if (!reason.isEmpty())
        s += " (" + reason.toStdString() + ')';
    return s;
}

} // namespace

QString PortDevice::name() const {
    return number ? QStringLiteral("COM%1").arg(*number) : location;
}

Port::Port(QObject *parent) : QObject(parent) {
    // A direct connection, so connection() has already changed when the emit of lineLost returns.
    connect(this, &Port::lineLost, this, &Port::nextConnection, Qt::DirectConnection);
}

void Port::open(const PortDevice &device, const LineSettings &settings) {
    // When openDevice throws, nextConnection is skipped, so a failed open keeps the old connection
    // number.
    openDevice(device, settings);
    nextConnection();
}

void Port::close() {
    // Asked before closeDevice clears the open state, so closing a port that is already closed
    // leaves the connection unchanged.
    const bool wasOpen = isOpen();
    closeDevice();
    if (wasOpen)
        nextConnection();
}

void Port::nextConnection() {
    ++m_connection;
    emit connectionChanged();
}

PortError::PortError(Kind kind, const QString &reason, std::optional<qint64> holderPid)
    : std::runtime_error(describe(kind, reason)), m_kind(kind), m_reason(reason),
      m_holderPid(holderPid) {}

} // namespace qmx
