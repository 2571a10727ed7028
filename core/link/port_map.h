#pragma once
// Where "COMn" lives on this platform. On Linux an operator maps any adapter with one symlink:
// $XDG_DATA_HOME/qmx920/ports/COMn (default ~/.local/share/qmx920/ports/COMn).

#include "port_access.h"

#include <QString>

namespace qmx {

QString portLinksDir();
QString deviceForCom(int number);
// Fixed fallbacks when no link exists: COM1-4 ttyS0-3, COM5-12 ttyUSB0-7, COM13-17 ttyACM0-4.
QString defaultDeviceForCom(int number);
// The rights this process has on a device, read without opening it (nothing known on Windows).
DeviceAccess deviceAccessOf(const QString &device);

} // namespace qmx
