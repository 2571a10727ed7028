#pragma once
// Choosing and opening the serial port: the start-up scan, the opening sequence and the port
// change that runs whenever an entry of the port list is selected.

#include "port.h"
#include "prompter.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qmx {

constexpr int FirstScannedPort = 1;
constexpr int LastScannedPort = 17;
inline const QString PortSettings = QStringLiteral("9600,n,8,2");

// CommPort, PortOpen, Settings, InputLen, InBufferCount, RThreshold, in this order; throws.
void openingSequence(Port &port, int number);

// Tries COM1..COM17 and returns "COMn" for each that opened; the port is closed afterwards.
QStringList scanPorts(Port &port, std::uint8_t &Port_Scan_No);

// The port number an entry names: "COM" and one to three digits, at most 255.
std::optional<std::uint8_t> portNumberOf(const QString &entry);

// Closes the open port and opens the one the entry names; on any failure shows the warning, and
// after it the permission message when the port is there but refused to this user.
// Returns true when the port is open afterwards.
bool portChange(Port &port, Prompter &prompter, std::uint8_t langFlag, const QString &entry,
                std::uint8_t &Port_Scan_No);

void showNoPortWarning(Prompter &prompter, std::uint8_t langFlag);
QString noPortEntry(std::uint8_t langFlag);

// The ports among COM1..COM17 that are there but refused to this user, in port order.
QList<PortAccessProblem> accessProblems(const Port &port);
// What is wrong and how to fix it, for every problem in one text; each fix is given once.
QString portAccessText(const QList<PortAccessProblem> &problems, std::uint8_t langFlag);
QString portAccessTitle(std::uint8_t langFlag);
// One message for all the problems; nothing when there are none.
void showPortAccessWarning(Prompter &prompter, std::uint8_t langFlag,
                           const QList<PortAccessProblem> &problems);

} // namespace qmx
