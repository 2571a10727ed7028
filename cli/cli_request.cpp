/*
 * Derives the values each port of a call needs from an already parsed Request: the -o name for a
 * port, the list of ports to open, a unit's report header and whether --set or --corrections touch
 * an item. Each method only reads the Request, so any thread working on one port may call them.
 */
#include "cli_request.h"

#include "file_access.h"
#include "items.h"

#include <algorithm>

namespace qmx::cli {

QString portName(int number) {
    return QStringLiteral("COM%1").arg(number);
}

QString fileNamePart(const QString &port) {
    return portAsFileName(port);
}

// The member is copied, so it keeps its {com} for the next port. For example, "read_{com}.qcf" on
// COM3 gives "read_COM3.qcf", and a name without {com} comes back unchanged for every port.
QString Request::outputFor(const QString &port) const {
    QString name = output;
    return name.replace(QStringLiteral("{com}"), fileNamePart(port));
}

QList<PortDevice> Request::targets() const {
    QList<PortDevice> out;
    for (int n : ports)
        out << PortDevice::com(n);
    for (const QString &d : devices)
        out << PortDevice::at(d);
    return out;
}

UnitHeader Request::headerFor(const QString &port) const {
    UnitHeader h{site, serial, engineer};
    if (const auto row = units.find(port); row != units.end()) {
        // An empty cell leaves the option's text.
        for (auto [cell, field] :
             {std::pair{&row->second.site, &h.site}, std::pair{&row->second.serial, &h.serial},
              std::pair{&row->second.engineer, &h.engineer}})
            if (!cell->isEmpty())
                *field = *cell;
    }
    // {com} is expanded with the port's name as given rather than fileNamePart's. It is expanded
    // after the --units row is merged, so a cell of that row may hold {com} too.
    for (QString *field : {&h.site, &h.serial, &h.engineer})
        field->replace(QStringLiteral("{com}"), port);
    return h;
}

bool Request::sets(std::uint8_t item) const {
    return std::any_of(setValues.begin(), setValues.end(),
                       [item](const auto &given) { return given.first == item; });
}

bool Request::writesCorrections() const {
    return corrections || std::any_of(setValues.begin(), setValues.end(),
                                      [](const auto &given) { return isCorrection(given.first); });
}

} // namespace qmx::cli
