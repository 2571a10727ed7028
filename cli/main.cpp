// qmx920-cli: the command line for production benches and scripts: read, write, compare, watch
// and switch QMX920 controllers, several at once.

#include "cli_request.h"
#include "cli_runner.h"
#include "cli_texts.h"
#include "device_identity.h"
#include "history.h"
#include "password.h"
#include "password_entry.h"
#include "password_problem.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace qmx;
using namespace qmx::cli;

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &c, 1);
    // A second Ctrl+C ends the program at once.
    std::signal(signal, SIG_DFL);
}

// Ctrl+C and SIGTERM end every port's wait, so that a write reports where it stopped and a
// monitor's output ends with its last whole row.
void interruptOnSignals(QCoreApplication &app, Runner &runner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &runner, [notifier, &runner] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[1], &c, 1);
        runner.interrupt();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// --corrections writes what only the password's holder may write: the same record as the
// window's, the same check.
bool passwordGiven(const Request &r, QTextStream &err) {
    const Language l = r.language;
    const ConfiguredPassword configured = configuredPassword();
    if (!configured.record) {
        err << "qmx920-cli: "
            << sentences(passwordSettingProblem(configured, l), text(CommonText::NothingSent, l), l)
            << Qt::endl;
        return false;
    }
    std::optional<QString> typed = readPassword(stdin, stderr, text(CliText::PasswordPrompt, l));
    if (!typed) {
        err << "qmx920-cli: " << text(CliText::PasswordMissing, l) << Qt::endl;
        return false;
    }
    const bool ok = passwordMatches(configured.record, *typed);
    typed->fill(u'\0');
    if (!ok)
        err << "qmx920-cli: " << text(CliText::PasswordWrong, l) << Qt::endl;
    return ok;
}

// The report draws its PDF with the platform's fonts, which only a QGuiApplication has; the
// other commands stay without one. The command line never shows a window, so the platform is
// the "offscreen" one unless the caller chose another.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char *argv[], const Parsed &parsed) {
    if (!parsed.request || parsed.request->operation != Operation::Report)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[]) {
    // The arguments are read before the application is made, since the command decides which.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const Parsed parsed = parseArguments(args, localeLanguage());
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv, parsed);
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("qmx920-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    const Language l = parsed.language;
    if (parsed.help) {
        out << text(CliText::Usage, l) << Qt::flush;
        return 0;
    }
    if (parsed.version) {
        out << "qmx920-cli " << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }
    if (!parsed.request) {
        err << "qmx920-cli: " << parsed.error << '\n' << text(CliText::UsageHint, l) << Qt::endl;
        return static_cast<int>(Status::Usage);
    }
    const Request &r = *parsed.request;
    if (r.operation == Operation::Ports)
        return static_cast<int>(Runner::listPorts(r, out));
    if (r.operation == Operation::History)
        return static_cast<int>(showHistory(r, out, err));

    // Everything that can be checked is checked before the first port opens. One device under
    // two names would run two links on one line.
    const QList<PortDevice> targets = r.targets();
    if (const auto shared = firstSharedDevice(targets)) {
        err << "qmx920-cli: "
            << text(CliText::SameDeviceTwice, l)
                   .arg(targets[shared->first].name(), targets[shared->second].name(),
                        shared->device.shown)
            << Qt::endl;
        return static_cast<int>(Status::Usage);
    }
    std::optional<FileValues> file;
    if (r.operation == Operation::Write || r.operation == Operation::Diff) {
        QString error;
        file = loadFileValues(r, &error);
        if (!file) {
            err << "qmx920-cli: " << error << Qt::endl;
            return static_cast<int>(Status::Usage);
        }
    }
    // A dry run sends nothing, so nothing behind the password goes out.
    if (r.operation == Operation::Write && r.writesCorrections() && !r.dryRun &&
        !passwordGiven(r, err))
        return static_cast<int>(Status::Usage);
    Request withUnits = r;
    if (QString error; !loadUnits(withUnits, &error)) {
        err << "qmx920-cli: " << error << Qt::endl;
        return static_cast<int>(Status::Usage);
    }
    // A file that cannot be written is known now: nothing is sent for a result that would be lost.
    if ((r.operation == Operation::Read || r.operation == Operation::Report) &&
        !r.output.isEmpty()) {
        for (const PortDevice &target : targets) {
            if (const auto problem = outputProblem(r, target.name())) {
                err << "qmx920-cli: " << *problem << Qt::endl;
                return static_cast<int>(Status::Usage);
            }
        }
    }

    Runner runner(withUnits, out, err, ::isatty(STDERR_FILENO) != 0);
    QString error;
    if (!runner.openCsv(&error)) {
        err << "qmx920-cli: " << error << Qt::endl;
        return static_cast<int>(Status::Usage);
    }
    interruptOnSignals(app, runner);
    return static_cast<int>(runner.run(file ? &*file : nullptr));
}
