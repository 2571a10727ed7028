#pragma once
// Where "COMn" lives on this platform. The operator's port map file,
// $XDG_CONFIG_HOME/qmx920/ports.ini (default ~/.config/qmx920/ports.ini), maps any COM number to a
// device path or a network port ("COM5=rfc2217://10.0.0.7:4001"); it goes before everything else.
// On Linux an adapter is also mapped with one symlink: $XDG_DATA_HOME/qmx920/ports/COMn (default
// ~/.local/share/qmx920/ports/COMn).

#include "port_access.h"

#include <QList>
#include <QString>

#include <map>

namespace qmx {

// A line of the port map file that is not used, as it stands there.
struct PortMapLine {
    int number = 0; // from 1
    QString text;
    bool operator==(const PortMapLine &) const = default;
};

struct PortMap {
    QString path;
    std::map<int, QString> devices; // COM number -> device path or network location
    QList<PortMapLine> unused;      // malformed lines, and a number given again
    bool notAFile = false;          // something other than a regular file stands at the path
    QString readError;              // the system's reason it could not be read
};

// The file's largest size: a port map is a few lines.
constexpr qint64 PortMapLimit = qint64(64) * 1024;

QString portMapPath();
// The file at `path`, read only when a regular file stands there (a pipe never blocks); the good
// lines are used, the others listed. No file is an empty map.
PortMap readPortMap(const QString &path);
PortMap readPortMap();

QString portLinksDir();
// The COM numbers a list of ports shows: COM1 to COM17, and every other one up to 255 that the
// port map file or a link maps, in order.
QList<int> listedPortNumbers();
// The device or network location of COMn: the port map file's, else a link's, else the fallback.
QString deviceForCom(int number);
// Fixed fallbacks when no link exists: COM1-4 ttyS0-3, COM5-12 ttyUSB0-7, COM13-17 ttyACM0-4.
QString defaultDeviceForCom(int number);
// The rights this process has on a device, read without opening it (nothing known on Windows).
DeviceAccess deviceAccessOf(const QString &device);

} // namespace qmx
