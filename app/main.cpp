// The tool's entry: options, then the start procedure Main of StartProcedure.

#include "app_info.h"
#include "message_prompter.h"
#include "password.h"
#include "password_problem.h"
#include "port_factory.h"
#include "screenshot_driver.h"
#include "start_procedure.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QRadioButton>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// The new password as standard input gave it: its first line, and whether more followed.
struct SecretInput {
    std::string line;
    bool moreLines = false;
};

// Reads one line from standard input without echoing it on a terminal. From a pipe or file the
// rest is read too, to tell a single line from several.
SecretInput readSecretLine() {
    termios saved{};
    const bool tty = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        std::fputs("New password: ", stderr);
    }
    SecretInput in;
    std::getline(std::cin, in.line);
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    } else {
        std::string rest;
        while (std::getline(std::cin, rest))
            in.moreLines |= !rest.empty() && rest != "\r";
    }
    if (!in.line.empty() && in.line.back() == '\r')
        in.line.pop_back();
    return in;
}

// Why the line cannot be a password that the start window's box would hold, or nullptr.
const char *unusablePassword(const SecretInput &in) {
    if (in.moreLines)
        return "the input holds more than one line; give the password alone, on one line";
    if (in.line.find('\0') != std::string::npos)
        return "the password holds a NUL character, which cannot be typed into the password box";
    if (!QUtf8StringView(in.line).isValidUtf8())
        return "the password is not UTF-8 text";
    for (const unsigned char c : in.line)
        if (c < 0x20 || c == 0x7F)
            return "the password holds a control character, which cannot be typed into the "
                   "password box";
    return nullptr;
}

int hashPassword() {
    const SecretInput in = readSecretLine();
    if (const char *why = unusablePassword(in)) {
        std::fprintf(stderr, "qmx920: %s; nothing was produced.\n", why);
        return 2;
    }
    const QString password = QString::fromStdString(in.line);
    if (password.isEmpty()) {
        std::fputs("qmx920: an empty password cannot be set; nothing was produced.\n", stderr);
        return 2;
    }
    if (password.size() > qmx::StartWindow::PasswordMaxLength) {
        std::fprintf(stderr,
                     "qmx920: the password box takes at most %d characters; nothing was "
                     "produced.\n",
                     qmx::StartWindow::PasswordMaxLength);
        return 2;
    }
    const std::optional<qmx::PasswordRecord> record = qmx::makePasswordRecord(password);
    if (!record) {
        std::fputs("qmx920: the password could not be hashed (out of memory?); nothing was "
                   "produced.\n",
                   stderr);
        return 1;
    }
    // The tool reads this one file, whatever the environment says.
    std::fprintf(stderr, "Put these two lines into %s:\n", qPrintable(qmx::passwordSettingsPath()));
    // Quoted: an Argon2id record holds commas, which the settings format would split at.
    std::printf("[login]\npassword=\"%s\"\n", qPrintable(record->toString()));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // The administrator's hash needs no display: answer it before any window system is touched.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--hash-password") == 0) {
            QCoreApplication core(argc, argv);
            return hashPassword();
        }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(qmx::AppTitle));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2").arg(qmx::AppVersionMajor).arg(qmx::AppVersionMinor));
    // The windows decide when the program ends (Exit, the close boxes), not the last closed one.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Test and set-up tool of the QMX920 dual-source ATS controller (serial link)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption langOption(
        QStringLiteral("lang"),
        QStringLiteral("Preselect the language in the start window: zh or en."),
        QStringLiteral("zh|en"));
    const QCommandLineOption hashOption(
        QStringLiteral("hash-password"),
        QStringLiteral("Read a new login password from standard input and print the settings "
                       "lines that make it the stored password in %1 (for administrators).")
            .arg(qmx::passwordSettingsPath()));
    QCommandLineOption screenshotOption(QStringLiteral("screenshot-mode"));
    screenshotOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions({langOption, hashOption, screenshotOption});
    parser.process(app);

    QString lang;
    if (parser.isSet(langOption)) {
        lang = parser.value(langOption);
        if (lang != QLatin1String("zh") && lang != QLatin1String("en")) {
            std::fprintf(stderr, "qmx920: --lang takes zh or en, not \"%s\".\n", qPrintable(lang));
            return 2;
        }
    }

    const qmx::ConfiguredPassword password = qmx::configuredPassword();
    if (password.source == qmx::PasswordSource::Refused)
        std::fprintf(stderr, "qmx920: %s\n",
                     qPrintable(qmx::passwordSettingProblem(password, qmx::Language::English)));

    const std::unique_ptr<qmx::Port> port = qmx::createPort();
    qmx::MessagePrompter prompter;
    qmx::StartProcedure module(*port, prompter, password.record);
    // exit() rather than quit(): quit() would first send every window a close request, and the
    // program is to end at once, without asking again.
    QObject::connect(&module, &qmx::StartProcedure::ended, &app, [] { QCoreApplication::exit(0); });
    module.start();
    module.startWindow()->explainPasswordSetting(password);

    if (lang == QLatin1String("en"))
        module.startWindow()->control<QRadioButton>(QStringLiteral("Option2"))->click();

    qmx::ScreenshotDriver driver(module);
    if (parser.isSet(screenshotOption))
        driver.start();

    return app.exec();
}
