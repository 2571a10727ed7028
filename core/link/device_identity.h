#pragma once
// What a device is, whatever name reaches it: /dev/serial/by-id/X, the ttyUSB0 it leads to and a
// COMn the port map sends there are one device; so are tcp:// and rfc2217:// to one converter's
// host and port. The command line refuses one device twice in a call, and the serial port's lock
// file is named after what the device is, so that two names never run two links on one line.

#include "port.h"

#include <QList>
#include <QString>

#include <optional>

namespace qmx {

struct DeviceIdentity {
    // Equal for two names of one device: its device number, else its resolved path; a network
    // port's host and port.
    QString key;
    // What a person is shown: the resolved path, or "HOST:PORT".
    QString shown;
    bool operator==(const DeviceIdentity &other) const { return key == other.key; }
};

// A device path or a network location as given (a COMn already resolved by the port map).
DeviceIdentity identityOfLocation(const QString &location);
// A port of a call: COMn through the port map, a location as given.
DeviceIdentity identityOf(const PortDevice &device);

// A device path with its links resolved, as the lock file is named after it; the path as given
// when it cannot be resolved (a device that is not there).
QString resolvedDevicePath(const QString &path);

// The first two ports of the list that are one device, by their places in it.
struct SharedDevice {
    qsizetype first = 0;
    qsizetype second = 0;
    DeviceIdentity device;
};
std::optional<SharedDevice> firstSharedDevice(const QList<PortDevice> &ports);

} // namespace qmx
