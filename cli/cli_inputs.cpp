/*
 * Turns a command-line request's inputs into checked values: which items a write or diff covers, a
 * configuration file (by name or from standard input) with the request's --set values laid over it
 * and each value range-checked, and a CSV units file that maps ports to unit headers.
 * loadFileValues reads the file through loadRequestFile, applies the --set values, then passes
 * each item of requestItems through takeNumber. loadUnits writes r.units only after every line and
 * every target port has passed, so a refused file leaves the Request's units as they were. Each
 * failure returns false or nullopt and puts localized text in *error.
 */
#include "cli_inputs.h"

#include "cli_texts.h"
#include "config_io.h"
#include "file_access.h"
#include "item_words.h"
#include "items.h"
#include "refusal_text.h"

#include <QCryptographicHash>
#include <QFile>

#include <array>
#include <map>

namespace qmx::cli {

namespace {
QString num(long long v) {
    return QString::number(v);
}
} // namespace

// The parameter items come first, and the correction items follow only when corrections is true.
std::vector<std::uint8_t> writeItems(bool corrections) {
    std::vector<std::uint8_t> items = parameterItems();
    if (corrections)
        items.insert(items.end(), correctionItems().begin(), correctionItems().end());
    return items;
}

// A correction named by --set is appended in correctionItems order even without --corrections, so
// a plain write can still send that one correction.
std::vector<std::uint8_t> requestItems(const Request &r) {
    std::vector<std::uint8_t> items = writeItems(r.corrections);
    // A correction given with --set goes without --corrections too, after the rest.
    for (std::uint8_t item : correctionItems())
        if (!r.corrections && r.sets(item))
            items.push_back(item);
    return items;
}

// Gives 64 lowercase hex digits, from QByteArray::toHex.
QString sha256Hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Only items that passed the range check are in `items`; if an item appeared twice, the later pair
// would overwrite the earlier one in the map.
ControllerValues FileValues::values() const {
    ControllerValues v;
    for (const auto &[item, value] : items)
        v.items[item] = value;
    return v;
}

namespace {

// The file a write or diff takes: by name, or "-" for standard input.
ConfigFileLoad loadRequestFile(const Request &r) {
    // Any name other than StandardStream goes to the file loader. For standard input, one byte
    // past ConfigReadLimit is read, so input longer than the limit is refused without reading all
    // of it, while input of exactly the limit is accepted.
    if (r.file != QStringView(StandardStream))
        return loadConfigFile(r.file);
    QFile in;
    ConfigFileLoad out;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        out.problem = FileProblem::system(in.errorString());
        return out;
    }
    const QByteArray bytes = in.read(ConfigReadLimit + 1);
    if (bytes.size() > ConfigReadLimit) {
        out.problem = FileProblem::system(text(CliText::InputTooLarge, r.language));
        return out;
    }
    ConfigLoad parsed = parseConfigText(QString::fromLatin1(bytes));
    out.bytes = bytes;
    out.values = std::move(parsed.values);
    out.refusal = std::move(parsed.refusal);
    return out;
}
} // namespace

// The hash is of the file's bytes as read, before --set changes anything. The --set values go in
// before the range check, so they are checked like the file's own.
std::optional<FileValues> loadFileValues(const Request &r, QString *error) {
    const Language l = r.language;
    const ConfigFileLoad load = loadRequestFile(r);
    // A file with the wrong header gets its own sentence; every other load failure is described by
    // configFileLoadText.
    if (!load.values) {
        // The window keeps its Chinese message for a file of another kind; a call in English
        // gets it in English.
        const bool wrongHeader = load.refusal && load.refusal->fault == ConfigFault::WrongHeader;
        *error = text(CliText::FileRefused, l)
                     .arg(r.file, wrongHeader ? text(CliText::FileWrongHeader, l)
                                              : configFileLoadText(r.file, load, l));
        return std::nullopt;
    }
    FileValues out;
    out.config = *load.values;
    out.sha256 = sha256Hex(load.bytes);
    for (const auto &[item, value] : r.setValues)
        out.config.items[item] = value;
    // Each number checked against its item's range, as the window checks its page's values.
    for (std::uint8_t item : requestItems(r)) {
        const std::optional<int> value = out.config.at(item);
        if (!value)
            continue; // items 1 and 3 are not in a file: sent as the controller holds them
        // The first value out of range stops the load, so later items are never checked.
        const TakenValue v = takeNumber(item, *value);
        if (!v.value) {
            // A diff writes nothing: it says what it could not compare.
            const ValueRefusal &why = *v.refusal;
            // A diff reports the item number, its name, the value as shown and the lo–hi range; a
            // write joins the refusal text with the sentence that nothing was sent.
            const QString reason =
                r.operation == Operation::Diff
                    ? text(CliText::FileValueOutOfRange, l)
                          .arg(num(why.item), itemName(why.item, l), why.shown, num(why.lo),
                               num(why.hi))
                    : sentences(valueRefusalText(why, l), text(CommonText::NothingSent, l), l);
            *error = text(CliText::FileRefused, l).arg(r.file, reason);
            return std::nullopt;
        }
        out.items.emplace_back(item, *v.value);
    }
    return out;
}

namespace {

// One line of a CSV file: fields split at commas, a field in double quotes may hold commas and
// "" for a quote. nullopt when a quote is left open.
std::optional<QStringList> csvFields(const QString &line) {
    // Traced: `a,"x""y",  b ` gives a, x"y and b. A quote opens a quoted field only when nothing
    // but spaces came before it in that field, and it drops those spaces. Text after the closing
    // quote is kept untrimmed, so `"a" b` gives `a b`. A quote in the middle of an unquoted field
    // is kept as a character.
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
    // Lines are split before this is called, so a quoted field can never go on to the next line,
    // and a quote left open is a refusal.
    if (quoted)
        return std::nullopt;
    out << (wasQuoted ? field : field.trimmed());
    return out;
}

// A port as a units file names it: "3" and "com3" are COM3; anything else is a device as given.
QString unitPortName(const QString &cell) {
    // "COM3", "com3" and "3" all give portName(3). "+3" is refused by the sign check even though
    // toInt accepts it. "COM0", numbers above HighestPortNumber and any non-number are returned
    // exactly as written.
    QString digits = cell;
    if (digits.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        digits.remove(0, 3);
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (ok && n >= 1 && n <= HighestPortNumber && !digits.startsWith(u'+'))
        return portName(n);
    return cell;
}

// A units file larger than 1 MiB is refused without being parsed.
constexpr qint64 UnitsFileLimit = qint64(1024) * 1024;

} // namespace

// An empty file name is not an error: nothing is read and r.units stays as it was.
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
    // The index is zero-based, so index + 1 gives the line number as an editor shows it.
    const auto refuse = [&](qsizetype index, CliText why) {
        *error = text(CliText::UnitsBadLine, l)
                     .arg(r.unitsFile, QString::number(index + 1), text(why, l));
        return false;
    };
    static const QStringList columns{QStringLiteral("com"), QStringLiteral("serial"),
                                     QStringLiteral("site"), QStringLiteral("engineer")};
    // at[c] holds the header position of com, serial, site and engineer. The header may list them
    // in any order, but each must appear exactly once in four fields. For example,
    // "serial,com,engineer,site" gives {1, 0, 3, 2}.
    std::array<qsizetype, 4> at{};
    std::map<QString, UnitHeader> units;
    bool headerSeen = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A byte order mark is removed only at the start of the file.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) // a spreadsheet's byte order mark
            line.remove(0, 1);
        // Blank lines are skipped anywhere, including before the header, so the first line that is
        // not blank is taken as the header.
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
        // An empty com cell is returned unchanged as empty, and is refused.
        const QString port = unitPortName(fields->at(at[0]));
        if (port.isEmpty())
            return refuse(i, CliText::UnitsNoPort);
        // "3" and "COM3" name the same port, so a file that lists both is refused on the second of
        // them.
        if (units.count(port))
            return refuse(i, CliText::UnitsPortTwice);
        // The initializer takes site, serial and engineer, in that order.
        units[port] = {fields->at(at[2]), fields->at(at[1]), fields->at(at[3])};
    }
    if (!headerSeen)
        return refuse(0, CliText::UnitsBadHeader);
    // Every port the request targets needs a line in the file. Lines for other ports are allowed.
    for (const PortDevice &d : r.targets())
        if (!units.count(d.name())) {
            *error = text(CliText::UnitsPortMissing, l).arg(r.unitsFile, d.name());
            return false;
        }
    r.units = std::move(units);
    return true;
}

} // namespace qmx::cli
