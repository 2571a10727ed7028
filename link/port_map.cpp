/*
 * Maps a COM number to a device path. Outside Windows, a file or symlink named COMn in the
 * per-user ports directory overrides the built-in ranges.
 */
#include "port_map.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qmx {

QString portLinksDir() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/qmx920/ports");
}

// COM1 gives /dev/ttyS0, COM5 gives /dev/ttyUSB0 and COM13 gives /dev/ttyACM0; numbers past 17
// give an empty string.
QString defaultDeviceForCom(int number) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    if (number >= 1 && number <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    if (number >= 5 && number <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
    if (number >= 13 && number <= 17)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
    return {};
#endif
}

QString deviceForCom(int number) {
#ifndef Q_OS_WIN
    const QString link = portLinksDir() + QStringLiteral("/COM%1").arg(number);
    const QFileInfo fi(link);
    // A dangling symlink still counts, and its target is returned even though the device is
    // absent.
    if (fi.isSymLink() || fi.exists())
        return fi.isSymLink() ? fi.symLinkTarget() : fi.absoluteFilePath();
#endif
    return defaultDeviceForCom(number);
}

} // namespace qmx
