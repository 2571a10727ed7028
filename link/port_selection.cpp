#include "port_selection.h"

#include <QRegularExpression>

namespace qmx {

void openingSequence(Port &port, int number) {
    port.setCommPort(number);
    port.setPortOpen(true);
    port.setSettings(PortSettings);
    port.setInputLen(0);
    port.setInBufferCount(0);
    port.setRThreshold(0);
}

QStringList scanPorts(Port &port, std::uint8_t &Port_Scan_No) {
    QStringList found;
    for (int n = FirstScannedPort; n <= LastScannedPort; ++n) {
        Port_Scan_No = static_cast<std::uint8_t>(n);
        try {
            port.setCommPort(n);
            port.setPortOpen(true);
            if (port.portOpen()) {
                port.setPortOpen(false);
                found << QStringLiteral("COM%1").arg(n);
            }
        } catch (const PortError &) {
            // A port that cannot be opened is skipped without a message.
        }
    }
    return found;
}

std::optional<std::uint8_t> portNumberOf(const QString &entry) {
    static const QRegularExpression re(QStringLiteral("^COM([0-9]{1,3})$"));
    const auto m = re.match(entry);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(1).toInt();
    if (n > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(n);
}

QString noPortEntry(std::uint8_t langFlag) {
    return langFlag == 1 ? QStringLiteral("none") : QStringLiteral("无效");
}

void showNoPortWarning(Prompter &prompter, std::uint8_t langFlag) {
    if (langFlag == 0)
        prompter.message(PromptIcon::Information, PromptButtons::Ok,
                         QStringLiteral("无有效串行通讯口！"), QStringLiteral("警  告"));
    else
        prompter.message(PromptIcon::Information, PromptButtons::Ok,
                         QStringLiteral("Please check Commuication port!"),
                         QStringLiteral("Warning"));
}

bool portChange(Port &port, Prompter &prompter, std::uint8_t langFlag, const QString &entry,
                std::uint8_t &Port_Scan_No) {
    try {
        if (port.portOpen())
            port.setPortOpen(false);
        const auto number = portNumberOf(entry);
        if (!number)
            throw PortError("entry names no port");
        Port_Scan_No = *number;
        openingSequence(port, Port_Scan_No);
        return true;
    } catch (const PortError &) {
        showNoPortWarning(prompter, langFlag);
        return port.portOpen();
    }
}

} // namespace qmx
