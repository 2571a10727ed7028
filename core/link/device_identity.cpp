/*
 * Gives each port name a key that is equal for every name reaching one device, so duplicates are
 * found by comparing keys alone. Network locations are keyed by a normalised host and port; device
 * paths by the device number when the resolved path is a character or block device, else by the
 * resolved path. firstSharedDevice compares each port's identity with those before it.
 */
#include "device_identity.h"

#include "network_port.h"
#include "port_factory.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace qmx {

QString resolvedDevicePath(const QString &path) {
    // canonicalFilePath is empty when the path cannot be resolved, such as a device not plugged
    // in, so the path as given is kept then.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

DeviceIdentity identityOfLocation(const QString &location) {
    if (isNetworkLocation(location)) {
        const auto where = parseNetworkLocation(location);
        if (!where)
            return {QStringLiteral("location:") + location, location};
        // An address written two ways ("::1", "0:0::1") is one address; a name is compared as
        // written, without asking the resolver.
        QString host = where->host.toLower();
        if (host.endsWith(u'.'))
            host.chop(1);
        // A numeric host is rewritten in one form, so "0:0::1" becomes "::1"; a name such as
        // "Host.Example." only becomes "host.example".
        if (const QHostAddress address(host); !address.isNull())
            host = address.toString();
        NetworkLocation normal = *where;
        normal.host = host;
        return {QStringLiteral("net:") + normal.address(), normal.address()};
    }
    const QString resolved = resolvedDevicePath(location);
    struct stat st {};
    if (::stat(QFile::encodeName(resolved).constData(), &st) == 0 &&
        (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)))
        return {QStringLiteral("dev:%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)),
                resolved};
    return {QStringLiteral("path:") + resolved, resolved};
}

DeviceIdentity identityOf(const PortDevice &device) {
    return identityOfLocation(locationOf(device));
}

std::optional<SharedDevice> firstSharedDevice(const QList<PortDevice> &ports) {
    QList<DeviceIdentity> seen;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const DeviceIdentity id = identityOf(ports[i]);
        // A COM number with no device behind it is nobody's second name.
        if (!id.shown.isEmpty())
            if (const qsizetype j = seen.indexOf(id); j >= 0)
                return SharedDevice{j, i, id};
        // Every port is appended, so an index into seen is also that port's index in the list.
        seen << id;
    }
    return std::nullopt;
}

} // namespace qmx
