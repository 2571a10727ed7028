#include "cli_options.h"

#include "cli_texts.h"
#include "item_words.h"
#include "items.h"
#include "link.h"
#include "network_port.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

namespace qmx::cli {

namespace {

constexpr int MostCount = 1000000;
constexpr int MostSeconds = std::numeric_limits<int>::max() / 1000; // as milliseconds in an int

// The commands an option belongs to, one bit each; none: every command.
constexpr unsigned commands(std::initializer_list<Operation> ops) {
    unsigned bits = 0;
    for (Operation op : ops)
        bits |= 1u << unsigned(op);
    return bits;
}

using enum Operation;
constexpr unsigned Everywhere = 0;
constexpr unsigned PortCommands = commands({Read, Write, Diff, Monitor, Command, Report, Test});

enum class Takes {
    Nothing,  // a switch: given twice is given
    OneValue, // given twice is refused: which one was meant is not known
    List,     // each time adds to the list
};

// Takes one value (a switch: an empty one) into the request, or says why not. `option` is the
// option's usual spelling, for the refusal.
using Take = bool (*)(Request &r, const QString &value, const QString &option, QString *error);

struct OptionDef {
    const char *name; // without the dashes
    char shortName;   // 0: none
    Takes takes;
    unsigned operations;
    Take take; // nullptr: read before the others (--lang, --help, --version)
};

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

template <bool Request::*Flag>
bool setFlag(Request &r, const QString &, const QString &, QString *) {
    r.*Flag = true;
    return true;
}

template <QString Request::*Field>
bool setText(Request &r, const QString &value, const QString &, QString *) {
    r.*Field = value;
    return true;
}

// A file to read or write: an empty name names none, and is not taken for "no file".
template <QString Request::*Field>
bool setFileName(Request &r, const QString &value, const QString &option, QString *error) {
    if (value.isEmpty()) {
        *error = text(CliText::EmptyFileName, r.language).arg(option);
        return false;
    }
    r.*Field = value;
    return true;
}

template <auto Field, int Lo, int Hi>
bool setNumber(Request &r, const QString &value, const QString &option, QString *error) {
    const auto n = number(option, value, Lo, Hi, r.language, error);
    if (n)
        r.*Field = *n;
    return n.has_value();
}

bool addPorts(Request &r, const QString &value, const QString &, QString *error) {
    const auto ports = parsePortList(value, r.language, error);
    if (!ports)
        return false;
    for (int n : *ports) {
        if (r.ports.contains(n)) {
            *error = text(CliText::PortTwice, r.language).arg(portName(n));
            return false;
        }
        r.ports << n;
    }
    return true;
}

// A device as --port takes it: its full path, or a network port as the port map file writes one.
// Anything else would only be found missing once the call had started.
bool wellFormedDevice(const QString &device) {
    if (device.contains(QLatin1String("://")))
        return parseNetworkLocation(device).has_value();
    return QDir::isAbsolutePath(device) && std::none_of(device.begin(), device.end(), [](QChar c) {
               return c.category() == QChar::Other_Control;
           });
}

bool addDevices(Request &r, const QString &value, const QString &, QString *error) {
    for (const QString &device : value.split(u',')) {
        if (device.isEmpty()) {
            *error = text(CliText::BadDeviceList, r.language).arg(value);
            return false;
        }
        if (!wellFormedDevice(device)) {
            *error = text(CliText::BadDevice, r.language).arg(device);
            return false;
        }
        if (r.devices.contains(device)) {
            *error = text(CliText::PortTwice, r.language).arg(device);
            return false;
        }
        r.devices << device;
    }
    return true;
}

// An item of the table by its number or its key.
const ItemInfo *itemNamed(const QString &given) {
    const QString name = given.trimmed();
    bool isNumber = false;
    const int number = name.toInt(&isNumber);
    if (isNumber)
        return number >= 0 && number <= 255 ? findItem(std::uint8_t(number)) : nullptr;
    return findItemByKey(name.toStdString());
}

// write --set: "ITEM=VALUE[,ITEM=VALUE...]", each item by number or by its key, once in the
// whole call. The values are checked against their ranges with the file's, before any port.
bool addSetValues(Request &r, const QString &value, const QString &, QString *error) {
    const Language l = r.language;
    for (const QString &pair : value.split(u',')) {
        const qsizetype eq = pair.indexOf(u'=');
        const ItemInfo *row = eq < 0 ? nullptr : itemNamed(pair.left(eq));
        bool valueOk = false;
        const int number = eq < 0 ? 0 : pair.mid(eq + 1).trimmed().toInt(&valueOk);
        if (!row || !valueOk) {
            *error = text(CliText::BadSet, l).arg(pair);
            return false;
        }
        const auto earlier = std::find_if(r.setValues.begin(), r.setValues.end(),
                                          [row](const auto &e) { return e.first == row->item; });
        if (earlier != r.setValues.end()) {
            *error = text(CliText::SetItemTwice, l)
                         .arg(QString::number(row->item), itemName(row->item, l),
                              QString::number(earlier->second), QString::number(number));
            return false;
        }
        r.setValues.emplace_back(row->item, number);
    }
    return true;
}

bool addReadItems(Request &r, const QString &value, const QString &, QString *error) {
    const auto items = parseItemList(value, r.language, error);
    if (!items)
        return false;
    for (std::uint8_t item : *items) {
        if (std::find(r.readItems.begin(), r.readItems.end(), item) != r.readItems.end()) {
            *error = text(CliText::ItemTwice, r.language).arg(QString::number(item));
            return false;
        }
        r.readItems.push_back(item);
    }
    return true;
}

// history: the filters, as the store takes them.
bool setHistoryCom(Request &r, const QString &value, const QString &option, QString *error) {
    const auto n = number(option, value, 1, HighestPortNumber, r.language, error);
    if (n)
        r.history.filter.port = portName(*n);
    return n.has_value();
}

bool setHistoryPort(Request &r, const QString &value, const QString &, QString *) {
    r.history.filter.port = value;
    return true;
}

bool setHistorySerial(Request &r, const QString &value, const QString &, QString *) {
    r.history.filter.serial = value;
    return true;
}

template <bool EndOfDay>
bool setHistoryDate(Request &r, const QString &value, const QString &option, QString *error) {
    const auto t = parseHistoryDate(value, EndOfDay);
    if (!t) {
        *error = text(CliText::HistoryBadDate, r.language).arg(option, value);
        return false;
    }
    (EndOfDay ? r.history.filter.until : r.history.filter.since) = t;
    return true;
}

bool setHistoryResult(Request &r, const QString &value, const QString &, QString *error) {
    r.history.filter.result = recordResultFromName(value);
    if (!r.history.filter.result)
        *error = text(CliText::HistoryBadResult, r.language).arg(value);
    return r.history.filter.result.has_value();
}

bool setHistoryKind(Request &r, const QString &value, const QString &, QString *error) {
    r.history.filter.kind = recordKindFromName(value);
    if (!r.history.filter.kind)
        *error = text(CliText::HistoryBadKind, r.language).arg(value);
    return r.history.filter.kind.has_value();
}

bool setHistoryLimit(Request &r, const QString &value, const QString &option, QString *error) {
    // 0: every record, read a page at a time.
    const auto n = number(option, value, 0, std::numeric_limits<int>::max(), r.language, error);
    if (n)
        r.history.filter.limit = *n;
    return n.has_value();
}

bool setHistoryId(Request &r, const QString &value, const QString &, QString *error) {
    r.history.id = value.trimmed();
    if (r.history.id.isEmpty())
        *error = text(CliText::HistoryIdAlone, r.language);
    return !r.history.id.isEmpty();
}

bool setHistoryCertificate(Request &r, const QString &value, const QString &option,
                           QString *error) {
    if (value.isEmpty()) {
        *error = text(CliText::EmptyFileName, r.language).arg(option);
        return false;
    }
    r.history.certificate = value;
    return true;
}

// test --answers: every prompt answered so, for an unattended line.
bool setAnswers(Request &r, const QString &value, const QString &option, QString *error) {
    if (value == u"yes" || value == u"no") {
        r.answers = value == u"yes";
        return true;
    }
    *error = text(CliText::BadAnswers, r.language).arg(option, value);
    return false;
}

bool setHistoryCsv(Request &r, const QString &, const QString &, QString *) {
    r.history.csv = true;
    return true;
}

// Every option of the call. An option whose meaning differs between commands has a row for each
// (history --com N filters by one port; history --csv takes no file).
constexpr OptionDef optionDefs[] = {
    {"com", 0, Takes::List, PortCommands, addPorts},
    {"com", 0, Takes::OneValue, commands({History}), setHistoryCom},
    {"port", 0, Takes::List, PortCommands, addDevices},
    {"port", 0, Takes::OneValue, commands({History}), setHistoryPort},
    {"output", 'o', Takes::OneValue, commands({Read, Report}), setFileName<&Request::output>},
    {"force", 0, Takes::Nothing, commands({Read, Report, Monitor, History}),
     setFlag<&Request::force>},
    {"site", 0, Takes::OneValue, commands({Report}), setText<&Request::site>},
    {"serial", 0, Takes::OneValue, commands({Write, Diff, Report, Test}),
     setText<&Request::serial>},
    {"serial", 0, Takes::OneValue, commands({History}), setHistorySerial},
    {"engineer", 0, Takes::OneValue, commands({Report}), setText<&Request::engineer>},
    {"json", 0, Takes::Nothing, Everywhere, setFlag<&Request::json>},
    {"no-backup", 0, Takes::Nothing, commands({Write}), setFlag<&Request::noBackup>},
    {"no-verify", 0, Takes::Nothing, commands({Write}), setFlag<&Request::noVerify>},
    {"corrections", 0, Takes::Nothing, commands({Write, Diff}), setFlag<&Request::corrections>},
    {"retries", 0, Takes::OneValue, commands({Write}),
     setNumber<&Request::retries, 0, MostRetries>},
    {"set", 0, Takes::List, commands({Write}), addSetValues},
    {"count", 0, Takes::OneValue, commands({Monitor}), setNumber<&Request::count, 1, MostCount>},
    {"seconds", 0, Takes::OneValue, commands({Monitor}),
     setNumber<&Request::seconds, 1, MostSeconds>},
    {"csv", 0, Takes::OneValue, commands({Monitor}), setFileName<&Request::csv>},
    {"csv", 0, Takes::Nothing, commands({History}), setHistoryCsv},
    {"dry-run", 0, Takes::Nothing, commands({Write, Test}), setFlag<&Request::dryRun>},
    {"check", 0, Takes::Nothing, commands({Test}), setFlag<&Request::checkPlan>},
    {"answers", 0, Takes::OneValue, commands({Test}), setAnswers},
    {"certificates", 0, Takes::OneValue, commands({Test}), setFileName<&Request::certificates>},
    {"items", 0, Takes::List, commands({Read}), addReadItems},
    {"quiet", 0, Takes::Nothing, Everywhere, setFlag<&Request::quiet>},
    // Only longer: the controller's own timing is the shortest any wait may be.
    {"reply-wait", 0, Takes::OneValue, PortCommands,
     setNumber<&Request::replyWaitMs, Link::EchoWaitMs, MostReplyWaitMs>},
    {"units", 0, Takes::OneValue, commands({Write, Diff, Report, Test}),
     setFileName<&Request::unitsFile>},
    {"since", 0, Takes::OneValue, commands({History}), setHistoryDate<false>},
    {"until", 0, Takes::OneValue, commands({History}), setHistoryDate<true>},
    {"result", 0, Takes::OneValue, commands({History}), setHistoryResult},
    {"kind", 0, Takes::OneValue, commands({History}), setHistoryKind},
    {"limit", 0, Takes::OneValue, commands({History}), setHistoryLimit},
    {"id", 0, Takes::OneValue, commands({History}), setHistoryId},
    {"certificate", 0, Takes::OneValue, commands({History}), setHistoryCertificate},
    {"lang", 0, Takes::OneValue, Everywhere, nullptr},
    {"help", 'h', Takes::Nothing, Everywhere, nullptr},
    {"version", 'V', Takes::Nothing, Everywhere, nullptr},
};

// history: the options that choose records, which --id does not take.
constexpr const char *HistoryFilters[] = {"com",   "port",   "serial", "since",
                                          "until", "result", "kind",   "limit"};

bool takenBy(const OptionDef &d, Operation op) {
    return d.operations == Everywhere || (d.operations & commands({op})) != 0;
}

// The first row of an option by its name or its letter; nullptr when the table has none.
const OptionDef *optionNamed(QStringView name) {
    for (const OptionDef &d : optionDefs)
        if (name == QLatin1String(d.name) ||
            (name.size() == 1 && name[0] == QLatin1Char(d.shortName)))
            return &d;
    return nullptr;
}

// The row of an option for a command; nullptr when the command does not take it.
const OptionDef *optionFor(const char *name, Operation op) {
    for (const OptionDef &d : optionDefs)
        if (qstrcmp(d.name, name) == 0 && takenBy(d, op))
            return &d;
    return nullptr;
}

// Whether the option takes a value where it stands: as its command's row says, and before the
// command as any of its rows does.
bool takesValue(const char *name, std::optional<Operation> command) {
    if (command)
        if (const OptionDef *d = optionFor(name, *command))
            return d->takes != Takes::Nothing;
    return std::any_of(std::begin(optionDefs), std::end(optionDefs), [name](const OptionDef &d) {
        return qstrcmp(d.name, name) == 0 && d.takes != Takes::Nothing;
    });
}

QString usualSpelling(const char *name) {
    return QStringLiteral("--") + QLatin1String(name);
}

std::optional<Operation> operationOf(const QString &word) {
    static const std::array<std::pair<const char *, Operation>, 9> words{{{"ports", Ports},
                                                                          {"read", Read},
                                                                          {"write", Write},
                                                                          {"diff", Diff},
                                                                          {"monitor", Monitor},
                                                                          {"command", Command},
                                                                          {"report", Report},
                                                                          {"history", History},
                                                                          {"test", Test}}};
    for (const auto &[w, op] : words)
        if (word == QLatin1String(w))
            return op;
    return std::nullopt;
}

std::optional<qmx::Command> switchingOf(const QString &word) {
    return commandFromWord(word.toStdString());
}

std::optional<Language> languageOf(const QString &word) {
    if (word == u"zh")
        return Language::Chinese;
    if (word == u"en")
        return Language::English;
    return std::nullopt;
}

// One option as the call gave it.
struct GivenOption {
    const char *name; // the table's
    QString spelled;  // as given: "-o", "--output"
    std::optional<QString> value;
};

// The call split into its options and its plain words, once, in order. "--name=value" and
// "--name value" alike; one dash takes a whole name too ("-output"), and "-oFILE" is "-o FILE";
// after "--" every word is plain. A value option takes the word after it, whatever it looks like.
struct Call {
    QList<GivenOption> options;
    QStringList plain; // the command's word first
    std::optional<Operation> command;
    QString unknown;      // the first option the table does not have, as given
    QString missingValue; // a value option at the end of the call, as given

    explicit Call(const QStringList &args) {
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            if (a == u"--") {
                for (const QString &word : args.mid(i + 1))
                    addPlain(word);
                break;
            }
            if (a.size() < 2 || !a.startsWith(u'-')) {
                addPlain(a);
                continue;
            }
            const int dashes = a.startsWith(QLatin1String("--")) ? 2 : 1;
            const QString body = a.mid(dashes);
            const qsizetype eq = body.indexOf(u'=');
            QString name = body.left(eq);
            std::optional<QString> value;
            if (eq >= 0)
                value = body.mid(eq + 1);
            const OptionDef *d = optionNamed(name);
            if (!d && dashes == 1) { // "-oFILE"
                const OptionDef *letter = optionNamed(QStringView(body).left(1));
                if (letter && letter->shortName && letter->takes != Takes::Nothing) {
                    d = letter;
                    name = body.left(1);
                    value = body.mid(1);
                }
            }
            const QString spelled = a.left(dashes) + name;
            if (!d) {
                if (unknown.isEmpty())
                    unknown = spelled;
                continue;
            }
            if (!value && takesValue(d->name, command)) {
                if (i + 1 >= args.size()) {
                    missingValue = spelled;
                    continue;
                }
                value = args[++i];
            }
            options << GivenOption{d->name, spelled, value};
        }
    }

    void addPlain(const QString &word) {
        if (plain.isEmpty())
            command = operationOf(word);
        plain << word;
    }

    QList<const GivenOption *> given(const char *name) const {
        QList<const GivenOption *> out;
        for (const GivenOption &o : options)
            if (qstrcmp(o.name, name) == 0)
                out << &o;
        return out;
    }
    bool has(const char *name) const { return !given(name).isEmpty(); }
};

// What the options say together, checked once each has taken its value.
bool checkTogether(const Request &r, const Call &call, QString *error) {
    const Language l = r.language;
    const auto refuse = [error](const QString &why) {
        *error = why;
        return false;
    };
    if (r.count && r.seconds)
        return refuse(text(CliText::CountOrSeconds, l));
    // Every line of standard output is JSON with --json: the CSV rows cannot go there too.
    if (r.json && r.csv == QStringView(StandardStream))
        return refuse(text(CliText::JsonOrCsvToOutput, l));
    if (r.operation == Operation::History) {
        const HistoryQuery &q = r.history;
        if (q.csv && r.json)
            return refuse(text(CliText::HistoryJsonOrCsv, l));
        if (call.has("com") && call.has("port"))
            return refuse(text(CliText::HistoryOnePort, l));
        if (q.filter.since && q.filter.until && *q.filter.since > *q.filter.until)
            return refuse(text(CliText::HistorySinceAfterUntil, l));
        const bool filtered = std::any_of(std::begin(HistoryFilters), std::end(HistoryFilters),
                                          [&call](const char *name) { return call.has(name); });
        if (!q.id.isEmpty() && (filtered || q.csv))
            return refuse(text(CliText::HistoryIdAlone, l));
        if (!q.certificate.isEmpty() && q.id.isEmpty())
            return refuse(text(CliText::CertificateNeedsId, l));
        if (r.force && q.certificate.isEmpty())
            return refuse(text(CliText::ForceWithoutFile, l));
        return true;
    }
    // test --check reads the plan and nothing else: an option for a run would be dropped.
    if (r.operation == Operation::Test && r.checkPlan) {
        constexpr const char *WithCheck[] = {"check", "json", "lang", "quiet"};
        for (const GivenOption &o : call.options)
            if (std::none_of(std::begin(WithCheck), std::end(WithCheck),
                             [&o](const char *name) { return qstrcmp(name, o.name) == 0; }))
                return refuse(text(CliText::CheckAlone, l).arg(o.spelled));
        return true;
    }
    if (r.operation != Operation::Ports && r.ports.isEmpty() && r.devices.isEmpty())
        return refuse(text(CliText::NeedsPorts, l).arg(call.plain.first()));
    if (r.dryRun && !r.certificates.isEmpty())
        return refuse(text(CliText::CertificatesDryRun, l));
    const qsizetype portCount = r.ports.size() + r.devices.size();
    if (!r.readItems.empty() && !r.output.isEmpty())
        return refuse(text(CliText::ItemsWithOutput, l));
    if (r.file == QStringView(StandardStream) && r.writesCorrections() && !r.dryRun)
        return refuse(text(CliText::PasswordAndFileFromInput, l));
    // Every unit's record (and report) names its serial: one serial for several ports would put
    // them all under one unit.
    if (portCount > 1 && !r.serial.isEmpty() && !r.serial.contains(QStringLiteral("{com}")))
        return refuse(text(CliText::SerialPerPort, l));
    if (r.operation == Operation::Report && r.output.isEmpty())
        return refuse(text(CliText::ReportNeedsOutput, l));
    if (!r.output.isEmpty() && portCount > 1 && !r.output.contains(QStringLiteral("{com}")))
        return refuse(text(CliText::OutputPerPort, l));
    // --force says what may be replaced: without a file to write it would say nothing.
    const bool writesFile = (!r.output.isEmpty() && !r.outputToStandard()) ||
                            (!r.csv.isEmpty() && r.csv != QStringView(StandardStream));
    if (r.force && !writesFile)
        return refuse(text(CliText::ForceWithoutFile, l));
    // Two devices whose names give the same file would overwrite each other's result.
    QSet<QString> outputs;
    for (const PortDevice &d : r.targets()) {
        const QString name = r.outputFor(d.name());
        if (!r.output.isEmpty() && outputs.contains(name))
            return refuse(text(CliText::OutputTwice, l).arg(name));
        outputs.insert(name);
    }
    return true;
}

// The plain words after the command: write's and diff's file, command's switching word.
bool takePlain(Request &r, QStringList plain, QString *error) {
    const Language l = r.language;
    const QString commandWord = plain.takeFirst();
    if (r.operation == Operation::Write || r.operation == Operation::Diff) {
        if (plain.isEmpty()) {
            *error = text(CliText::NeedsFile, l).arg(commandWord);
            return false;
        }
        r.file = plain.takeFirst();
    } else if (r.operation == Operation::Test) {
        if (plain.isEmpty()) {
            *error = text(CliText::NeedsPlan, l);
            return false;
        }
        r.plan = plain.takeFirst();
    } else if (r.operation == Operation::Command) {
        r.switchingWord = plain.isEmpty() ? QString() : plain.takeFirst();
        const auto c = switchingOf(r.switchingWord);
        if (!c) {
            *error = text(CliText::BadSwitching, l).arg(r.switchingWord);
            return false;
        }
        r.switching = *c;
    }
    if (!plain.isEmpty()) {
        *error = text(CliText::ExtraArgument, l).arg(plain.first());
        return false;
    }
    return true;
}

// Why the call as split cannot be understood at all, before any value is looked at; empty when
// it can.
QString callProblem(const Call &call, Language l) {
    if (!call.missingValue.isEmpty())
        return text(CliText::MissingValue, l).arg(call.missingValue);
    if (call.plain.isEmpty())
        return text(CliText::NoCommand, l);
    const QString &commandWord = call.plain.first();
    if (!call.command)
        return text(CliText::UnknownCommand, l).arg(commandWord);
    if (!call.unknown.isEmpty())
        return text(CliText::UnknownOption, l).arg(call.unknown, commandWord);
    for (const GivenOption &o : call.options)
        if (!optionFor(o.name, *call.command))
            return text(CliText::UnknownOption, l).arg(o.spelled, commandWord);
    for (const GivenOption &o : call.options)
        if (o.value && optionFor(o.name, *call.command)->takes == Takes::Nothing)
            return text(CliText::UnexpectedValue, l).arg(o.spelled);
    for (const OptionDef &d : optionDefs)
        if (d.takes == Takes::OneValue && takenBy(d, *call.command) &&
            call.given(d.name).size() > 1)
            return text(CliText::OptionTwice, l).arg(usualSpelling(d.name));
    return {};
}

} // namespace

Language localeLanguage() {
    return QLocale::system().language() == QLocale::Chinese ? Language::Chinese : Language::English;
}

Parsed parseArguments(const QStringList &args, Language fallback) {
    const Call call(args);
    Parsed p;
    p.language = fallback;
    // --lang before anything else, so that every message of the call comes in its language.
    const QList<const GivenOption *> langs = call.given("lang");
    for (const GivenOption *o : langs) {
        const auto l = languageOf(o->value.value_or(QString()));
        if (!l) {
            p.error = text(CliText::BadLanguage, p.language).arg(o->value.value_or(QString()));
            return p;
        }
        if (o == langs.first())
            p.language = *l;
    }
    const Language l = p.language;
    p.json = call.has("json");
    p.help = call.has("help");
    p.version = call.has("version");
    if (p.help || p.version)
        return p;
    if (p.error = callProblem(call, l); !p.error.isEmpty())
        return p;

    Request r;
    r.language = l;
    r.operation = *call.command;
    // Each option of the command, in the table's order; a list's values in the order given.
    for (const OptionDef &d : optionDefs) {
        if (!d.take || !takenBy(d, r.operation))
            continue;
        for (const GivenOption *o : call.given(d.name))
            if (!d.take(r, o->value.value_or(QString()), usualSpelling(d.name), &p.error))
                return p;
    }
    if (!takePlain(r, call.plain, &p.error) || !checkTogether(r, call, &p.error))
        return p;
    p.request = r;
    return p;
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

std::optional<std::vector<std::uint8_t>> parseItemList(const QString &given, Language l,
                                                       QString *error) {
    std::vector<std::uint8_t> out;
    for (const QString &part : given.split(u',')) {
        const ItemInfo *row = itemNamed(part);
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

} // namespace qmx::cli
