#pragma once
// Converters that the network tests start on the loopback interface: ser2net in front of a
// simulator's pseudo-terminal, on a port of the test's choosing. Each ends with the test (a
// parent-death signal), and the tests end them themselves first.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace peers {

inline void dieWithParent(QProcess &p) {
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

inline quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

inline bool accepts(quint16 port) {
    return QTest::qWaitFor(
        [port] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            const bool ok = s.waitForConnected(200);
            s.abort();
            return ok;
        },
        10000);
}

inline QString ser2net() {
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"), {"/usr/sbin", "/usr/bin"});
}

// The system's Python, which the distribution's pyserial belongs to; another one first on the
// PATH (a developer's own) may not have it.
inline QString systemPython() {
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
    return system.isEmpty() ? QStringLiteral("python3") : system;
}

// ser2net with one accepter on 127.0.0.1:`port` (raw, or Telnet with RFC 2217) in front of `pty`,
// its configuration in `dir`; the location that reaches it, empty when it does not accept.
inline QString startSer2net(QProcess &process, const QString &dir, const QString &pty, quint16 port,
                            bool telnet) {
    const QString config = dir + QStringLiteral("/ser2net.yaml");
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QStringLiteral("connection: &bench\n"
                           "  accepter: %1tcp,127.0.0.1,%2\n"
                           "  connector: serialdev,%3,9600n82,local\n"
                           "  options:\n"
                           "    kickolduser: true\n")
                .arg(telnet ? QStringLiteral("telnet(rfc2217),") : QString())
                .arg(port)
                .arg(pty)
                .toUtf8());
    f.close();
    dieWithParent(process);
    process.start(ser2net(), {QStringLiteral("-n"), QStringLiteral("-c"), config,
                              QStringLiteral("-P"), dir + QStringLiteral("/ser2net.pid")});
    if (!accepts(port))
        return {};
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(telnet ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
        .arg(port);
}

} // namespace peers
