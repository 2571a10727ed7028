// qmx920-cli: the command line for production benches and scripts: read, write, compare, watch
// and switch QMX920 controllers, several at once.

#include "certificate.h"
#include "cli_inputs.h"
#include "cli_options.h"
#include "cli_runner.h"
#include "cli_texts.h"
#include "device_identity.h"
#include "history.h"
#include "password.h"
#include "password_entry.h"
#include "password_problem.h"
#include "plan_file.h"
#include "plan_words.h"
#include "qt_messages.h"
#include "refusal_text.h"
#include "result_json.h"
#include "result_text.h"
#include "terminal_answers.h"
#include "test_output.h"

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
// window's, the same check. Why not, when it may not.
std::optional<QString> passwordRefusal(const Request &r) {
    const Language l = r.language;
    const ConfiguredPassword configured = configuredPassword();
    if (!configured.record)
        return sentences(passwordSettingProblem(configured, l), text(CommonText::NothingSent, l),
                         l);
    std::optional<QString> typed = readPassword(stdin, stderr, text(CliText::PasswordPrompt, l));
    if (!typed)
        return text(CliText::PasswordMissing, l);
    const bool ok = passwordMatches(configured.record, *typed);
    typed->fill(u'\0');
    if (!ok)
        return text(CliText::PasswordWrong, l);
    return std::nullopt;
}

// A call refused before any frame was sent: one line on standard error (a JSON object with
// --json), exit status 2.
int refuse(QTextStream &err, bool json, const char *reason, const QString &message,
           std::optional<Language> hintIn = std::nullopt) {
    if (json) {
        QJsonObject o = eventJson("refused", reason, message);
        o.insert(QStringLiteral("status"), static_cast<int>(Status::Usage));
        err << jsonLine(o) << Qt::endl;
    } else {
        err << "qmx920-cli: " << oneLine(message) << '\n';
        if (hintIn)
            err << text(CliText::UsageHint, *hintIn) << '\n';
        err.flush();
    }
    return static_cast<int>(Status::Usage);
}

// test: the plan is read and checked whole before anything opens; --check stops there, --dry-run
// lists each unit's steps; otherwise every unit runs it at once.
int runTest(QCoreApplication &app, const Request &r, QTextStream &out, QTextStream &err) {
    const Language l = r.language;
    const PlanLoad load = loadPlanFile(r.plan);
    if (!load.plan) {
        if (!r.json)
            return refuse(err, false, "plan_refused", planRefusalText(*load.refusal, l));
        err << jsonLine(planRefusalJson(*load.refusal, l)) << Qt::endl;
        return static_cast<int>(Status::Usage);
    }
    const Plan &plan = *load.plan;
    if (r.checkPlan) {
        if (r.json)
            out << jsonLine(planCheckJson(plan)) << '\n';
        else
            for (const QString &line : planCheckLines(plan, l))
                out << oneLine(line) << '\n';
        out.flush();
        return static_cast<int>(Status::Ok);
    }
    Request withUnits = r;
    if (QString error; !loadUnits(withUnits, &error))
        return refuse(err, r.json, "units_refused", error);
    if (r.dryRun) { // opens no port
        for (const PortDevice &t : withUnits.targets()) {
            const PlanUnit unit{t.name(), withUnits.serialFor(t.name())};
            if (r.json)
                for (const QJsonObject &o : dryRunJson(plan, unit))
                    out << jsonLine(o) << '\n';
            else
                for (const QString &line : dryRunLines(plan, unit, l))
                    out << oneLine(line) << '\n';
        }
        out.flush();
        return static_cast<int>(Status::Ok);
    }
    // A folder that cannot take the certificates is known before any unit is tested.
    if (!r.certificates.isEmpty())
        if (const auto problem = prepareCertificateFolder(r.certificates))
            return refuse(err, r.json, "output_refused",
                          text(CliText::CertificatesFolderRefused, l)
                              .arg(r.certificates, fileProblemText(*problem, l)));
    // The plan's prompts: answered by --answers, else asked on the terminal, else nobody's.
    std::unique_ptr<PlanAnswerer> answerer;
    if (r.answers)
        answerer = std::make_unique<FixedAnswerer>(*r.answers);
    else
        answerer = TerminalAnswers::open(l);
    Runner runner(withUnits, out, err, false);
    interruptOnSignals(app, runner);
    return static_cast<int>(runner.runPlan(plan, answerer.get()));
}

// The report and the certificates draw their PDFs with the platform's fonts, which only a
// QGuiApplication has; the other commands stay without one. The command line never shows a
// window, so the platform is the "offscreen" one unless the caller chose another.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char *argv[], const Parsed &parsed) {
    const Request *r = parsed.request ? &*parsed.request : nullptr;
    const bool pdf =
        r && (r->operation == Operation::Report ||
              (r->operation == Operation::Test && !r->certificates.isEmpty()) ||
              (r->operation == Operation::History && !r->history.certificate.isEmpty()));
    if (!pdf)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[]) {
    keepQtWarningsOffTheStreams();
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
    if (!parsed.request)
        return refuse(err, parsed.json, "usage", parsed.error, l);
    const Request &r = *parsed.request;
    if (r.operation == Operation::Ports)
        return static_cast<int>(Runner::listPorts(r, out, err));
    if (r.operation == Operation::History)
        return static_cast<int>(showHistory(r, out, err));
    // One device under two names would run two links on one line: refused before any port opens,
    // a test's units too.
    const QList<PortDevice> targets = r.targets();
    if (const auto shared = firstSharedDevice(targets))
        return refuse(err, r.json, "same_device",
                      text(CliText::SameDeviceTwice, l)
                          .arg(targets[shared->first].name(), targets[shared->second].name(),
                               shared->device.shown));
    if (r.operation == Operation::Test)
        return runTest(app, r, out, err);

    // Everything that can be checked is checked before the first port opens.
    std::optional<FileValues> file;
    if (r.operation == Operation::Write || r.operation == Operation::Diff) {
        QString error;
        file = loadFileValues(r, &error);
        if (!file)
            return refuse(err, r.json, "file_refused", error);
    }
    // A dry run sends nothing, so nothing behind the password goes out.
    if (r.operation == Operation::Write && r.writesCorrections() && !r.dryRun)
        if (const auto why = passwordRefusal(r))
            return refuse(err, r.json, "password", *why);
    Request withUnits = r;
    if (QString error; !loadUnits(withUnits, &error))
        return refuse(err, r.json, "units_refused", error);
    // A file that cannot be written is known now: nothing is sent for a result that would be lost.
    if ((r.operation == Operation::Read || r.operation == Operation::Report) &&
        !r.output.isEmpty()) {
        for (const PortDevice &target : targets) {
            if (const auto problem = outputProblem(r, target.name()))
                return refuse(err, r.json, "output_refused", *problem);
        }
    }

    Runner runner(withUnits, out, err, ::isatty(STDERR_FILENO) != 0);
    QString error;
    if (!runner.openCsv(&error))
        return refuse(err, r.json, "output_refused", error);
    interruptOnSignals(app, runner);
    return static_cast<int>(runner.run(file ? &*file : nullptr));
}
