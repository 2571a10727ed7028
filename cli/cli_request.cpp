#include "cli_request.h"

#include "texts.h"

#include <QLocale>

#include <array>
#include <limits>

namespace qmx::cli {

namespace {

constexpr int MostCount = 1000000;
constexpr int MostSeconds = std::numeric_limits<int>::max() / 1000; // as milliseconds in an int

struct OptionDef {
    const char *name;
    const char *shortName; // or nullptr
    bool takesValue;
    QList<Operation> operations; // empty: every command
};

const std::array<OptionDef, 15> &optionDefs() {
    using enum Operation;
    static const std::array<OptionDef, 15> defs{{
        {"--com", nullptr, true, {Read, Write, Diff, Monitor, Command, Report}},
        {"--output", "-o", true, {Read, Report}},
        {"--site", nullptr, true, {Report}},
        {"--serial", nullptr, true, {Report}},
        {"--engineer", nullptr, true, {Report}},
        {"--json", nullptr, false, {}},
        {"--no-backup", nullptr, false, {Write}},
        {"--no-verify", nullptr, false, {Write}},
        {"--corrections", nullptr, false, {Write, Diff}},
        {"--retries", nullptr, true, {Write}},
        {"--count", nullptr, true, {Monitor}},
        {"--seconds", nullptr, true, {Monitor}},
        {"--csv", nullptr, true, {Monitor}},
        {"--lang", nullptr, true, {}},
        {"--help", "-h", false, {}},
    }};
    return defs;
}

std::optional<Operation> operationOf(const QString &word) {
    using enum Operation;
    static const std::array<std::pair<const char *, Operation>, 7> words{{{"ports", Ports},
                                                                          {"read", Read},
                                                                          {"write", Write},
                                                                          {"diff", Diff},
                                                                          {"monitor", Monitor},
                                                                          {"command", Command},
                                                                          {"report", Report}}};
    for (const auto &[w, op] : words)
        if (word == QLatin1String(w))
            return op;
    return std::nullopt;
}

std::optional<qmx::Command> switchingOf(const QString &word) {
    static const std::array<std::pair<const char *, qmx::Command>, 4> words{
        {{"close1", qmx::Command::CloseOnto1},
         {"close2", qmx::Command::CloseOnto2},
         {"auto", qmx::Command::Automatic},
         {"manual", qmx::Command::Manual}}};
    for (const auto &[w, c] : words)
        if (word == QLatin1String(w))
            return c;
    return std::nullopt;
}

std::optional<Language> languageOf(const QString &word) {
    if (word == u"zh")
        return Language::Chinese;
    if (word == u"en")
        return Language::English;
    return std::nullopt;
}

// A whole number in lo..hi, or the refusal naming the option.
std::optional<int> number(const QString &option, const QString &value, int lo, int hi, Language l,
                          QString *error) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (ok && n >= lo && n <= hi && !value.startsWith(u'+'))
        return n;
    *error =
        text(Text::CliBadNumber, l).arg(option, value, QString::number(lo), QString::number(hi));
    return std::nullopt;
}

struct Arg {
    QString option; // the long name, or empty for a plain argument
    QString value;  // the option's value, or the plain argument
};

} // namespace

QString portName(int number) {
    return QStringLiteral("COM%1").arg(number);
}

QString Request::outputFor(const QString &port) const {
    QString name = output;
    return name.replace(QStringLiteral("{com}"), port);
}

Language localeLanguage() {
    return QLocale::system().language() == QLocale::Chinese ? Language::Chinese : Language::English;
}

std::optional<QList<int>> parsePortList(const QString &textGiven, Language l, QString *error) {
    QList<int> out;
    const auto refuse = [&] {
        *error = text(Text::CliBadPortList, l).arg(textGiven);
        return std::nullopt;
    };
    if (textGiven.isEmpty())
        return refuse();
    for (const QString &part : textGiven.split(u',')) {
        const QStringList ends = part.split(u'-');
        if (ends.size() > 2)
            return refuse();
        int range[2] = {0, 0};
        for (qsizetype i = 0; i < ends.size(); ++i) {
            const QString &e = ends[i];
            bool ok = !e.isEmpty() && e.size() <= 3;
            for (QChar c : e)
                ok = ok && c >= u'0' && c <= u'9';
            range[i] = ok ? e.toInt() : 0;
            if (!ok || range[i] < 1 || range[i] > HighestPortNumber)
                return refuse();
        }
        const int first = range[0], last = ends.size() == 2 ? range[1] : range[0];
        if (last < first)
            return refuse();
        for (int n = first; n <= last; ++n) {
            if (out.contains(n)) {
                *error = text(Text::CliPortTwice, l).arg(portName(n));
                return std::nullopt;
            }
            out << n;
        }
    }
    return out;
}

Parsed parseArguments(const QStringList &args, Language fallback) {
    Parsed p;
    p.language = fallback;
    // Split into options with their values and plain arguments; --lang first of all, so that
    // every message of the call comes in its language.
    QList<Arg> list;
    QString pendingError;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"-" || !a.startsWith(u'-')) {
            list.append({QString(), a});
            continue;
        }
        QString name = a, value;
        bool inlineValue = false;
        if (const qsizetype eq = a.indexOf(u'='); a.startsWith(QLatin1String("--")) && eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            inlineValue = true;
        }
        if (name == u"--version") {
            list.append({name, {}});
            continue;
        }
        const OptionDef *def = nullptr;
        for (const OptionDef &d : optionDefs())
            if (name == QLatin1String(d.name) ||
                (d.shortName && name == QLatin1String(d.shortName)))
                def = &d;
        if (!def) { // refused below, once the command is known
            list.append({name, {}});
            continue;
        }
        name = QLatin1String(def->name);
        if (def->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                if (pendingError.isEmpty())
                    pendingError = name;
                continue;
            }
            value = args[++i];
        }
        list.append({name, value});
    }
    for (const Arg &a : list) {
        if (a.option == u"--lang") {
            const auto l = languageOf(a.value);
            if (!l) {
                p.error = text(Text::CliBadLanguage, p.language).arg(a.value);
                return p;
            }
            p.language = *l;
        }
    }
    const Language l = p.language;
    for (const Arg &a : list) {
        p.help = p.help || a.option == u"--help";
        p.version = p.version || a.option == u"--version";
    }
    if (p.help || p.version)
        return p;
    if (!pendingError.isEmpty()) {
        p.error = text(Text::CliMissingValue, l).arg(pendingError);
        return p;
    }

    Request r;
    r.language = l;
    qsizetype commandAt = -1;
    for (qsizetype i = 0; i < list.size() && commandAt < 0; ++i)
        if (list[i].option.isEmpty())
            commandAt = i;
    if (commandAt < 0) {
        p.error = text(Text::CliNoCommand, l);
        return p;
    }
    const QString command = list[commandAt].value;
    const auto op = operationOf(command);
    if (!op) {
        p.error = text(Text::CliUnknownCommand, l).arg(command);
        return p;
    }
    r.operation = *op;
    QStringList plain;
    QString portList;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i == commandAt)
            continue;
        const Arg &a = list[i];
        if (a.option.isEmpty()) {
            plain << a.value;
            continue;
        }
        const OptionDef *def = nullptr;
        for (const OptionDef &d : optionDefs())
            if (a.option == QLatin1String(d.name))
                def = &d;
        if (!def || (!def->operations.isEmpty() && !def->operations.contains(r.operation))) {
            p.error = text(Text::CliUnknownOption, l).arg(a.option, command);
            return p;
        }
        QString error;
        if (a.option == u"--com")
            portList = a.value;
        else if (a.option == u"--output")
            r.output = a.value;
        else if (a.option == u"--site")
            r.site = a.value;
        else if (a.option == u"--serial")
            r.serial = a.value;
        else if (a.option == u"--engineer")
            r.engineer = a.value;
        else if (a.option == u"--json")
            r.json = true;
        else if (a.option == u"--no-backup")
            r.noBackup = true;
        else if (a.option == u"--no-verify")
            r.noVerify = true;
        else if (a.option == u"--corrections")
            r.corrections = true;
        else if (a.option == u"--csv")
            r.csv = a.value;
        else if (a.option == u"--retries") {
            const auto n = number(a.option, a.value, 0, MostRetries, l, &error);
            if (!n) {
                p.error = error;
                return p;
            }
            r.retries = *n;
        } else if (a.option == u"--count" || a.option == u"--seconds") {
            const bool count = a.option == u"--count";
            const auto n = number(a.option, a.value, 1, count ? MostCount : MostSeconds, l, &error);
            if (!n) {
                p.error = error;
                return p;
            }
            (count ? r.count : r.seconds) = *n;
        }
    }
    if (r.count && r.seconds) {
        p.error = text(Text::CliCountOrSeconds, l);
        return p;
    }

    // The plain arguments each command takes.
    if (r.operation == Operation::Write || r.operation == Operation::Diff) {
        if (plain.isEmpty()) {
            p.error = text(Text::CliNeedsFile, l).arg(command);
            return p;
        }
        r.file = plain.takeFirst();
    } else if (r.operation == Operation::Command && !plain.isEmpty()) {
        r.switchingWord = plain.takeFirst();
        const auto c = switchingOf(r.switchingWord);
        if (!c) {
            p.error = text(Text::CliBadSwitching, l).arg(r.switchingWord);
            return p;
        }
        r.switching = *c;
    } else if (r.operation == Operation::Command) {
        p.error = text(Text::CliBadSwitching, l).arg(QString());
        return p;
    }
    if (!plain.isEmpty()) {
        p.error = text(Text::CliExtraArgument, l).arg(plain.first());
        return p;
    }

    if (r.operation != Operation::Ports) {
        if (portList.isEmpty()) {
            p.error = text(Text::CliNeedsPorts, l).arg(command);
            return p;
        }
        QString error;
        const auto ports = parsePortList(portList, l, &error);
        if (!ports) {
            p.error = error;
            return p;
        }
        r.ports = *ports;
    }
    if (r.operation == Operation::Report && r.output.isEmpty()) {
        p.error = text(Text::CliReportNeedsOutput, l);
        return p;
    }
    if (!r.output.isEmpty() && r.ports.size() > 1 && !r.output.contains(QStringLiteral("{com}"))) {
        p.error = text(Text::CliOutputPerPort, l);
        return p;
    }
    p.request = r;
    return p;
}

} // namespace qmx::cli
