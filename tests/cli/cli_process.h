#pragma once
// qmx920-cli run as a process against the fixture's simulators (tests/cli/CMakeLists.txt): its
// exit status and both streams, and what the simulators saw.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace qmx::test {

struct Run {
    int exitCode = -1;
    QString out, err;
    qint64 ms = 0;
};

inline Run cli(QStringList args, const QByteArray &input = {},
               const QString &program = QStringLiteral(QMX_CLI),
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment()) {
    args << QStringLiteral("--lang") << QStringLiteral("en");
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.ms = t.elapsed();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline QString simDir(int com) {
    return qEnvironmentVariable("QMX_CLI_SIM_DIR") + QStringLiteral("/com%1").arg(com);
}

// Frames the simulator on COMn has taken so far.
inline int framesReceived(int com) {
    QFile f(simDir(com) + QStringLiteral("/sim.log"));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(" RX ")) : -1;
}

// The port map's link for COMn, and the device behind it, as a bench names an adapter by its path.
inline QString comLink(int com) {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/qmx920/ports/COM%1").arg(com);
}
inline QString deviceOf(int com) {
    return QFileInfo(comLink(com)).symLinkTarget();
}

inline QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace qmx::test
