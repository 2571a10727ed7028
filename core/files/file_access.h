#pragma once
// Reading the operator's files, and what stands at a path: regular files only (also behind links
// when reading), never blocking on a pipe or acting on a device. Writing goes through
// output_file.h, the one door every file the tool writes passes.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qmx {

// What stands at a path that is there but is not a regular file.
enum class NotRegular { Folder, Pipe, Device, Socket, Link, Other };

// The kinds of file this tool writes. A file is replaced only by one of its own kind, recognised
// by its first bytes (output_file.h); each kind's rule lives beside its format.
enum class FileKind {
    Configuration, // a .Qcf line
    Pdf,           // the commissioning report, certificates
    ReadingsLog,   // the CSV log of readings: monitor --csv, the trends' log
    RecordsExport, // the History window's CSV
    WireLogExport, // the bus monitor's export, as text or CSV
    Backup,        // a backup's JSON
    BackupOrder,   // the backups' order file
    WaitingRecord, // a record waiting beside a records file another program holds
    Settings,      // an INI settings file
};

enum class FileFault {
    System,     // the system refused: systemError says why, in its own words
    NotRegular, // something other than a regular file stands at the path: notRegular says what
    OtherKind,  // a regular file that is not a `kind` this tool wrote: replaced only when forced
    NoName,     // no path at all
};

// Why a file could not be read or written.
struct FileProblem {
    FileFault fault = FileFault::System;
    NotRegular notRegular = NotRegular::Other;
    QString systemError;
    FileKind kind = FileKind::Configuration; // OtherKind: the kind that was to be written

    static FileProblem system(const QString &reason) { return {FileFault::System, {}, reason}; }
    static FileProblem at(NotRegular what) { return {FileFault::NotRegular, what, {}}; }
    bool operator==(const FileProblem &) const = default;
};

struct FileRead {
    QByteArray bytes;
    std::optional<NotRegular> notRegular; // the path is there and is this
    QString error;                        // the system's reason otherwise
    bool ok() const { return !notRegular && error.isEmpty(); }
    std::optional<FileProblem> problem() const;
};

// At most `limit` bytes of the regular file at `path`.
FileRead readRegularFile(const QString &path, qint64 limit);

// What stands at `path` itself (a link is not followed): nullopt when nothing is there, the
// system's error when it cannot be examined, otherwise the kind of thing, nullopt for a regular
// file.
struct PathState {
    bool exists = false;
    std::optional<NotRegular> notRegular; // exists and is not a regular file
    QString error;                        // it could not be examined (other than "missing")
};
PathState examinePath(const QString &path);

// Makes the folder and those above it; the system's reason when it cannot, empty otherwise.
QString makeFolder(const QString &path);

// The system's words for an errno value.
QString systemReasonFor(int error);

// A port's name as it may go into a file name: "COM3" as it is, a device path without "/dev/"
// and with its separators made "_" (/dev/serial/by-id/usb-x -> serial_by-id_usb-x).
QString portAsFileName(const QString &port);

} // namespace qmx
