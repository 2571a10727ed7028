#pragma once
// A refused or failed serial port in words, the same in the window and on the command line.

#include "language.h"
#include "port.h"
#include "port_access.h"
#include "port_map.h"

#include <QList>
#include <QString>

namespace qmx {

// Each refused port, then the step that mends it, once for all the ports it mends.
QString portAccessText(const QList<PortAccessProblem> &problems, Language l);
// What went wrong with the port, with the system's own words when it gave any.
QString portErrorText(const PortError &error, Language l);
// Why the port map file, or some of its lines, is not used; empty when all of it is.
QString portMapText(const PortMap &map, Language l);

} // namespace qmx
