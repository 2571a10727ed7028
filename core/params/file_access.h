#pragma once
// Reading and replacing the operator's files: regular files only (also behind links), never
// blocking on a pipe or acting on a device, and a replacement that is complete on disk or not
// made at all. Used for configuration files and backups, by windows and programs alike.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;
class QFileDevice;

namespace qmx {

// What stands at a path that is there but is not a regular file.
enum class NotRegular { Folder, Pipe, Device, Socket, Other };

// Why a file could not be read or written: what stands at the path, or the system's reason.
struct FileProblem {
    std::optional<NotRegular> notRegular;
    QString systemError;
    bool operator==(const FileProblem &) const = default;
};

struct FileRead {
    QByteArray bytes;
    std::optional<NotRegular> notRegular; // the path is there and is this
    QString error;                        // the system's reason otherwise
    bool ok() const { return !notRegular && error.isEmpty(); }
};

// At most `limit` bytes of the regular file at `path`.
FileRead readRegularFile(const QString &path, qint64 limit);

struct FileWrite {
    std::optional<NotRegular> notRegular; // refused: the path is there and is this
    QString error;                        // the system's reason the bytes did not reach the disk
    bool ok() const { return !notRegular && error.isEmpty(); }
};

// Creates or replaces the file at `path` with `bytes`. On any error the old file, if any, stays
// as it was.
FileWrite saveRegularFile(const QString &path, const QByteArray &bytes);

struct FileAppend {
    std::unique_ptr<QFile> file; // open for reading and appending, unbuffered; null on failure
    std::optional<NotRegular> notRegular; // refused: the path is there and is this
    QString error;                        // the system's reason otherwise
    bool ok() const { return file != nullptr; }
};

// Opens the regular file at `path` (made when missing) for appending: every write goes to its
// end as one system call. Pipes and devices are refused without waiting on them.
FileAppend openRegularForAppend(const QString &path);

// Writes all the bytes to an open file and makes sure they reached the file system. Returns the
// system's reason when they did not, empty otherwise.
QString writeCompletely(QFileDevice &file, const QByteArray &bytes);

// A port's name as it may go into a file name: "COM3" as it is, a device path without "/dev/"
// and with its separators made "_" (/dev/serial/by-id/usb-x -> serial_by-id_usb-x).
QString portAsFileName(const QString &port);

} // namespace qmx
