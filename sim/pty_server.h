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

#include <deque>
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
    bool paced = false;     // bytes at the line rate rather than all at once
};

// One byte of 9600 baud 8N2 on the line: 11 bits, 1.146 ms.
constexpr qint64 LineByteNs = 11LL * 1000000000 / 9600;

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
    void pace(const QByteArray &request, const QByteArray &bytes, int delayMs, const QString &note);
    void paceNext();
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
    struct PacedAnswer {
        QByteArray bytes;
        int generation = 0;
        QString note;
        qint64 startNs = 0; // the line is the answer's from here
        qsizetype sent = 0;
    };
    std::deque<PacedAnswer> m_paced;
    QTimer m_paceTimer;
    qint64 m_lineFreeNs = 0; // when the last queued answer has left the line
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_master = -1;
    int m_slave = -1;
    int m_generation = 0; // answers for an unplugged line are not delivered to the next one
    QString m_ptyPath;
    QString m_linkPath;
};

} // namespace qmx::sim
