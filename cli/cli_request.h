#pragma once
// What a qmx920-cli call asks for, once its arguments are read (cli_options.h) and its input
// files loaded (cli_inputs.h). Nothing here touches a port or a file.

#include "language.h"
#include "port.h"
#include "record_store.h"
#include "switching_command.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qmx::cli {

// The exit status of a call; with several ports the highest wins.
enum class Status : int {
    Ok = 0,
    Differs = 1, // diff found a difference, a read-back did not match
    Usage = 2,   // a call that cannot be understood, a file that does not load
    NoReply = 3, // no reply, port missing or port error
    Unsaved = 4, // the controller was read or written, but a local file could not be written
};
// history: the records could not be read (the database unreachable, its file damaged or newer);
// the same status as a controller that does not answer: the source of the answer failed.
constexpr Status RecordsUnreadable = Status::NoReply;
inline Status worst(Status a, Status b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

enum class Operation { Ports, Read, Write, Diff, Monitor, Command, Report, History, Test };

constexpr int HighestPortNumber = 255; // "COM" and up to three digits, as the window takes
constexpr int MostRetries = 10;
// --reply-wait: the longest a reply is ever waited for (a slow converter, not a dead line).
constexpr int MostReplyWaitMs = 60000;

// "-" as a file: standard input for a .Qcf read, standard output for -o.
inline constexpr char16_t StandardStream[] = u"-";

// history: how many records are listed without --limit (--limit 0: all of them).
constexpr int DefaultHistoryLimit = 50;

// history: which records, and how they are shown.
struct HistoryQuery {
    // The newest DefaultHistoryLimit records unless --limit says otherwise.
    RecordFilter filter = [] {
        RecordFilter f;
        f.limit = DefaultHistoryLimit;
        return f;
    }();
    QString id;          // --id: this one record in full; no filter then
    QString certificate; // --certificate: the file the record's certificate goes to (with --id)
    bool csv = false;    // --csv: a header of column names, then a row per record and item
};

// The header fields of one unit's commissioning report.
struct UnitHeader {
    QString site, serial, engineer;
};

struct Request {
    Operation operation = Operation::Ports;
    QList<int> ports;    // --com, in the order given
    QStringList devices; // --port: device paths (or other locations) as given
    QString file;        // write, diff: the .Qcf
    QString output;      // read, report -o; may hold {com}
    // --force: -o and --csv may replace a file that is not of the kind this tool writes there.
    bool force = false;
    bool json = false;
    bool noBackup = false;
    bool noVerify = false;
    bool corrections = false;
    bool dryRun = false; // write: show the frames, open no port
    bool quiet = false;  // only failures are printed
    // read --items: the items shown, in the order given; empty: all of them.
    std::vector<std::uint8_t> readItems;
    // --reply-wait: the least time any reply is waited for; nullopt: the design's waits.
    std::optional<int> replyWaitMs;
    // write --set: items and the numbers given for them, in the order given; they win over the
    // file's, and items 1 and 3 given here are sent rather than kept from the controller.
    std::vector<std::pair<std::uint8_t, int>> setValues;
    int retries = 0;            // write: series of three tries after the first
    std::optional<int> count;   // monitor
    std::optional<int> seconds; // monitor
    QString csv;                // monitor: a file, or "-" for standard output
    Command switching = Command::Automatic;
    QString switchingWord; // as given: close1, close2, auto, manual
    // report: its header; write, diff, report: the unit's serial for its record. Each may hold
    // {com}.
    QString site, serial, engineer;
    QString unitsFile; // write, diff, report, test --units: a CSV of each port's header
    std::map<QString, UnitHeader> units; // from unitsFile, by port name; filled before any port
    HistoryQuery history;
    // test: the plan file, whether only to check it (--check), and --answers for its prompts
    // (nullopt: asked on the terminal, or nobody to ask).
    QString plan;
    bool checkPlan = false;
    // test --certificates: the folder each unit's certificate goes into; empty: none is made.
    QString certificates;
    std::optional<bool> answers;
    Language language = Language::English;

    // Whether --set gives the item.
    bool sets(std::uint8_t item) const;
    // Whether a write sends corrections (behind the password): --corrections or one in --set.
    bool writesCorrections() const;
    // The file -o names for one port ("-": standard output).
    QString outputFor(const QString &port) const;
    bool outputToStandard() const { return output == QStringView(StandardStream); }
    // Every port of the call: --com's, then --port's.
    QList<PortDevice> targets() const;
    // A report's header for one port: its --units row where it has one, else the options, with
    // {com} expanded.
    UnitHeader headerFor(const QString &port) const;
    // The unit's serial on one port: headerFor's.
    QString serialFor(const QString &port) const { return headerFor(port).serial; }
};

// A port's name as it may go into a file name: "COM3" as it is, a device path without "/dev/"
// and with its separators made "_" (/dev/serial/by-id/usb-x -> serial_by-id_usb-x).
QString fileNamePart(const QString &port);

// A port's name as the port list gives it: "COM3".
QString portName(int number);

} // namespace qmx::cli
