#pragma once
// Why a serial port that is there cannot be opened by this user, and what fixes it. The decision
// is a pure function of facts about the device, so the window, the command line and the tests
// share it; the port map gathers the facts from the platform.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qmx {

// What the platform says about a device and this process, found without opening the device:
// opening a serial line can toggle its control lines and wake the equipment on it.
struct DeviceAccess {
    bool known = false;             // false where the platform has no such rights (Windows)
    bool exists = false;            // the device node is there
    bool mayReadWrite = false;      // this process may open it for reading and writing
    QString group;                  // the group that owns the device ("dialout")
    bool groupMayReadWrite = false; // that group's mode bits give reading and writing
    bool privilegedGroup = false;   // the system's own group (gid 0): never one to join
    bool inGroupNow = false;        // this process runs with that group
    bool listedInGroup = false;     // the group database lists the user: effective at next login
    QString user;                   // the user this process runs as
};

enum class AccessRemedy {
    JoinGroup,       // add the user to the device's group, then log in again
    LogInAgain,      // already added, but this session started before that
    AskAdministrator // joining the group would not help or is no fix: the device's rights must
                     // change
};

struct PortAccessProblem {
    int number = 0; // n of COMn
    QString device;
    QString group;
    QString user;
    AccessRemedy remedy = AccessRemedy::JoinGroup;

    bool operator==(const PortAccessProblem &) const = default;
};

// nullopt when the port is usable, missing, or the platform cannot tell: only a device that is
// there and refused to this user is a problem worth explaining.
std::optional<PortAccessProblem> diagnosePortAccess(int number, const QString &device,
                                                    const DeviceAccess &access);

// Refused ports that share one remedy (the same group, user and step), so that a message says
// each remedy once, after the ports it mends; in the order the remedies first appear.
struct RemedyGroup {
    PortAccessProblem remedy;       // the first problem of the group: its remedy's data
    QList<PortAccessProblem> ports; // every refused port the remedy mends
};
QList<RemedyGroup> groupByRemedy(const QList<PortAccessProblem> &problems);

// Who holds a device another program has open, as far as a lock file in the usual places names
// it: the process id, or nullopt when no lock file names one (an exclusive open leaves none).
// lockDirs: where lock files are looked for (the system's places by default).
QStringList lockDirectories();
std::optional<qint64> lockHolder(const QString &device,
                                 const QStringList &lockDirs = lockDirectories());
// The process id a lock file holds: a decimal number on its first line, blanks around it allowed
// (both the UUCP form and the one Qt's lock files write).
std::optional<qint64> lockFilePid(const QByteArray &contents);

} // namespace qmx
