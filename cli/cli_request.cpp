#include "cli_request.h"

#include "cli_texts.h"
#include "file_access.h"
#include "items.h"
#include "link.h"

#include <QCommandLineParser>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <tuple>

namespace qmx::cli {

namespace {

constexpr int MostCount = 1000000;
// history: the options that choose records, which --id does not take.
constexpr const char *HistoryFilters[] = {"com",   "port",   "serial", "since",
                                          "until", "result", "kind",   "limit"};
constexpr int MostSeconds = std::numeric_limits<int>::max() / 1000; // as milliseconds in an int

// The commands an option belongs to, one bit each; none: every command.
constexpr unsigned commands(std::initializer_list<Operation> ops) {
    unsigned bits = 0;
    for (Operation op : ops)
        bits |= 1u << unsigned(op);
    return bits;
}

// Every option of the call: its names, whether it takes a value, and the commands that take it.
// The parser is made from this table, and each command's options are checked against it.
struct OptionDef {
    const char *name; // without the dashes
    const char *shortName;
    bool takesValue;
    unsigned operations;
    unsigned flagIn = 0; // the commands where it takes no value after all (history --csv)
};

using enum Operation;
constexpr unsigned Everywhere = 0;
constexpr OptionDef optionDefs[] = {
    {"com", nullptr, true, commands({Read, Write, Diff, Monitor, Command, Report, History})},
    {"port", nullptr, true, commands({Read, Write, Diff, Monitor, Command, Report, History})},
    {"output", "o", true, commands({Read, Report})},
    {"site", nullptr, true, commands({Report})},
    {"serial", nullptr, true, commands({Write, Diff, Report, History})},
    {"engineer", nullptr, true, commands({Report})},
    {"json", nullptr, false, Everywhere},
    {"no-backup", nullptr, false, commands({Write})},
    {"no-verify", nullptr, false, commands({Write})},
    {"corrections", nullptr, false, commands({Write, Diff})},
    {"retries", nullptr, true, commands({Write})},
    {"set", nullptr, true, commands({Write})},
    {"count", nullptr, true, commands({Monitor})},
    {"seconds", nullptr, true, commands({Monitor})},
    {"csv", nullptr, true, commands({Monitor, History}), commands({History})},
    {"dry-run", nullptr, false, commands({Write})},
    {"force", nullptr, false, commands({Read, Report, Monitor})},
    {"items", nullptr, true, commands({Read})},
    {"quiet", nullptr, false, Everywhere},
    {"reply-wait", nullptr, true, commands({Read, Write, Diff, Monitor, Command, Report})},
    {"units", nullptr, true, commands({Write, Diff, Report})},
    {"since", nullptr, true, commands({History})},
    {"until", nullptr, true, commands({History})},
    {"result", nullptr, true, commands({History})},
    {"kind", nullptr, true, commands({History})},
    {"limit", nullptr, true, commands({History})},
    {"id", nullptr, true, commands({History})},
    {"lang", nullptr, true, Everywhere},
    {"help", "h", false, Everywhere},
    {"version", "V", false, Everywhere},
};

const OptionDef *optionNamed(QStringView name) {
    for (const OptionDef &d : optionDefs)
        if (name == QLatin1String(d.name) || (d.shortName && name == QLatin1String(d.shortName)))
            return &d;
    return nullptr;
}

bool takenBy(const OptionDef &d, Operation op) {
    return d.operations == Everywhere || (d.operations & commands({op})) != 0;
}

// Whether the option takes a value in this command's call.
bool takesValue(const OptionDef &d, std::optional<Operation> op) {
    return d.takesValue && !(op && (d.flagIn & commands({*op})) != 0);
}

void addOptions(QCommandLineParser &parser, std::optional<Operation> op) {
    // After one dash comes one whole option, never a bundle of letters: "-ofile" is refused rather
    // than read as -o file, as the command line always did.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionDef &d : optionDefs) {
        QStringList names{QLatin1String(d.name)};
        if (d.shortName)
            names.prepend(QLatin1String(d.shortName));
        // The help is the command line's own text (CliText::Usage); descriptions stay empty.
        parser.addOption(QCommandLineOption(
            names, QString(), takesValue(d, op) ? QStringLiteral("value") : QString()));
    }
}

// An option of the table by its usual spelling: "--output", "-h".
QString asWritten(const QString &name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// An option the parser did not know, as the call spelled it ("-fast" or "--fast").
QString asGiven(const QString &name, const QStringList &args) {
    for (const QString &a : args) {
        if (a == u"--")
            break;
        QString spelled = a.section(u'=', 0, 0);
        if (spelled == u'-' + name || spelled == QStringLiteral("--") + name)
            return spelled;
    }
    return asWritten(name);
}

// QCommandLineParser says what is wrong in English only; the option a refusal names is found here,
// so that the refusal comes in the call's language.
struct ValueProblems {
    QString missing;    // a value option at the end of the call
    QString unexpected; // --json=x
};

ValueProblems valueProblems(const QStringList &args, std::optional<Operation> op) {
    ValueProblems out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--")
            break;
        if (a.size() < 2 || !a.startsWith(u'-'))
            continue;
        QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype eq = name.indexOf(u'=');
        if (eq >= 0)
            name.truncate(eq);
        const OptionDef *d = optionNamed(name);
        if (!d)
            continue;
        const bool valued = takesValue(*d, op);
        if (!valued && eq >= 0 && out.unexpected.isEmpty())
            out.unexpected = asWritten(QLatin1String(d->name));
        if (valued && eq < 0 && i + 1 >= args.size())
            out.missing = asWritten(QLatin1String(d->name));
        else if (valued && eq < 0)
            ++i; // the value, whatever it looks like
    }
    return out;
}

// "-oFILE" as "-o FILE", as other tools take it. Only the one-letter option that takes a value is
// split; "-output" stays the long option it always was. After "--" nothing is touched.
QStringList splitJoinedValues(const QStringList &args, std::optional<Operation> op) {
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--") {
            out << args.mid(i);
            break;
        }
        const bool single = a.startsWith(u'-') && !a.startsWith(QLatin1String("--"));
        const QString name = a.mid(single ? 1 : 2).section(u'=', 0, 0);
        if (single && a.size() > 2 && a.startsWith(QLatin1String("-o")) && a[2] != u'=' &&
            !optionNamed(name)) {
            out << QStringLiteral("-o") << a.mid(2);
            continue;
        }
        out << a;
        const OptionDef *d = a.startsWith(u'-') && a.size() > 1 ? optionNamed(name) : nullptr;
        if (d && takesValue(*d, op) && !a.contains(u'=') && i + 1 < args.size())
            out << args[++i]; // its value, whatever it looks like
    }
    return out;
}

std::optional<Operation> operationOf(const QString &word) {
    using enum Operation;
    static const std::array<std::pair<const char *, Operation>, 8> words{{{"ports", Ports},
                                                                          {"read", Read},
                                                                          {"write", Write},
                                                                          {"diff", Diff},
                                                                          {"monitor", Monitor},
                                                                          {"command", Command},
                                                                          {"report", Report},
                                                                          {"history", History}}};
    for (const auto &[w, op] : words)
        if (word == QLatin1String(w))
            return op;
    return std::nullopt;
}

// The command of the call before the parse, which needs it: whether an option takes a value
// depends on it (monitor --csv FILE, history --csv). The first plain word, each value option
// taking the word after it.
std::optional<Operation> commandOf(const QStringList &args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--")
            return i + 1 < args.size() ? operationOf(args[i + 1]) : std::nullopt;
        if (a.size() < 2 || !a.startsWith(u'-'))
            return operationOf(a);
        const QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1).section(u'=', 0, 0);
        const OptionDef *d = optionNamed(name);
        // history --csv is the one option whose value depends on the command: a call that gives
        // the command after it is read as monitor's.
        if (d && d->takesValue && !a.contains(u'='))
            ++i;
    }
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
        text(CliText::BadNumber, l).arg(option, value, QString::number(lo), QString::number(hi));
    return std::nullopt;
}

} // namespace

QString portName(int number) {
    return QStringLiteral("COM%1").arg(number);
}

QString fileNamePart(const QString &port) {
    return portAsFileName(port);
}

QString Request::outputFor(const QString &port) const {
    QString name = output;
    return name.replace(QStringLiteral("{com}"), fileNamePart(port));
}

QList<PortDevice> Request::targets() const {
    QList<PortDevice> out;
    for (int n : ports)
        out << PortDevice::com(n);
    for (const QString &d : devices)
        out << PortDevice::at(d);
    return out;
}

UnitHeader Request::headerFor(const QString &port) const {
    UnitHeader h{site, serial, engineer};
    if (const auto row = units.find(port); row != units.end()) {
        // An empty cell leaves the option's text.
        for (auto [cell, field] :
             {std::pair{&row->second.site, &h.site}, std::pair{&row->second.serial, &h.serial},
              std::pair{&row->second.engineer, &h.engineer}})
            if (!cell->isEmpty())
                *field = *cell;
    }
    for (QString *field : {&h.site, &h.serial, &h.engineer})
        field->replace(QStringLiteral("{com}"), port);
    return h;
}

Language localeLanguage() {
    return QLocale::system().language() == QLocale::Chinese ? Language::Chinese : Language::English;
}

std::optional<QList<int>> parsePortList(const QString &textGiven, Language l, QString *error) {
    QList<int> out;
    const auto refuse = [&] {
        *error = text(CliText::BadPortList, l).arg(textGiven);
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
                *error = text(CliText::PortTwice, l).arg(portName(n));
                return std::nullopt;
            }
            out << n;
        }
    }
    return out;
}

bool Request::writesCorrections() const {
    return corrections || std::any_of(setValues.begin(), setValues.end(),
                                      [](const auto &given) { return isCorrection(given.first); });
}

std::optional<std::vector<std::pair<std::uint8_t, int>>>
parseSetValues(const QString &given, Language l, QString *error) {
    std::vector<std::pair<std::uint8_t, int>> out;
    for (const QString &pair : given.split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString name = pair.left(eq).trimmed();
        bool isNumber = false, valueOk = false;
        const int number = name.toInt(&isNumber);
        const ItemInfo *row =
            isNumber ? (number >= 0 && number <= 255 ? findItem(std::uint8_t(number)) : nullptr)
                     : findItemByKey(name.toStdString());
        const int value = eq < 0 ? 0 : pair.mid(eq + 1).trimmed().toInt(&valueOk);
        if (eq < 0 || !row || !valueOk) {
            *error = text(CliText::BadSet, l).arg(pair);
            return std::nullopt;
        }
        for (const auto &earlier : out)
            if (earlier.first == row->item) {
                *error = text(CliText::BadSet, l).arg(pair);
                return std::nullopt;
            }
        out.emplace_back(row->item, value);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> parseItemList(const QString &given, Language l,
                                                       QString *error) {
    std::vector<std::uint8_t> out;
    for (const QString &part : given.split(u',')) {
        const QString name = part.trimmed();
        bool isNumber = false;
        const int number = name.toInt(&isNumber);
        const ItemInfo *row =
            isNumber ? (number >= 0 && number <= 255 ? findItem(std::uint8_t(number)) : nullptr)
                     : findItemByKey(name.toStdString());
        if (!row) {
            *error = text(CliText::BadItem, l).arg(part);
            return std::nullopt;
        }
        if (std::find(out.begin(), out.end(), row->item) != out.end()) {
            *error = text(CliText::ItemTwice, l).arg(part);
            return std::nullopt;
        }
        out.push_back(row->item);
    }
    return out;
}

namespace {

// One line of a CSV file: fields split at commas, a field in double quotes may hold commas and
// "" for a quote. nullopt when a quote is left open.
std::optional<QStringList> csvFields(const QString &line) {
    QStringList out;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
            field.clear();
        } else if (c == u',') {
            out << (wasQuoted ? field : field.trimmed());
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    out << (wasQuoted ? field : field.trimmed());
    return out;
}

// A port as a units file names it: "3" and "com3" are COM3; anything else is a device as given.
QString unitPortName(const QString &cell) {
    QString digits = cell;
    if (digits.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        digits.remove(0, 3);
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (ok && n >= 1 && n <= HighestPortNumber && !digits.startsWith(u'+'))
        return portName(n);
    return cell;
}

constexpr qint64 UnitsFileLimit = qint64(1024) * 1024;

} // namespace

bool loadUnits(Request &r, QString *error) {
    if (r.unitsFile.isEmpty())
        return true;
    const Language l = r.language;
    QFile f(r.unitsFile);
    if (!f.open(QIODevice::ReadOnly) || f.size() > UnitsFileLimit) {
        *error =
            text(CliText::UnitsCannotRead, l)
                .arg(r.unitsFile, f.isOpen() ? text(CliText::UnitsTooLarge, l) : f.errorString());
        return false;
    }
    const QString all = QString::fromUtf8(f.read(UnitsFileLimit));
    QStringList lines = all.split(u'\n');
    const auto refuse = [&](qsizetype index, CliText why) {
        *error = text(CliText::UnitsBadLine, l)
                     .arg(r.unitsFile, QString::number(index + 1), text(why, l));
        return false;
    };
    static const QStringList columns{QStringLiteral("com"), QStringLiteral("serial"),
                                     QStringLiteral("site"), QStringLiteral("engineer")};
    std::array<qsizetype, 4> at{};
    std::map<QString, UnitHeader> units;
    bool headerSeen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xFEFF))) // a spreadsheet's byte order mark
            line.remove(0, 1);
        if (line.trimmed().isEmpty())
            continue;
        const auto fields = csvFields(line);
        if (!fields)
            return refuse(i, CliText::UnitsOpenQuote);
        if (!headerSeen) {
            for (std::size_t c = 0; c < at.size(); ++c) {
                at[c] = fields->indexOf(columns[qsizetype(c)]);
                if (at[c] < 0 || fields->count(columns[qsizetype(c)]) > 1 ||
                    fields->size() != columns.size())
                    return refuse(i, CliText::UnitsBadHeader);
            }
            headerSeen = true;
            continue;
        }
        if (fields->size() != columns.size())
            return refuse(i, CliText::UnitsFieldCount);
        const QString port = unitPortName(fields->at(at[0]));
        if (port.isEmpty())
            return refuse(i, CliText::UnitsNoPort);
        if (units.count(port))
            return refuse(i, CliText::UnitsPortTwice);
        units[port] = {fields->at(at[2]), fields->at(at[1]), fields->at(at[3])};
    }
    if (!headerSeen)
        return refuse(0, CliText::UnitsBadHeader);
    for (const PortDevice &d : r.targets())
        if (!units.count(d.name())) {
            *error = text(CliText::UnitsPortMissing, l).arg(r.unitsFile, d.name());
            return false;
        }
    r.units = std::move(units);
    return true;
}

std::optional<QDateTime> parseHistoryDate(const QString &given, bool endOfDay) {
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?"
                       "(Z|[+-]\\d{2}:\\d{2})?$"));
    if (dateOnly.match(given).hasMatch()) {
        const QDate day = QDate::fromString(given, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        // --until a day: up to its last millisecond.
        return endOfDay ? day.addDays(1).startOfDay().addMSecs(-1) : day.startOfDay();
    }
    if (!dateTime.match(given).hasMatch())
        return std::nullopt;
    const QDateTime t = QDateTime::fromString(given, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

namespace {

// history's options into r.history; false with the refusal.
bool parseHistory(const QCommandLineParser &parser, Request &r, QString *error) {
    const Language l = r.language;
    const auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    const auto isSet = [&parser](const char *name) { return parser.isSet(QLatin1String(name)); };
    HistoryQuery &q = r.history;
    RecordFilter &f = q.filter;
    q.csv = isSet("csv");
    if (q.csv && r.json) {
        *error = text(CliText::HistoryJsonOrCsv, l);
        return false;
    }
    if (isSet("com") && isSet("port")) {
        *error = text(CliText::HistoryOnePort, l);
        return false;
    }
    if (isSet("com")) {
        const auto n =
            number(QStringLiteral("--com"), value("com"), 1, HighestPortNumber, l, error);
        if (!n)
            return false;
        f.port = portName(*n);
    }
    if (isSet("port"))
        f.port = value("port");
    f.serial = value("serial");
    for (const auto &[name, field, endOfDay] :
         {std::tuple{"since", &f.since, false}, std::tuple{"until", &f.until, true}}) {
        if (!isSet(name))
            continue;
        *field = parseHistoryDate(value(name), endOfDay);
        if (!*field) {
            *error = text(CliText::HistoryBadDate, l)
                         .arg(QStringLiteral("--") + QLatin1String(name), value(name));
            return false;
        }
    }
    if (f.since && f.until && *f.since > *f.until) {
        *error = text(CliText::HistorySinceAfterUntil, l);
        return false;
    }
    if (isSet("result")) {
        f.result = recordResultFromName(value("result"));
        if (!f.result) {
            *error = text(CliText::HistoryBadResult, l).arg(value("result"));
            return false;
        }
    }
    if (isSet("kind")) {
        f.kind = recordKindFromName(value("kind"));
        if (!f.kind) {
            *error = text(CliText::HistoryBadKind, l).arg(value("kind"));
            return false;
        }
    }
    if (isSet("limit")) {
        const auto n = number(QStringLiteral("--limit"), value("limit"), 1,
                              std::numeric_limits<int>::max(), l, error);
        if (!n)
            return false;
        f.limit = *n;
    }
    if (isSet("id")) {
        q.id = value("id").trimmed();
        const bool filtered = std::any_of(std::begin(HistoryFilters), std::end(HistoryFilters),
                                          [&isSet](const char *name) { return isSet(name); });
        if (q.id.isEmpty() || filtered || q.csv) {
            *error = text(CliText::HistoryIdAlone, l);
            return false;
        }
    }
    return true;
}

} // namespace

Parsed parseArguments(const QStringList &givenArgs, Language fallback) {
    const std::optional<Operation> command = commandOf(givenArgs);
    const QStringList args = splitJoinedValues(givenArgs, command);
    Parsed p;
    p.language = fallback;
    QCommandLineParser parser;
    addOptions(parser, command);
    // The parse goes on past what it cannot understand; what it did understand (--lang above all,
    // so that every message of the call comes in its language) is used, and the first problem in
    // the order below refuses the call.
    const bool understood = parser.parse(QStringList{QStringLiteral("qmx920-cli")} + args);
    for (const QString &value : parser.values(QStringLiteral("lang"))) {
        const auto l = languageOf(value);
        if (!l) {
            p.error = text(CliText::BadLanguage, p.language).arg(value);
            return p;
        }
        p.language = *l;
    }
    const Language l = p.language;
    p.help = parser.isSet(QStringLiteral("help"));
    p.version = parser.isSet(QStringLiteral("version"));
    if (p.help || p.version)
        return p;
    const ValueProblems values = understood ? ValueProblems{} : valueProblems(args, command);
    if (!values.missing.isEmpty()) {
        p.error = text(CliText::MissingValue, l).arg(values.missing);
        return p;
    }

    Request r;
    r.language = l;
    QStringList plain = parser.positionalArguments();
    if (plain.isEmpty()) {
        p.error = text(CliText::NoCommand, l);
        return p;
    }
    const QString commandWord = plain.takeFirst();
    const auto op = operationOf(commandWord);
    if (!op) {
        p.error = text(CliText::UnknownCommand, l).arg(commandWord);
        return p;
    }
    r.operation = *op;
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
        p.error = text(CliText::UnknownOption, l).arg(asGiven(unknown.first(), args), commandWord);
        return p;
    }
    for (const OptionDef &d : optionDefs) {
        if (!takenBy(d, r.operation) && parser.isSet(QLatin1String(d.name))) {
            p.error =
                text(CliText::UnknownOption, l).arg(asWritten(QLatin1String(d.name)), commandWord);
            return p;
        }
    }
    if (!values.unexpected.isEmpty()) {
        p.error = text(CliText::UnexpectedValue, l).arg(values.unexpected);
        return p;
    }
    if (!understood) { // nothing above explains it: Qt's own words, rather than no reason at all
        p.error = parser.errorText();
        return p;
    }

    const auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    const QString portList = value("com");
    r.output = value("output");
    r.site = value("site");
    r.serial = value("serial");
    r.engineer = value("engineer");
    r.csv = value("csv");
    r.json = parser.isSet(QStringLiteral("json"));
    r.noBackup = parser.isSet(QStringLiteral("no-backup"));
    r.noVerify = parser.isSet(QStringLiteral("no-verify"));
    r.corrections = parser.isSet(QStringLiteral("corrections"));
    r.dryRun = parser.isSet(QStringLiteral("dry-run"));
    r.quiet = parser.isSet(QStringLiteral("quiet"));
    r.force = parser.isSet(QStringLiteral("force"));
    r.unitsFile = value("units");
    // An empty name names no file: refused, rather than taken for no -o at all.
    for (const char *option : {"output", "csv"}) {
        const OptionDef &d = *optionNamed(QString::fromLatin1(option));
        if (takesValue(d, r.operation) && parser.isSet(QLatin1String(option)) &&
            value(option).isEmpty()) {
            p.error = text(CliText::OptionNeedsFileName, l).arg(asWritten(QLatin1String(option)));
            return p;
        }
    }
    QString error;
    if (parser.isSet(QStringLiteral("items"))) {
        const auto items = parseItemList(value("items"), l, &error);
        if (!items) {
            p.error = error;
            return p;
        }
        r.readItems = *items;
    }
    if (parser.isSet(QStringLiteral("reply-wait"))) {
        // Only longer: the controller's own timing is the shortest any wait may be.
        r.replyWaitMs = number(QStringLiteral("--reply-wait"), value("reply-wait"),
                               Link::EchoWaitMs, MostReplyWaitMs, l, &error);
        if (!r.replyWaitMs) {
            p.error = error;
            return p;
        }
    }
    if (parser.isSet(QStringLiteral("set"))) {
        const auto set = parseSetValues(value("set"), l, &error);
        if (!set) {
            p.error = error;
            return p;
        }
        r.setValues = *set;
    }
    if (parser.isSet(QStringLiteral("retries"))) {
        const auto n =
            number(QStringLiteral("--retries"), value("retries"), 0, MostRetries, l, &error);
        if (!n) {
            p.error = error;
            return p;
        }
        r.retries = *n;
    }
    if (parser.isSet(QStringLiteral("count"))) {
        r.count = number(QStringLiteral("--count"), value("count"), 1, MostCount, l, &error);
        if (!r.count) {
            p.error = error;
            return p;
        }
    }
    if (parser.isSet(QStringLiteral("seconds"))) {
        r.seconds =
            number(QStringLiteral("--seconds"), value("seconds"), 1, MostSeconds, l, &error);
        if (!r.seconds) {
            p.error = error;
            return p;
        }
    }
    if (r.count && r.seconds) {
        p.error = text(CliText::CountOrSeconds, l);
        return p;
    }

    // The plain arguments each command takes.
    if (r.operation == Operation::Write || r.operation == Operation::Diff) {
        if (plain.isEmpty()) {
            p.error = text(CliText::NeedsFile, l).arg(commandWord);
            return p;
        }
        r.file = plain.takeFirst();
    } else if (r.operation == Operation::Command && !plain.isEmpty()) {
        r.switchingWord = plain.takeFirst();
        const auto c = switchingOf(r.switchingWord);
        if (!c) {
            p.error = text(CliText::BadSwitching, l).arg(r.switchingWord);
            return p;
        }
        r.switching = *c;
    } else if (r.operation == Operation::Command) {
        p.error = text(CliText::BadSwitching, l).arg(QString());
        return p;
    }
    if (!plain.isEmpty()) {
        p.error = text(CliText::ExtraArgument, l).arg(plain.first());
        return p;
    }

    if (r.operation == Operation::History) {
        if (!parseHistory(parser, r, &error)) {
            p.error = error;
            return p;
        }
        p.request = r;
        return p;
    }
    if (r.operation != Operation::Ports) {
        const bool devicesGiven = parser.isSet(QStringLiteral("port"));
        if (portList.isEmpty() && !devicesGiven) {
            p.error = text(CliText::NeedsPorts, l).arg(commandWord);
            return p;
        }
        if (!portList.isEmpty()) {
            const auto ports = parsePortList(portList, l, &error);
            if (!ports) {
                p.error = error;
                return p;
            }
            r.ports = *ports;
        }
        for (const QString &device : value("port").split(u',')) {
            if (!devicesGiven)
                break;
            if (device.isEmpty()) {
                p.error = text(CliText::BadDeviceList, l).arg(value("port"));
                return p;
            }
            if (r.devices.contains(device)) {
                p.error = text(CliText::PortTwice, l).arg(device);
                return p;
            }
            r.devices << device;
        }
    }
    const qsizetype portCount = r.ports.size() + r.devices.size();
    if (!r.readItems.empty() && !r.output.isEmpty()) {
        p.error = text(CliText::ItemsWithOutput, l);
        return p;
    }
    if (r.file == QStringView(StandardStream) && r.writesCorrections() && !r.dryRun) {
        p.error = text(CliText::PasswordAndFileFromInput, l);
        return p;
    }
    // Every unit's record (and report) names its serial: one serial for several ports would put
    // them all under one unit.
    if (portCount > 1 && !r.serial.isEmpty() && !r.serial.contains(QStringLiteral("{com}"))) {
        p.error = text(CliText::SerialPerPort, l);
        return p;
    }
    if (r.operation == Operation::Report && r.output.isEmpty()) {
        p.error = text(CliText::ReportNeedsOutput, l);
        return p;
    }
    if (!r.output.isEmpty() && portCount > 1 && !r.output.contains(QStringLiteral("{com}"))) {
        p.error = text(CliText::OutputPerPort, l);
        return p;
    }
    // Two devices whose names give the same file would overwrite each other's result.
    QSet<QString> outputs;
    for (const PortDevice &d : r.targets()) {
        const QString name = r.outputFor(d.name());
        if (!r.output.isEmpty() && outputs.contains(name)) {
            p.error = text(CliText::OutputTwice, l).arg(name);
            return p;
        }
        outputs.insert(name);
    }
    p.request = r;
    return p;
}

} // namespace qmx::cli
