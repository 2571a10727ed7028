#pragma once
// The fixture's control socket: a local (Unix) socket on which a test sets the unit's voltages
// and asks for its state and its status changes while the tool talks to it, one command a line,
// one answer a line (fixture_control.h). Several clients may be connected at once.

#include "controller_model.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

class QLocalSocket;

namespace qmx::sim {

class ControlServer : public QObject {
    Q_OBJECT
public:
    // A line longer than this is refused and its client dropped.
    static constexpr qsizetype MaxLineBytes = 4096;

    explicit ControlServer(ControllerModel &model, QObject *parent = nullptr);
    ~ControlServer() override;

    // Listens on `path`, readable and writable by this user only. A socket left there by a
    // simulator that is gone is replaced; one that answers, or anything that is not a socket, is
    // left alone and refused with the reason.
    bool listen(const QString &path, QString *error);

signals:
    // A command came and was answered (for the log).
    void commandRun(const QString &line, const QByteArray &answer);

private:
    void onConnection();
    void onReadable(QLocalSocket *client);

    ControllerModel &m_model;
    QLocalServer m_server;
};

} // namespace qmx::sim
