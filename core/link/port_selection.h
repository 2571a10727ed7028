#pragma once
// Choosing and opening the serial port: the start-up scan, the opening sequence and the port
// change that runs whenever an entry of the port list is selected.

#include "port.h"
#include "port_access.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qmx {

constexpr int FirstScannedPort = 1;
constexpr int LastScannedPort = 17;
// Opens the device on the controller's line with an empty receive buffer; throws.
void openingSequence(Port &port, const PortDevice &device);
inline void openingSequence(Port &port, int number) {
    openingSequence(port, PortDevice::com(number));
}

struct PortScan {
    QStringList found;     // "COMn" for each port that opened, in port order
    std::uint8_t last = 0; // the number tried last
};

// Opens port `number` and closes it again; why not, when it does not open.
struct PortProbe {
    bool opened = false;
    std::optional<PortError> error;
};
PortProbe probePort(Port &port, int number);

// Tries COM1..COM17; every port is closed afterwards.
PortScan scanPorts(Port &port);

// The port number an entry names: "COM" and one to three digits, at most 255.
std::optional<std::uint8_t> portNumberOf(const QString &entry);

// Closes the open port and opens the one the entry names. False when any step failed (the
// placeholder entry, a vanished or busy port): the caller warns the operator.
// `failure`, when given, is set to the kind of failure when the port did not open.
bool portChange(Port &port, const QString &entry, std::uint8_t &portNumber,
                std::optional<PortError::Kind> *failure = nullptr);

// The ports among COM1..COM17 that are there but refused to this user, in port order.
QList<PortAccessProblem> accessProblems(const Port &port);

} // namespace qmx
