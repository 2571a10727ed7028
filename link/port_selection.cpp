/*
 * Opens, scans and selects serial ports by COM number and builds the warnings shown when none can
 * be used. portChange closes any open port, parses a "COMn" list entry and runs the opening
 * sequence. On failure it shows the no-port warning, and if the port reports an access problem, a
 * permission message as well. Access problems from several ports are merged by remedy text, so
 * each fix is printed once below the ports it concerns.
 */
#include "port_selection.h"

#include <QRegularExpression>

namespace qmx {

// The number is set before the port opens, and the settings and buffer resets follow the open.
void openingSequence(Port &port, int number) {
    port.setCommPort(number);
    port.setPortOpen(true);
    port.setSettings(PortSettings);
    port.setInputLen(0);
    port.setInBufferCount(0);
    port.setRThreshold(0);
}

// Each port that opens is closed again at once and listed as "COMn". Port_Scan_No follows the loop
// and ends on LastScannedPort whatever was found.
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

// "COM07" gives 7; "COM300", "COM1234", the no-port entry or anything but the exact form gives
// nullopt.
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

QList<PortAccessProblem> accessProblems(const Port &port) {
    QList<PortAccessProblem> problems;
    for (int n = FirstScannedPort; n <= LastScannedPort; ++n)
        if (auto problem = port.accessProblem(n))
            problems.append(*problem);
    return problems;
}

QString portAccessTitle(std::uint8_t langFlag) {
    return langFlag == 1 ? QStringLiteral("Serial port permission") : QStringLiteral("串口权限");
}

namespace {

QString refusedPortLine(const PortAccessProblem &p, std::uint8_t langFlag) {
    return (langFlag == 1 ? QStringLiteral("%1 (%2) is there, but user %3 may not open it.")
                          : QStringLiteral("串口 %1（%2）存在，但用户 %3 无权打开。"))
        .arg(QStringLiteral("COM%1").arg(p.number), p.device, p.user);
}

// AskAdministrator, and any value the switch does not name, falls through to the last text.
QString remedyText(const PortAccessProblem &p, std::uint8_t langFlag) {
    const bool en = langFlag == 1;
    switch (p.remedy) {
    case AccessRemedy::JoinGroup:
        return (en ? QStringLiteral("Add user %2 to the group \"%1\" that owns the device, then "
                                    "log out and log in again:\n    sudo usermod -aG %1 %2")
                   : QStringLiteral("请把用户 %2 加入设备所属的组“%1”，然后注销并重新登录：\n"
                                    "    sudo usermod -aG %1 %2"))
            .arg(p.group, p.user);
    case AccessRemedy::LogInAgain:
        return (en ? QStringLiteral("User %2 is already in the group \"%1\", but this session "
                                    "began before that: log out and log in again.")
                   : QStringLiteral("用户 %2 已加入组“%1”，但本次登录早于此：请注销并重新登录。"))
            .arg(p.group, p.user);
    case AccessRemedy::AskAdministrator:
        break;
    }
    return (en ? QStringLiteral("The device's owner and its group \"%1\" do not let user %2 "
                                "read and write it: ask the administrator to give the device to a "
                                "group such as \"dialout\" with mode 0660 and to add the user to "
                                "that group.")
               : QStringLiteral("设备的所有者和所属的组“%1”都不给用户 %2 读写权限：请管理员把该设备"
                                "交给“dialout”等组并设权限 0660，再把用户加入该组。"))
        .arg(p.group, p.user);
}

} // namespace

// The remedy text itself is the grouping key, so ports with the same fix, group and user share one
// block. For example, COM1 and COM3 both needing group dialout print two port lines and then one
// remedy; a different fix starts a further block after a blank line. Blocks follow each remedy's
// first appearance.
QString portAccessText(const QList<PortAccessProblem> &problems, std::uint8_t langFlag) {
    // One block per fix, in the order of the ports: the ports it concerns, then the fix.
    QStringList remedies;
    QList<QStringList> portsOfRemedy;
    for (const auto &p : problems) {
        const QString remedy = remedyText(p, langFlag);
        auto at = remedies.indexOf(remedy);
        if (at < 0) {
            at = remedies.size();
            remedies << remedy;
            portsOfRemedy.append(QStringList());
        }
        portsOfRemedy[at] << refusedPortLine(p, langFlag);
    }
    QStringList blocks;
    for (qsizetype i = 0; i < remedies.size(); ++i)
        blocks << portsOfRemedy[i].join(u'\n') + u'\n' + remedies[i];
    return blocks.join(QStringLiteral("\n\n"));
}

void showPortAccessWarning(Prompter &prompter, std::uint8_t langFlag,
                           const QList<PortAccessProblem> &problems) {
    if (problems.isEmpty())
        return;
    prompter.message(PromptIcon::Information, PromptButtons::Ok, portAccessText(problems, langFlag),
                     portAccessTitle(langFlag));
}

// An entry that names no port is turned into a PortError, so it takes the same warning path as a
// failed open, after any open port has already been closed. Port_Scan_No is set before the opening
// attempt, so it names the port tried even when that fails. On failure the result is whether the
// port is still open.
bool portChange(Port &port, Prompter &prompter, std::uint8_t langFlag, const QString &entry,
                std::uint8_t &Port_Scan_No) {
    const auto number = portNumberOf(entry);
    try {
        if (port.portOpen())
            port.setPortOpen(false);
        if (!number)
            throw PortError("entry names no port");
        Port_Scan_No = *number;
        openingSequence(port, Port_Scan_No);
        return true;
    } catch (const PortError &) {
        showNoPortWarning(prompter, langFlag);
        if (number)
            if (auto problem = port.accessProblem(*number))
                showPortAccessWarning(prompter, langFlag, {*problem});
        return port.portOpen();
    }
}

} // namespace qmx
