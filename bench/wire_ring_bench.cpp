// The bus monitor's ring, full: 10,000 frames recorded from qmx::SerialPort on a pseudo-terminal
// whose far end answers every status request at once. Prints what the ring's frames hold on the
// heap and how much the process's resident memory grew while the ring filled.

#include "link.h"
#include "serial_port.h"
#include "wire_log.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

QByteArray statusReply() {
    QByteArray r = QByteArray::fromHex("010C0008030001010001000C");
    const qmx::Crc c = qmx::crcOf(qmx::byteSpan(r));
    return r + char(c.hi) + char(c.lo);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    // The far end: every 6-byte request read is answered with a status reply at once.
    const QByteArray reply = statusReply();
    QByteArray pending;
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            return;
        pending.append(buf, n);
        while (pending.size() >= 6) {
            pending.remove(0, 6);
            if (::write(master, reply.constData(), size_t(reply.size())) != reply.size())
                std::abort();
        }
    });

    qmx::SerialPort port;
    port.open(qmx::PortDevice::at(slave), qmx::ControllerLine);
    qmx::Link link(port);
    link.setReadWait(qmx::ReadWait::UntilReply);
    qmx::WireLog log(link);
    // Warm up, so that what grows after is the ring.
    for (int i = 0; i < 200; ++i)
        link.read(qmx::Func::ReadStatus, qmx::Link::StatusWaitMs);
    const long before = residentKb();
    int answered = 0;
    for (int i = 0; i < qmx::WireLog::Capacity; ++i)
        answered += link.read(qmx::Func::ReadStatus, qmx::Link::StatusWaitMs).accepted();
    const long after = residentKb();

    qsizetype held = 0, biggest = 0;
    const auto &frames = log.frames();
    for (qsizetype i = frames.firstIndex(); i <= frames.lastIndex(); ++i) {
        held += frames.at(i).bytes.capacity();
        biggest = std::max(biggest, frames.at(i).bytes.capacity());
    }
    QTextStream out(stdout);
    out << "| Bus monitor ring | Result |\n|---|---|\n";
    out << QStringLiteral("| Frames in the ring (replies taken of %1 requests) | %2 (%3) |\n")
               .arg(qmx::WireLog::Capacity)
               .arg(frames.count())
               .arg(answered);
    out << QStringLiteral("| Frame bytes held by the ring; largest buffer of one frame | %1 KiB; "
                          "%2 bytes |\n")
               .arg(double(held) / 1024.0, 0, 'f', 1)
               .arg(biggest);
    out << QStringLiteral("| Resident memory while the ring filled (target: well under 5 MB) | "
                          "%1 MB → %2 MB (+%3 MB) |\n")
               .arg(double(before) / 1024.0, 0, 'f', 1)
               .arg(double(after) / 1024.0, 0, 'f', 1)
               .arg(double(after - before) / 1024.0, 0, 'f', 1);
    port.close();
    ::close(master);
    return 0;
}
