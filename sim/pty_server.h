#pragma once
// Serves the controller model on a pseudo-terminal and maps it into the tool's port list as
// COMn with a symlink in the port-links folder. Every frame in and out is logged.

#include "controller_model.h"
#include "faults.h"
#include "frame_assembler.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;
class QTextStream;

namespace qmx::sim {

struct PtyServerOptions {
    int com = 2;
    bool force = false;     // replace a link that points to an existing device
    int unplugAfterMs = -1; // pull the line once after this long
    int replugAfterMs = -1; // and plug a new one in after this long
    QString stateFile;      // items and overlap count, rewritten after every change
    int gapMs = 10;         // quiet time after which a cut-off frame is dropped
};

class PtyServer : public QObject {
    Q_OBJECT
public:
    PtyServer(ControllerModel &model, FaultInjector &faults, const PtyServerOptions &options,
              QTextStream &log, QObject *parent = nullptr);
    ~PtyServer() override;

    // Opens the pseudo-terminal and creates the link; false with a message on failure.
    bool start(QString *error);
    // Closes the pseudo-terminal and removes the link if it is still ours.
    void stop();

    QString ptyPath() const { return m_ptyPath; }
    QString linkPath() const { return m_linkPath; }

signals:
    void plugged(const QString &ptyPath, const QString &linkPath);
    void unplugged();
    void failed(const QString &message);

private:
    bool openPty(QString *error);
    bool makeLink(QString *error);
    void closePty();
    void removeLink();
    void onReadable();
    void onGap();
    void handleFrame(const QByteArray &frame);
    void deliver(const QByteArray &bytes, int generation, const QString &note);
    void unplug();
    void replug();
    void writeState();
    void logLine(const QString &direction, const QByteArray &bytes, const QString &note = {});

    ControllerModel &m_model;
    FaultInjector &m_faults;
    PtyServerOptions m_options;
    QTextStream &m_log;
    FrameAssembler m_assembler;
    QElapsedTimer m_clock;
    QTimer m_gapTimer;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_master = -1;
    int m_slave = -1;
    int m_generation = 0; // answers for an unplugged line are not delivered to the next one
    QString m_ptyPath;
    QString m_linkPath;
};

} // namespace qmx::sim
