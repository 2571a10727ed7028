/*
 * Lists the station's ports by what can be learnt without opening them, and opens one for a unit.
 * Each number is classed in a fixed order: the main window's own port first, then a network
 * device, then the device's access as far as it is known, then a lock holder, and otherwise Ready.
 */
#include "station_ports.h"

#include "port_access.h"
#include "port_factory.h"
#include "port_map.h"
#include "port_selection.h"

namespace qmx {

std::vector<StationPort> stationPorts(int mainPort) {
    std::vector<StationPort> out;
    for (int number : listedPortNumbers()) {
        StationPort p;
        p.number = number;
        p.device = locationOf(PortDevice::com(number));
        if (number == mainPort) {
            p.state = StationPortState::Main;
        } else if (isNetworkDevice(PortDevice::com(number))) {
            p.state = StationPortState::Network;
        } else {
            const DeviceAccess access = deviceAccessOf(p.device);
            // When access cannot be told, the port falls through to the lock check, so it may
            // still be listed as Ready.
            if (access.known && !access.exists)
                p.state = StationPortState::Missing;
            else if (access.known && !access.mayReadWrite)
                p.state = StationPortState::NoAccess;
            else if ((p.holder = lockHolder(p.device)))
                p.state = StationPortState::Held;
            else
                p.state = StationPortState::Ready;
        }
        out.push_back(p);
    }
    return out;
}

std::unique_ptr<Port> openStationPort(int number) {
    std::unique_ptr<Port> port = createPort();
    // Permission is raised before the opening sequence touches the line.
    if (const auto problem = port->accessProblem(number))
        throw PortError(PortError::Kind::Permission, problem->device);
    openingSequence(*port, number);
    return port;
}

} // namespace qmx
