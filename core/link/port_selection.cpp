/*
 * Opens and probes ports through the Port interface: the opening sequence, one-port probes, the
 * scan of COM1 to COM17, parsing of list entries, access checks and the port change. None of these
 * keep state; each works only on the Port it is given.
 */
#include "port_selection.h"

#include <QRegularExpression>

namespace qmx {

void openingSequence(Port &port, const PortDevice &device) {
    port.open(device, ControllerLine);
    // Bytes that arrived before opening are dropped, so they are never read as a reply.
    port.discardInput();
}

PortProbe probePort(Port &port, int number) {
    PortProbe probe;
    try {
        port.open(PortDevice::com(number), ControllerLine);
        port.close();
        // Set only after close also succeeds, so a port that fails to close counts as not opened.
        probe.opened = true;
    } catch (const PortError &e) {
        probe.error = e;
    }
    return probe;
}

PortScan scanPorts(Port &port) {
    PortScan scan;
    for (int n = FirstScannedPort; n <= LastScannedPort; ++n) {
        // After a full run last is 17.
        scan.last = static_cast<std::uint8_t>(n);
        // A port that cannot be opened is skipped without a message.
        if (probePort(port, n).opened)
            scan.found << QStringLiteral("COM%1").arg(n);
    }
    return scan;
}

std::optional<std::uint8_t> portNumberOf(const QString &entry) {
    // "COM0" matches and gives 0; only numbers above 255 are refused.
    static const QRegularExpression re(QStringLiteral("^COM([0-9]{1,3})$"));
    const auto m = re.match(entry);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    if (n > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(n);
}

QList<PortAccessProblem> accessProblems(const Port &port) {
    QList<PortAccessProblem> problems;
    for (int n = FirstScannedPort; n <= LastScannedPort; ++n)
        if (auto problem = port.accessProblem(n))
            problems.append(*problem);
    return problems;
}

bool portChange(Port &port, const QString &entry, std::uint8_t &portNumber,
                std::optional<PortError::Kind> *failure) {
    try {
        // Closing comes first, so choosing the placeholder entry leaves no port open. portNumber
        // stays unchanged when the entry names no port.
        port.close();
        const auto number = portNumberOf(entry);
        if (!number)
            return false; // a placeholder entry names no port
        portNumber = *number;
        openingSequence(port, portNumber);
        return true;
    } catch (const PortError &e) {
        if (failure)
            *failure = e.kind();
        return false;
    }
}

} // namespace qmx
