/*
 * Finds out where a COM number leads. The operator's port map file comes first, then on
 * non-Windows systems a file or link named COMn in portLinksDir, then a fixed fallback.
 * readPortMap reads the file again on every call and keeps no cache, so each deviceForCom or
 * listedPortNumbers call sees the file as it is now. deviceAccessOf reads a device's mode, owner
 * group and this process's groups without opening it. SerialPort uses this to tell a refused
 * device from a busy one.
 */
#include "port_map.h"

#include "network_port.h"
#include "port_selection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <set>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace qmx {

QString portLinksDir() {
    // An unset or empty variable falls back to the usual default under the home folder.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/qmx920/ports");
}

QString portMapPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/qmx920/ports.ini");
}

namespace {
// A device path or a well-formed network location; a relative path would depend on the folder
// the tool was started in.
bool usableLocation(const QString &v) {
    // A network location must also parse; a line whose location does not parse goes to unused.
    if (isNetworkLocation(v))
        return parseNetworkLocation(v).has_value();
#ifdef Q_OS_WIN
    return !v.isEmpty();
#else
    return v.startsWith(u'/');
#endif
}
} // namespace

PortMap readPortMap(const QString &path) {
    PortMap map;
    map.path = path;
    const QFileInfo fi(path);
    // A missing file gives an empty map with no error set, the same as an empty file.
    if (!fi.exists())
        return map;
    // QFileInfo follows a link: a link to a regular file is read, a pipe or folder never opened.
    if (!fi.isFile()) {
        map.notAFile = true;
        return map;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        map.readError = f.errorString();
        return map;
    }
    // One byte past the limit is read, so a file of exactly 64 KiB is accepted and a larger one is
    // refused without reading all of it.
    const QByteArray bytes = f.read(PortMapLimit + 1);
    if (bytes.size() > PortMapLimit) {
        map.readError = QStringLiteral("larger than %1 bytes").arg(PortMapLimit);
        return map;
    }
    // trimmed() below also removes the \r of CRLF line ends; lines are counted from 1 for unused.
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    static const QRegularExpression entry(QStringLiteral("^COM([0-9]{1,3})\\s*=\\s*(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Section headers are skipped, not obeyed: an entry under any section counts.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';') ||
            (line.startsWith(u'[') && line.endsWith(u']')))
            continue;
        const auto m = entry.match(line);
        // A line that does not match gives number 0, which the range check sends to unused. For
        // example, "com5 = /dev/ttyUSB0" is taken (the match ignores case), "COM007=/dev/x" is
        // taken as 7, and "COM256=..." is refused. A repeated number keeps the first entry.
        const int number = m.hasMatch() ? m.captured(1).toInt() : 0;
        const QString value = m.captured(2).trimmed();
        if (number < 1 || number > 255 || !usableLocation(value) ||
            map.devices.count(number) != 0) {
            map.unused.append({i + 1, line});
            continue;
        }
        map.devices[number] = value;
    }
    return map;
}

PortMap readPortMap() {
    return readPortMap(portMapPath());
}

QString defaultDeviceForCom(int number) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    // For example, COM6 gives /dev/ttyUSB1 and COM14 gives /dev/ttyACM1. Numbers above 17 give an
    // empty string.
    if (number >= 1 && number <= 4)
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    if (number >= 5 && number <= 12)
        return QStringLiteral("/dev/ttyUSB%1").arg(number - 5);
    if (number >= 13 && number <= 17)
        return QStringLiteral("/dev/ttyACM%1").arg(number - 13);
    return {};
#endif
}

QList<int> listedPortNumbers() {
    std::set<int> numbers;
    // COM1 to COM17 are always listed, whether or not anything is there.
    for (int n = FirstScannedPort; n <= LastScannedPort; ++n)
        numbers.insert(n);
    for (const auto &[n, device] : readPortMap().devices)
        numbers.insert(n);
#ifndef Q_OS_WIN
    // This pattern has no leading zero, so a file named "COM07" adds nothing. The std::set keeps
    // the numbers sorted and unique.
    static const QRegularExpression linkName(QStringLiteral("^COM([1-9][0-9]{0,2})$"));
    const QDir links(portLinksDir());
    for (const QString &name :
         links.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (const auto m = linkName.match(name); m.hasMatch())
            numbers.insert(m.captured(1).toInt());
#endif
    QList<int> out;
    // Link names allow up to 999, so numbers are bounded here.
    for (int n : numbers)
        if (n >= 1 && n <= 255)
            out << n;
    return out;
}

QString deviceForCom(int number) {
    const PortMap map = readPortMap();
    if (const auto it = map.devices.find(number); it != map.devices.end())
        return it->second;
#ifndef Q_OS_WIN
    const QString link = portLinksDir() + QStringLiteral("/COM%1").arg(number);
    const QFileInfo fi(link);
    // exists() follows a link and is false for one whose target is gone, hence the separate
    // isSymLink. Such a link still yields its target, so opening reports the device missing rather
    // than using the fallback.
    if (fi.isSymLink() || fi.exists())
        return fi.isSymLink() ? fi.symLinkTarget() : fi.absoluteFilePath();
#endif
    return defaultDeviceForCom(number);
}

DeviceAccess deviceAccessOf(const QString &device) {
    DeviceAccess access;
#ifdef Q_OS_UNIX
    // known is true on Unix even for an empty or absent device; exists then stays false.
    access.known = true;
    const QByteArray path = QFile::encodeName(device);
    struct stat st {};
    if (device.isEmpty() || ::stat(path.constData(), &st) != 0)
        return access;
    access.exists = true;
    // access() checks with the real user and group IDs, not by opening the device.
    access.mayReadWrite = ::access(path.constData(), R_OK | W_OK) == 0;
    access.groupMayReadWrite = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    access.privilegedGroup = st.st_gid == 0;

    // When the user has no passwd entry, this value stops the primary-group test below from
    // matching.
    gid_t primaryGid = gid_t(-1);
    if (const passwd *pw = ::getpwuid(::geteuid())) {
        access.user = QString::fromLocal8Bit(pw->pw_name);
        primaryGid = pw->pw_gid;
    } else {
        access.user = QString::number(::geteuid());
    }
    access.group = QString::number(st.st_gid);
    // listedInGroup follows the user and group databases. inGroupNow follows the groups this
    // process actually runs with. These can differ, for example when the user was added to a group
    // after logging in.
    access.listedInGroup = primaryGid == st.st_gid;
    if (const group *gr = ::getgrgid(st.st_gid)) {
        access.group = QString::fromLocal8Bit(gr->gr_name);
        for (char **member = gr->gr_mem; member && *member; ++member)
            if (QString::fromLocal8Bit(*member) == access.user)
                access.listedInGroup = true;
    }

    access.inGroupNow = ::getegid() == st.st_gid;
    // The first call only counts the groups. got, not count, bounds the loop because the second
    // call reports how many it filled.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i)
            if (groups[static_cast<std::size_t>(i)] == st.st_gid)
                access.inGroupNow = true;
    }
#else
    Q_UNUSED(device)
#endif
    return access;
}

} // namespace qmx
