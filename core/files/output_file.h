#pragma once
// The one door every file the tool writes goes through: configuration files, reports, CSV logs
// and exports, backups, settings. At the path it takes only nothing, or a regular file of the
// kind it writes; a link (also one that leads nowhere), a pipe, a device or a folder is refused,
// and a file of another kind is replaced only when the caller says so (--force, or the operator's
// yes). A replacement is complete on disk or not made: the bytes go to a new file in the target's
// folder, which then takes the path's place in one step. Every refusal says the system's reason.

#include "file_access.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace qmx {

// A kind of file this tool writes, and how a file of that kind is recognised by its first bytes.
struct OutputKind {
    FileKind kind;
    qint64 headBytes; // how much of an existing file is read to recognise it
    bool (*recognise)(const QByteArray &head);
};

// A PDF: what the report and the certificates are.
OutputKind pdfKind();

// The first line of a file's first bytes, without a UTF-8 byte-order mark before it or the CR of
// a CR LF after it: where a text file of this tool says what it is.
QByteArray firstLineOf(const QByteArray &head);

enum class Overwrite {
    SameKind, // a file that is there is replaced only when it is of the kind written
    AnyFile,  // any regular file is replaced: the user said --force, or answered yes
};

struct OutputCheck {
    std::optional<FileProblem> problem;
    bool exists = false; // a file of the kind (or, forced, any file) stands there
    bool empty = false;  // and holds nothing
    bool ok() const { return !problem; }
};

// What a write to `path` would meet, without making or changing anything. An empty file counts as
// of every kind: nothing in it can be lost.
OutputCheck examineOutput(const QString &path, const OutputKind &kind,
                          Overwrite overwrite = Overwrite::SameKind);
// The same, and the folder tried as the write will use it, with a scratch file made and removed
// again: what a program checks before it starts work whose result would otherwise be lost.
OutputCheck prepareOutput(const QString &path, const OutputKind &kind,
                          Overwrite overwrite = Overwrite::SameKind);

struct FileWrite {
    std::optional<FileProblem> problem;
    bool ok() const { return !problem; }
};

// Creates or replaces the file at `path` with `bytes`. On any refusal or error the path is left as
// it was, and no scratch file stays behind.
FileWrite writeOutput(const QString &path, const QByteArray &bytes, const OutputKind &kind,
                      Overwrite overwrite = Overwrite::SameKind);

struct FileAppend {
    std::unique_ptr<QFile> file; // open for reading and appending, unbuffered; null on failure
    std::optional<FileProblem> problem;
    bool appends = false; // rows go on under an existing file's start
    bool ok() const { return file != nullptr; }
};

// Opens a file that grows, such as a CSV log, for appending: every write goes to its end as one
// system call. A missing or empty file (or, forced, a file of another kind) is first made anew
// with `start` (its header) through writeOutput; a file of the kind is appended to as it is.
FileAppend openOutputForAppend(const QString &path, const OutputKind &kind, const QByteArray &start,
                               Overwrite overwrite = Overwrite::SameKind);

} // namespace qmx
