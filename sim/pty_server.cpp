/*
 * Serves the controller model on a pseudo-terminal: bytes read from the master side go through the
 * frame assembler, each complete frame gets the model's reply, and the fault injector may alter,
 * delay or withhold it before it is written back. An answer is written at once, after a timer, or
 * byte by byte on the simulated line schedule. start opens the pseudo-terminal and then the COMn
 * link, and unplug and replug repeat that cycle later. A generation counter, bumped on every
 * close, lets delayed or queued answers see that their line is gone. With a state file set, every
 * model change rewrites it.
 */
#include "pty_server.h"

#include "port_map.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qmx::sim {

namespace {

// Uppercase, space-separated hex for the log, e.g. bytes 0x01 0xab give "01 AB".
QString hex(const QByteArray &b) {
    return QString::fromLatin1(b.toHex(' ')).toUpper();
}

// Reads errno when called, so it has to come straight after the failing call, before anything else
// can change errno.
QString posixError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// If the attributes cannot be read the descriptor is left as it is, and a failing tcsetattr is
// ignored.
void makeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
}

} // namespace

PtyServer::PtyServer(ControllerModel &model, FaultInjector &faults, const PtyServerOptions &options,
                     QTextStream &log, QObject *parent)
    : QObject(parent), m_model(model), m_faults(faults), m_options(options), m_log(log) {
    m_clock.start();
    // Single-shot: onReadable restarts it only while the assembler holds a partial frame, so one
    // quiet spell of gapMs drops that frame once.
    m_gapTimer.setSingleShot(true);
    m_gapTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gapTimer, &QTimer::timeout, this, &PtyServer::onGap);
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &PtyServer::paceNext);
    // The destructor clears the handler in either case, so the model does not call writeState on a
    // destroyed server.
    if (!m_options.stateFile.isEmpty())
        m_model.setChangeHandler([this] { writeState(); });
}

PtyServer::~PtyServer() {
    m_model.setChangeHandler({});
    stop();
}

bool PtyServer::start(QString *error) {
    // Fixed once here and reused by replug and removeLink; e.g. com 2 gives portLinksDir()/COM2.
    m_linkPath = portLinksDir() + QStringLiteral("/COM%1").arg(m_options.com);
    // Written before the line exists, so the file holds the model's values even if opening fails.
    writeState();
    if (!openPty(error))
        return false;
    // A link failure closes the pseudo-terminal just opened, so a failed start leaves neither
    // behind.
    if (!makeLink(error)) {
        closePty();
        return false;
    }
    // A negative unplugAfterMs (the default -1) means the line is never pulled; 0 pulls it on the
    // next event-loop pass.
    if (m_options.unplugAfterMs >= 0)
        QTimer::singleShot(m_options.unplugAfterMs, this, &PtyServer::unplug);
    emit plugged(m_ptyPath, m_linkPath);
    return true;
}

void PtyServer::stop() {
    closePty();
    removeLink();
}

bool PtyServer::openPty(QString *error) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        *error = posixError("posix_openpt");
        return false;
    }
    char name[128] = {};
    // Short-circuits: the first failing step leaves its errno for the message, and the later steps
    // do not run.
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        *error = posixError("pseudo-terminal set-up");
        ::close(master);
        return false;
    }
    // O_NONBLOCK lets onReadable drain the master until EAGAIN instead of blocking the event loop.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    makeRaw(master);
    // Holding the slave open keeps the master readable (no hang-up) between the tool's openings.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = posixError("open slave");
        ::close(master);
        return false;
    }
    makeRaw(slave);
    m_master = master;
    m_slave = slave;
    m_ptyPath = QString::fromLocal8Bit(name);
    // Created only after m_master is stored, since onReadable reads from it.
    m_notifier = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PtyServer::onReadable);
    return true;
}

bool PtyServer::makeLink(QString *error) {
    if (!QDir().mkpath(portLinksDir())) {
        *error = QStringLiteral("cannot create the folder %1").arg(portLinksDir());
        return false;
    }
    const QFileInfo existing(m_linkPath);
    // An existing link is replaced when its target is gone or force is set; a link to an existing
    // device, or any non-link file, is refused.
    if (existing.isSymLink()) {
        const QString target = existing.symLinkTarget();
        if (QFileInfo::exists(target) && !m_options.force) {
            *error = QStringLiteral("%1 already links to the existing device %2; remove the link "
                                    "or start with --force to replace it")
                         .arg(m_linkPath, target);
            return false;
        }
        QFile::remove(m_linkPath);
    } else if (existing.exists()) {
        *error = QStringLiteral("%1 exists and is not a link; not touching it").arg(m_linkPath);
        return false;
    }
    if (!QFile::link(m_ptyPath, m_linkPath)) {
        *error = QStringLiteral("cannot create the link %1").arg(m_linkPath);
        return false;
    }
    return true;
}

void PtyServer::closePty() {
    // Bumped first, so every delayed deliver and every queued paced answer now carries an old
    // generation and is dropped rather than written.
    ++m_generation;
    m_paced.clear();
    m_paceTimer.stop();
    // The notifier goes before the close, so it never watches a closed or reused descriptor.
    m_notifier.reset();
    m_gapTimer.stop();
    // Any partial frame is discarded without a log line, so the next line starts assembling from
    // nothing.
    m_assembler.flush();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    // -1 marks the line closed: deliver and paceNext test m_master < 0, and a second closePty
    // skips the closes.
    m_master = m_slave = -1;
}

void PtyServer::removeLink() {
    // Only our own link goes: someone may have pointed COMn elsewhere meanwhile.
    const QFileInfo fi(m_linkPath);
    // An empty path (start never ran) or a link now pointing elsewhere is left alone.
    if (!m_linkPath.isEmpty() && fi.isSymLink() && fi.symLinkTarget() == m_ptyPath)
        QFile::remove(m_linkPath);
}

void PtyServer::onReadable() {
    QByteArray data;
    char buf[512];
    // Reads 512 bytes at a time until EAGAIN, so one activation collects everything the tool has
    // written so far.
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            data.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // No slave side open (should not happen while we hold it): stop listening for a moment
        // rather than spin on a hang-up.
        m_notifier->setEnabled(false);
        // The captured generation makes a timer started before an unplug leave the notifier of a
        // later line alone.
        QTimer::singleShot(100, this, [this, g = m_generation] {
            if (g == m_generation && m_notifier)
                m_notifier->setEnabled(true);
        });
        break;
    }
    if (data.isEmpty())
        return;
    // Each piece is either a complete frame, answered in handleFrame, or bytes the assembler gave
    // up on, logged as dropped.
    for (const auto &piece : m_assembler.feed(data)) {
        if (piece.frame)
            handleFrame(piece.bytes);
        else
            logLine(QStringLiteral("RX"), piece.bytes, QStringLiteral("dropped: no frame"));
    }
    // Restarted on every read while a partial frame waits, so gapMs counts from the last byte;
    // e.g. half a frame followed by 10 ms of silence with gapMs 10 ends in onGap.
    if (m_assembler.pending())
        m_gapTimer.start(m_options.gapMs);
    else
        m_gapTimer.stop();
}

void PtyServer::onGap() {
    const QByteArray dropped = m_assembler.flush();
    if (!dropped.isEmpty())
        logLine(QStringLiteral("RX"), dropped, QStringLiteral("dropped: no complete frame"));
}

void PtyServer::handleFrame(const QByteArray &frame) {
    // The arrival time comes from the model's clock and is taken before respond, so the model
    // judges the frame by when it came in.
    const qint64 arrival = m_model.nowMs(); // the unit's clock: the fixture's timers run on it
    // The model's overlap counter is compared before and after respond; a rise means this frame
    // came during an exchange still waiting.
    const int overlapsBefore = m_model.interleavedCount();
    const auto reply = m_model.respond(frame, arrival);
    QStringList notes;
    if (m_model.interleavedCount() != overlapsBefore)
        notes << QStringLiteral("OVERLAP: arrived while the previous exchange was still waiting");
    if (!reply)
        notes << QStringLiteral("no answer");
    // The request is logged before any fault or delay, so the log keeps the order request, then
    // answer or withholding.
    logLine(QStringLiteral("RX"), frame, notes.join(QStringLiteral("; ")));
    if (!reply)
        return;

    const FaultedReply out = m_faults.apply(frame, reply);
    QStringList applied;
    for (FaultKind k : out.applied)
        applied << QString::fromLatin1(faultName(k));
    if (!out.bytes) {
        logLine(QStringLiteral("--"), {},
                QStringLiteral("answer withheld [%1]").arg(applied.join(u',')));
        return;
    }
    const QByteArray bytes = *out.bytes;
    // Taken now and compared at delivery, so an answer delayed past an unplug is not written to
    // the next line.
    const int generation = m_generation;
    const QString note =
        applied.isEmpty() ? QString() : QStringLiteral("fault: %1").arg(applied.join(u','));
    // In paced mode the fault delay becomes part of the line schedule instead of a timer.
    if (m_options.paced) {
        pace(frame, bytes, out.delayMs, note);
        return;
    }
    if (out.delayMs <= 0) {
        deliver(bytes, generation, note);
        return;
    }
    // Captures bytes, generation and note by value, since the timer fires after this call's locals
    // are gone.
    QTimer::singleShot(out.delayMs, Qt::PreciseTimer, this,
                       [=, this] { deliver(bytes, generation, note); });
}

void PtyServer::deliver(const QByteArray &bytes, int generation, const QString &note) {
    if (generation != m_generation || m_master < 0) {
        logLine(QStringLiteral("--"), bytes, QStringLiteral("not sent: the line was unplugged"));
        return;
    }
    qsizetype done = 0;
    // Loops over partial writes; a zero or failing write logs the unsent rest and stops, and the
    // model is told the count actually sent, which may be 0.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            logLine(QStringLiteral("--"), bytes.mid(done),
                    QStringLiteral("not sent: ") + posixError("write"));
            break;
        }
        done += n;
    }
    m_model.replyDelivered(m_model.nowMs(), done);
    logLine(QStringLiteral("TX"), bytes.left(done), note);
}

void PtyServer::pace(const QByteArray &request, const QByteArray &bytes, int delayMs,
                     const QString &note) {
    // The request reached us at once through the pseudo-terminal; on a line its last byte would
    // have come request.size() byte times after its first. The answer starts then (and after any
    // answer still on the line), and each byte takes its own line time.
    const qint64 now = m_clock.nsecsElapsed();
    // LineByteNs is 11e9/9600 = 1145833 ns; an 8-byte request with no delay on an idle line starts
    // the answer 9166664 ns (about 9.17 ms) from now, and a second answer queued earlier pushes it
    // back to m_lineFreeNs.
    const qint64 start = std::max(
        now + qint64(request.size()) * LineByteNs + qint64(delayMs) * 1000000, m_lineFreeNs);
    // E.g. a 7-byte answer keeps the line until start + 8020831 ns; the next answer cannot start
    // before that.
    m_lineFreeNs = start + qint64(bytes.size()) * LineByteNs;
    m_paced.push_back({bytes, m_generation, note, start, 0});
    // Only the first queued answer starts the pump; later ones wait until paceNext reaches them.
    if (m_paced.size() == 1)
        paceNext();
}

void PtyServer::paceNext() {
    // One answer at a time, front to back, as on a single line; several overdue bytes are written
    // in one pass.
    while (!m_paced.empty()) {
        PacedAnswer &a = m_paced.front();
        if (a.generation != m_generation || m_master < 0) {
            logLine(QStringLiteral("--"), a.bytes.mid(a.sent),
                    QStringLiteral("not sent: the line was unplugged"));
            m_paced.pop_front();
            continue;
        }
        // A byte is in at the far end when its stop bits are through.
        const qint64 due = a.startNs + qint64(a.sent + 1) * LineByteNs;
        const qint64 now = m_clock.nsecsElapsed();
        if (due > now) {
            // Rounds up to whole milliseconds so the timer never fires early; e.g. 0.3 ms left
            // waits 1 ms, and paceNext resumes from the timer.
            m_paceTimer.start(int((due - now + 999999) / 1000000));
            return;
        }
        ssize_t n = 0;
        do
            n = ::write(m_master, a.bytes.constData() + a.sent, 1);
        while (n < 0 && errno == EINTR);
        // On failure the model hears how many bytes did go out, and the rest of this answer is
        // dropped before the loop moves to the next.
        if (n <= 0) {
            logLine(QStringLiteral("--"), a.bytes.mid(a.sent),
                    QStringLiteral("not sent: ") + posixError("write"));
            m_model.replyDelivered(m_model.nowMs(), a.sent);
            m_paced.pop_front();
            continue;
        }
        if (++a.sent == a.bytes.size()) {
            m_model.replyDelivered(m_model.nowMs(), a.sent);
            logLine(QStringLiteral("TX"), a.bytes, a.note);
            m_paced.pop_front();
        }
    }
}

void PtyServer::unplug() {
    logLine(QStringLiteral("--"), {}, QStringLiteral("unplugged %1").arg(m_ptyPath));
    closePty();
    removeLink();
    emit unplugged();
    // A negative replugAfterMs leaves the line unplugged for good.
    if (m_options.replugAfterMs >= 0)
        QTimer::singleShot(m_options.replugAfterMs, this, &PtyServer::replug);
}

void PtyServer::replug() {
    QString error;
    // Either failure closes whatever was opened and emits failed; the server then stays unplugged
    // and no further unplug is scheduled.
    if (!openPty(&error) || !makeLink(&error)) {
        closePty();
        emit failed(error);
        return;
    }
    logLine(QStringLiteral("--"), {}, QStringLiteral("plugged in again as %1").arg(m_ptyPath));
    emit plugged(m_ptyPath, m_linkPath);
}

void PtyServer::writeState() {
    if (m_options.stateFile.isEmpty())
        return;
    // QSaveFile replaces the state file only on commit, so a reader never sees a half-written
    // file, and a failed open keeps the old one.
    QSaveFile f(m_options.stateFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&f);
    // One "itemN=value" line for each item from FirstItem to LastItem inclusive.
    for (int i = ControllerModel::FirstItem; i <= ControllerModel::LastItem; ++i)
        out << "item" << i << '=' << m_model.item(i) << '\n';
    const ControllerStatus &s = m_model.status();
    out << "mode=" << s.mode << '\n'
        << "switch1=" << s.switch1 << '\n'
        << "switch2=" << s.switch2 << '\n'
        << "state1=" << s.state1 << '\n'
        << "state2=" << s.state2 << '\n'
        << "gen_start=" << s.genStart << '\n'
        << "interleaved=" << m_model.interleavedCount() << '\n';
    out.flush();
    f.commit();
}

void PtyServer::logLine(const QString &direction, const QByteArray &bytes, const QString &note) {
    // Each line is time of day (HH:mm:ss.zzz), direction, hex bytes if any and the note in
    // parentheses, e.g. "… TX 01 03  (fault: …)".
    m_log << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")) << ' '
          << direction;
    if (!bytes.isEmpty())
        m_log << ' ' << hex(bytes);
    if (!note.isEmpty())
        m_log << "  (" << note << ')';
    // Qt::endl flushes, so every line reaches the log as it happens.
    m_log << Qt::endl;
}

} // namespace qmx::sim
