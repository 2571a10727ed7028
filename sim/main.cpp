// qmx920-sim: a QMX920 controller on a pseudo-terminal, for training, demonstrations and tests.

#include "control_server.h"
#include "controller_model.h"
#include "faults.h"
#include "fixture_control.h"
#include "network_server.h"
#include "pty_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <climits>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace qmx::sim;

namespace {

// How often the unit's timers are brought up to the clock while nothing else happens.
constexpr int UnitTickMs = 20;

// Both ends of a socketpair: the signal handler writes into index 0 and the event loop reads from
// index 1, which turns a signal into an ordinary readable event.
int signalPipe[2] = {-1, -1};

// Does nothing but a single write(), so the handler never touches Qt or the heap while it
// interrupts other code.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &c, 1);
}

// Ctrl+C and kill end the event loop normally, so the link is removed on the way out.
bool quitOnSignals(QCoreApplication &app) {
    // CLOEXEC keeps both ends out of any child process. On failure the caller stops with exit code
    // 1 before any server is started.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, &app] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[1], &c, 1);
        // Disabled after the first byte, so a second Ctrl+C arriving before the loop ends does not
        // call quit again.
        notifier->setEnabled(false);
        app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR
    // inside Qt or the servers.
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &sa, nullptr);
    return true;
}

// An option that is not given leaves *out untouched, so the caller's default stays. A value that
// is not a number or is outside lo..hi fills *error and returns false; for example "--delay 70000"
// fails against 0..60000.
bool intOption(const QCommandLineParser &p, const QCommandLineOption &o, int lo, int hi, int *out,
               QString *error) {
    if (!p.isSet(o))
        return true;
    bool ok = false;
    const int v = p.value(o).toInt(&ok);
    if (!ok || v < lo || v > hi) {
        *error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                     .arg(o.names().first())
                     .arg(lo)
                     .arg(hi)
                     .arg(p.value(o));
        return false;
    }
    *out = v;
    return true;
}

// "9:-5": item 9, delta -5.
std::optional<std::pair<int, int>> parseStoreOffset(const QString &v) {
    // "9:-5" splits into "9" and "-5". "9" or "9:1:2" gives the wrong number of parts and is
    // refused.
    const QStringList parts = v.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    bool itemOk = false, deltaOk = false;
    const int item = parts[0].toInt(&itemOk);
    const int delta = parts[1].toInt(&deltaOk);
    // The item must lie in the model's item range, and the delta must stay inside ±32767. For
    // example, "20:1" and "9:40000" are both refused.
    if (!itemOk || !deltaOk || item < ControllerModel::FirstItem ||
        item > ControllerModel::LastItem || delta < -32767 || delta > 32767)
        return std::nullopt;
    return std::pair{item, delta};
}

// The timed script's steps, or a message naming the file, the line and what is wrong with it.
std::optional<FixtureScript> readScript(const QString &path, QString *error) {
    // The size cap of 1 MiB is checked before readAll, so a huge file is refused without being
    // read into memory.
    constexpr qint64 MaxScriptBytes = 1 << 20;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the script %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    if (f.size() > MaxScriptBytes) {
        *error =
            QStringLiteral("the script %1 is larger than %2 bytes").arg(path).arg(MaxScriptBytes);
        return std::nullopt;
    }
    FixtureScript script = parseFixtureScript(QString::fromUtf8(f.readAll()));
    // errorLine is 1-based and 0 when the script parsed. The message is built as "path:line:
    // reason", for example "steps.txt:3: ...".
    if (script.errorLine > 0) {
        *error = QStringLiteral("%1:%2: %3").arg(path).arg(script.errorLine).arg(script.error);
        return std::nullopt;
    }
    return script;
}

QString logTime() {
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

// Reads and checks every option first and returns 2 on any bad value. It then builds the model,
// the fault injector, the control socket, the pseudo-terminal server and the optional TCP
// converter, and runs the event loop. When the loop ends, the server is stopped so its link is
// removed.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qmx920-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulates a QMX920 ATS controller (address 1, 9600,n,8,2) on a pseudo-terminal and maps "
        "it\n"
        "into the tool's port list as COMn: a symlink $XDG_DATA_HOME/qmx920/ports/COMn (default\n"
        "~/.local/share/qmx920/ports/COMn) to the pseudo-terminal, removed again at exit.\n"
        "Every frame is logged with a millisecond timestamp: RX from the tool, TX to it.\n"
        "Stop it with Ctrl+C or SIGTERM; the link goes with it."));
    p.addHelpOption();
    p.addVersionOption();
    const QCommandLineOption com(
        QStringLiteral("com"),
        QStringLiteral("Port number N of the link COMN, 1 to 255 (default 2)."),
        QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace COMN even if it links to an existing "
                                                  "device (a stale link is always replaced)."));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Write the frame log to FILE instead of standard output."),
        QStringLiteral("FILE"));
    const QCommandLineOption state(
        QStringLiteral("state"),
        QStringLiteral("After every change write items 1-19, mode, switches and the overlap count "
                       "to FILE as key=value lines."),
        QStringLiteral("FILE"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Seed of the voltage drift and of the random faults (default 1)."),
        QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption delay(
        QStringLiteral("delay"),
        QStringLiteral("Answer every frame MS milliseconds late (default 0)."),
        QStringLiteral("MS"));
    const QCommandLineOption silent(
        QStringLiteral("silent"),
        QStringLiteral("Never answer (frames are still taken: writes are stored)."));
    const QCommandLineOption badCrc(
        QStringLiteral("bad-crc"), QStringLiteral("Send every answer with a wrong CRC high byte."));
    const QCommandLineOption wrongLength(
        QStringLiteral("wrong-length"),
        QStringLiteral("Send answers one byte short and one byte long, in turn."));
    const QCommandLineOption corruptEcho(
        QStringLiteral("corrupt-echo"),
        QStringLiteral("Change the last byte of every echo (functions 2 and 13)."));
    const QCommandLineOption overflow(
        QStringLiteral("overflow"),
        QStringLiteral("Put a 16-bit field of 0x8000 or more, with a correct CRC, into the replies "
                       "of functions 10, 11, 5 and 3."));
    const QCommandLineOption overflowField(
        QStringLiteral("overflow-field"),
        QStringLiteral("Which 16-bit field --overflow spoils, from 0 (default 1, the second)."),
        QStringLiteral("K"));
    const QCommandLineOption extraBytes(QStringLiteral("extra-bytes"),
                                        QStringLiteral("Follow every answer with two junk bytes."));
    const QCommandLineOption randomFaults(
        QStringLiteral("random-faults"),
        QStringLiteral(
            "Give each answer, with probability P (0 to 1), one fault picked at random: silence, "
            "bad CRC, short, long, corrupt echo, overflow, extra bytes or a late answer."),
        QStringLiteral("P"));
    const QCommandLineOption faultsOnly(
        QStringLiteral("faults-only"),
        QStringLiteral("Give the faults above only to the answers to these function numbers "
                       "(default: every answer), \"12\" or \"10,11\"."),
        QStringLiteral("F[,F...]"));
    const QCommandLineOption unplugAfter(
        QStringLiteral("unplug-after"),
        QStringLiteral(
            "Pull the line after MS milliseconds: close the pseudo-terminal and remove the link."),
        QStringLiteral("MS"));
    const QCommandLineOption replugAfter(
        QStringLiteral("replug-after"),
        QStringLiteral("With --unplug-after: plug a new pseudo-terminal in, under the same link, "
                       "MS milliseconds after pulling the old one."),
        QStringLiteral("MS"));
    const QCommandLineOption paced(
        QStringLiteral("paced"),
        QStringLiteral("Answer at the line rate of 9600 baud 8N2: each answer starts when the "
                       "request's last byte would have arrived and goes out one byte every "
                       "1.146 ms."));
    const QCommandLineOption storeOffset(
        QStringLiteral("store-offset"),
        QStringLiteral("Echo every write of item ITEM (1 to 19) exactly but keep value+DELTA, "
                       "clipped to 0..32767: only a read shows the difference. May be given "
                       "more than once."),
        QStringLiteral("ITEM:DELTA"));
    const QCommandLineOption blank(
        QStringLiteral("blank"),
        QStringLiteral("Start as a new, unprogrammed unit whose memory reads all 0xFF: items 1 to "
                       "19 hold 65535 (255 in the one-byte fields)."));
    const QCommandLineOption tcp(
        QStringLiteral("tcp"),
        QStringLiteral("Also serve the controller as a serial-to-network converter does: raw TCP "
                       "on ADDR:PORT (address 127.0.0.1 when only PORT is given; port 0 lets the "
                       "system pick one, printed at start). One connection at a time."),
        QStringLiteral("[ADDR:]PORT"));
    const QCommandLineOption rfc2217(
        QStringLiteral("rfc2217"),
        QStringLiteral("With --tcp: speak Telnet with the COM-PORT-OPTION of RFC 2217 there, "
                       "for rfc2217:// ports."));
    const QCommandLineOption fixture(
        QStringLiteral("fixture"),
        QStringLiteral("Behave as a unit on a test fixture: no drift; each source's state follows "
                       "its voltages against the limits; automatic mode transfers after its "
                       "delays and back; close commands act after the switch delay."));
    const QCommandLineOption control(
        QStringLiteral("control"),
        QStringLiteral("Listen on the local socket PATH for the fixture's commands, one a line: "
                       "set KEY=VALUE... (ua1..uclose2, normal_delay1, normal_delay2, "
                       "start_delay), get, changes [SINCE_MS]."),
        QStringLiteral("PATH"));
    const QCommandLineOption script(
        QStringLiteral("script"),
        QStringLiteral("Carry out FILE's lines \"SECONDS set KEY=VALUE...\" at those seconds "
                       "from the start."),
        QStringLiteral("FILE"));
    p.addOptions({com,        force,        log,         state,       seed,     delay,
                  silent,     badCrc,       wrongLength, corruptEcho, overflow, overflowField,
                  extraBytes, randomFaults, unplugAfter, replugAfter, paced,    storeOffset,
                  blank,      tcp,          rfc2217,     fixture,     control,  script});
    p.addOption(faultsOnly);
    // process() prints help or the version, or reports an unknown option, and ends the program
    // itself, so the code below runs only with a parsed command line.
    p.process(app);

    QTextStream err(stderr);
    QString error;
    // One value each; only --store-offset is a list.
    for (const QString &name : p.optionNames()) {
        // values(name) holds every occurrence, so "--com 2 --com 3" is refused here.
        // --store-offset alone may repeat.
        if (name != storeOffset.names().first() && p.values(name).size() > 1) {
            err << "qmx920-sim: --" << name << " is given more than once" << Qt::endl;
            return 2;
        }
    }
    PtyServerOptions options;
    FaultSettings faults;
    int seedValue = 1;
    // The || chain stops at the first bad option, so error holds exactly that option's message.
    // Each target keeps its default when its option is absent.
    if (!intOption(p, com, 1, 255, &options.com, &error) ||
        !intOption(p, seed, 0, INT_MAX, &seedValue, &error) ||
        !intOption(p, delay, 0, 60000, &faults.delayMs, &error) ||
        !intOption(p, overflowField, 0, 5, &faults.overflowField, &error) ||
        !intOption(p, unplugAfter, 0, INT_MAX, &options.unplugAfterMs, &error) ||
        !intOption(p, replugAfter, 0, INT_MAX, &options.replugAfterMs, &error)) {
        err << "qmx920-sim: " << error << Qt::endl;
        return 2;
    }
    // A replug time has no meaning without an unplug time to count from.
    if (p.isSet(replugAfter) && !p.isSet(unplugAfter)) {
        err << "qmx920-sim: --replug-after needs --unplug-after" << Qt::endl;
        return 2;
    }
    if (p.isSet(randomFaults)) {
        bool ok = false;
        faults.randomProbability = p.value(randomFaults).toDouble(&ok);
        if (!ok || faults.randomProbability < 0.0 || faults.randomProbability > 1.0) {
            err << "qmx920-sim: --random-faults takes a probability from 0 to 1, not \""
                << p.value(randomFaults) << '"' << Qt::endl;
            return 2;
        }
    }
    // "10,11" yields 10 and 11. An empty piece, as in "10,,11", fails toInt and rejects the whole
    // option. Without the option, the loop runs over an empty list.
    for (const QString &f : p.isSet(faultsOnly) ? p.value(faultsOnly).split(u',') : QStringList()) {
        bool ok = false;
        const int function = f.toInt(&ok);
        if (!ok || function < 1 || function > 255) {
            err << "qmx920-sim: --faults-only takes function numbers from 1 to 255, not \""
                << p.value(faultsOnly) << '"' << Qt::endl;
            return 2;
        }
        faults.onlyFunctions.push_back(function);
    }
    std::vector<std::pair<int, int>> offsets;
    for (const QString &v : p.values(storeOffset)) {
        const auto offset = parseStoreOffset(v);
        if (!offset) {
            err << "qmx920-sim: --store-offset takes ITEM:DELTA, an item from 1 to 19 and a "
                   "whole number from -32767 to 32767, not \""
                << v << '"' << Qt::endl;
            return 2;
        }
        offsets.push_back(*offset);
    }
    std::optional<FixtureScript> steps;
    // The assignment runs only when --script is set, and a failed read leaves steps empty and
    // error filled.
    if (p.isSet(script) && !(steps = readScript(p.value(script), &error))) {
        err << "qmx920-sim: " << error << Qt::endl;
        return 2;
    }
    std::optional<NetworkServerOptions> network;
    if (p.isSet(tcp)) {
        // parseListenAddress accepts "PORT" or "ADDR:PORT". Port 0 is allowed here, and the real
        // port is printed after listen.
        network = parseListenAddress(p.value(tcp));
        if (!network) {
            err << "qmx920-sim: --tcp takes [ADDR:]PORT, an IP address and a port from 0 to "
                   "65535, not \""
                << p.value(tcp) << '"' << Qt::endl;
            return 2;
        }
        network->rfc2217 = p.isSet(rfc2217);
    } else if (p.isSet(rfc2217)) {
        err << "qmx920-sim: --rfc2217 needs --tcp" << Qt::endl;
        return 2;
    }
    // The flag options below cannot fail, so they are copied only after every checked option has
    // passed.
    options.paced = p.isSet(paced);
    options.force = p.isSet(force);
    options.stateFile = p.value(state);
    faults.seed = static_cast<std::uint32_t>(seedValue);
    faults.silent = p.isSet(silent);
    faults.badCrc = p.isSet(badCrc);
    faults.wrongLength =
        p.isSet(wrongLength) ? FaultSettings::Length::Alternate : FaultSettings::Length::Right;
    faults.corruptEcho = p.isSet(corruptEcho);
    faults.overflow = p.isSet(overflow);
    faults.extraBytes = p.isSet(extraBytes);

    QFile logFile;
    QTextStream out(stdout);
    // Declared after logFile, so it is destroyed first and never writes to a closed file. Without
    // --log it shares stdout's device with out.
    QTextStream logStream;
    if (p.isSet(log)) {
        logFile.setFileName(p.value(log));
        if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            err << "qmx920-sim: cannot open the log " << p.value(log) << ": "
                << logFile.errorString() << Qt::endl;
            return 2;
        }
        logStream.setDevice(&logFile);
    } else {
        logStream.setDevice(out.device());
    }

    // Signals are hooked before any server starts, so Ctrl+C always ends the loop normally and
    // reaches server.stop().
    if (!quitOnSignals(app)) {
        err << "qmx920-sim: cannot watch for signals" << Qt::endl;
        return 1;
    }

    // The model takes the same seed as the faults, so a run with a given --seed drifts the same
    // way each time.
    ControllerModel model(static_cast<std::uint32_t>(seedValue));
    for (const auto &[item, delta] : offsets)
        model.setStoreOffset(item, delta);
    // --blank overwrites every item with 0xFFFF after the offsets are set, so it still counts as a
    // write for items that have an offset.
    if (p.isSet(blank))
        for (int item = ControllerModel::FirstItem; item <= ControllerModel::LastItem; ++item)
            model.setItem(item, 0xFFFF);
    // The handler captures logStream by reference. This holds because the model and the stream
    // both live until main returns.
    model.setStatusChangeHandler([&logStream](const StatusChange &c) {
        logStream << logTime() << " -- unit " << c.atMs << " ms: " << statusChangeText(c)
                  << Qt::endl;
    });
    if (p.isSet(fixture))
        model.setFixture(true);
    // Script steps are handed to the model as absolute unit times in ms; the model applies them as
    // it advances.
    if (steps)
        for (const auto &[atMs, input] : steps->steps)
            model.schedule(atMs, input);
    // The fixture's timers and the script's steps take effect when due even on a quiet line;
    // replies, commands and the control socket bring the unit up to its time themselves.
    QTimer unitTimer;
    // The periodic tick is needed only when something in the unit changes with time alone: fixture
    // timers or scripted steps.
    if (p.isSet(fixture) || steps) {
        QObject::connect(&unitTimer, &QTimer::timeout, &app,
                         [&model] { model.advanceTo(model.nowMs()); });
        unitTimer.start(UnitTickMs);
    }
    FaultInjector injector(faults);
    // The socket is there before the line: whoever waits for the COM link can talk to the
    // fixture at once.
    ControlServer controlServer(model);
    // The control socket is opened before the pseudo-terminal, so a client that sees the COM link
    // can already send commands.
    if (p.isSet(control)) {
        if (!controlServer.listen(p.value(control), &error)) {
            err << "qmx920-sim: " << error << Qt::endl;
            return 1;
        }
        // The filter logs every failed answer and every "set" line. Successful "get" and "changes"
        // lines, which only read, are left out.
        QObject::connect(&controlServer, &ControlServer::commandRun, &app,
                         [&logStream](const QString &line, const QByteArray &answer) {
                             // Reads would fill the log; what changes the unit is kept.
                             if (!answer.startsWith("ok") || line.startsWith(u"set"))
                                 logStream << logTime() << " CTL " << line << "  (" << answer << ')'
                                           << Qt::endl;
                         });
        out << "qmx920-sim: control socket " << p.value(control) << Qt::endl;
    }
    PtyServer server(model, injector, options, logStream);
    QObject::connect(&server, &PtyServer::plugged, &app,
                     [&out](const QString &pty, const QString &link) {
                         out << "qmx920-sim: controller on " << pty << Qt::endl
                             << "qmx920-sim: linked as " << link << Qt::endl;
                     });
    QObject::connect(&server, &PtyServer::unplugged, &app,
                     [&out] { out << "qmx920-sim: unplugged" << Qt::endl; });
    // A failure after start makes exec return 1, and the normal shutdown path below still runs.
    QObject::connect(&server, &PtyServer::failed, &app, [&err, &app](const QString &message) {
        err << "qmx920-sim: " << message << Qt::endl;
        app.exit(1);
    });
    if (!server.start(&error)) {
        err << "qmx920-sim: " << error << Qt::endl;
        return 1;
    }
    std::unique_ptr<NetworkServer> converter;
    if (network) {
        // The path is asked for on each new connection, so after an unplug and replug the
        // converter opens the current pseudo-terminal.
        converter = std::make_unique<NetworkServer>(
            *network, [&server] { return server.ptyPath(); }, logStream);
        if (!converter->listen(&error)) {
            err << "qmx920-sim: " << error << Qt::endl;
            // The server is stopped before returning so its link does not outlive a failed
            // converter start.
            server.stop();
            return 1;
        }
        out << "qmx920-sim: serving " << (network->rfc2217 ? "rfc2217://" : "tcp://")
            << converter->address() << Qt::endl;
    }
    const int rc = app.exec();
    // Runs on every normal exit, including signals, and removes the COM link.
    server.stop();
    out << "qmx920-sim: stopped" << Qt::endl;
    return rc;
}
