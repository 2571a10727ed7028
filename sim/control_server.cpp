/*
 * Serves the fixture's control socket. listen clears the path and opens it, onConnection gives
 * each client a readyRead handler, and onReadable parses every complete line, runs it against the
 * shared ControllerModel and writes one answer line. All clients share the one model, so commands
 * take effect in the order they are read.
 */
#include "control_server.h"

#include "fixture_control.h"

#include <QFile>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qmx::sim {

ControlServer::ControlServer(ControllerModel &model, QObject *parent)
    : QObject(parent), m_model(model) {
    // Restricts access to the socket to the user running the simulator.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onConnection);
}

ControlServer::~ControlServer() {
    m_server.close(); // removes the socket file
}

bool ControlServer::listen(const QString &path, QString *error) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat rather than stat, so a symbolic link at the path is judged itself and is not followed.
    if (::lstat(native.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a socket; not touching it").arg(path);
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        // Something answering within 500 ms means the socket is live; it is left alone and listen
        // fails.
        if (probe.waitForConnected(500)) {
            *error = QStringLiteral("%1 is in use: another program answers on it").arg(path);
            return false;
        }
        // Nobody answers: left by a simulator that was killed.
        if (::unlink(native.constData()) != 0) {
            *error = QStringLiteral("cannot remove the stale socket %1: %2")
                         .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    if (!m_server.listen(path)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server.errorString());
        return false;
    }
    return true;
}

void ControlServer::onConnection() {
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        // The lambda keeps the client pointer; deleteLater on disconnect destroys the socket, and
        // Qt drops its connections along with it.
        connect(client, &QLocalSocket::readyRead, this, [this, client] { onReadable(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
}

void ControlServer::onReadable(QLocalSocket *client) {
    const auto refuseLongLine = [client] {
        client->write("error a line is at most " + QByteArray::number(MaxLineBytes) + " bytes\n");
        client->disconnectFromServer();
    };
    while (client->canReadLine()) {
        // A line within the limit, newline included, comes back ending in '\n'; a longer one is
        // cut short without it and refused.
        const QByteArray raw = client->readLine(MaxLineBytes + 1);
        if (!raw.endsWith('\n'))
            return refuseLongLine();
        const QString line = QString::fromUtf8(raw).trimmed();
        // Everything the fixture does happens at the unit's time, brought up to now first.
        m_model.advanceTo(m_model.nowMs());
        const ParsedFixtureCommand parsed = parseFixtureCommand(line);
        const QByteArray answer = parsed.command ? runFixtureCommand(m_model, *parsed.command)
                                                 : "error " + parsed.error.toUtf8();
        client->write(answer + '\n');
        emit commandRun(line, answer);
    }
    // Data with no newline that is already past the limit can never become an acceptable line, so
    // the client is dropped now instead of the buffer growing.
    if (client->bytesAvailable() > MaxLineBytes)
        refuseLongLine();
}

} // namespace qmx::sim
