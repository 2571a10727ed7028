#include "port_access.h"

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

} // namespace qmx
