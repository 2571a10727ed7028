#include "port_access.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qmx {

std::optional<PortAccessProblem> diagnosePortAccess(int number, const QString &device,
                                                    const DeviceAccess &access) {
    if (!access.known || !access.exists || access.mayReadWrite)
        return std::nullopt;
    PortAccessProblem problem{number, device, access.group, access.user,
                              AccessRemedy::AskAdministrator};
    // Joining the group helps only when the group may read and write and this process does not
    // hold it yet; in the group and still refused, the device's own rights are at fault. Nobody
    // is told to join the system's own group.
    if (access.groupMayReadWrite && !access.inGroupNow && !access.privilegedGroup)
        problem.remedy = access.listedInGroup ? AccessRemedy::LogInAgain : AccessRemedy::JoinGroup;
    return problem;
}

QList<RemedyGroup> groupByRemedy(const QList<PortAccessProblem> &problems) {
    QList<RemedyGroup> groups;
    for (const PortAccessProblem &p : problems) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const RemedyGroup &g) {
            return g.remedy.remedy == p.remedy && g.remedy.group == p.group &&
                   g.remedy.user == p.user;
        });
        if (same == groups.end())
            groups.append({p, {p}});
        else
            same->ports.append(p);
    }
    return groups;
}

QStringList lockDirectories() {
    // Where serial ports' lock files are kept, in the order the serial library looks.
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock")};
}

std::optional<qint64> lockFilePid(const QByteArray &contents) {
    const QByteArray first = contents.left(contents.indexOf('\n')).trimmed();
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid;
}

std::optional<qint64> lockHolder(const QString &device, const QStringList &lockDirs) {
    // A lock file is named after the device below /dev, slashes made underscores
    // ("LCK..ttyUSB0", "LCK..pts_3"); a link to the device locks under the device's own name.
    QStringList names;
    for (const QString &path : {device, QFileInfo(device).canonicalFilePath()}) {
        if (path.isEmpty())
            continue;
        QString name = path.startsWith(QStringLiteral("/dev/")) ? path.mid(5) : path;
        name.replace(u'/', u'_');
        if (!names.contains(name))
            names << name;
    }
    for (const QString &dir : lockDirs)
        for (const QString &name : names) {
            QFile lock(dir + QStringLiteral("/LCK..") + name);
            // Only the first line is wanted: a lock file is a few bytes, whatever lies there.
            if (lock.open(QIODevice::ReadOnly))
                if (const auto pid = lockFilePid(lock.read(64)))
                    return pid;
        }
    return std::nullopt;
}

} // namespace qmx
