#pragma once
// A log of every reading: one row per tick in the row format of every CSV log (reading_row.h),
// appended to a file. Each row goes to the system in one write as its tick ends, so a program
// killed at any moment leaves every earlier row complete. The window's log and the command
// line's monitor --csv both write through it, so both refuse the same files. No widgets.

#include "output_file.h"
#include "reading_row.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace qmx {

// The bytes before UTF-8 text that make a spreadsheet read it as UTF-8.
QByteArray utf8ByteOrderMark();

// A log of readings: its first line is the header, with or without a byte-order mark before it.
OutputKind readingsLogKind();

class CsvLog : public QObject {
    Q_OBJECT
public:
    struct Start {
        std::optional<FileProblem> problem; // refused, or the file cannot be written
        bool appends = false; // a log of this format is there: the rows go on under its header
        bool ok() const { return !problem; }
        // A file with other content: its first line is not the header.
        bool foreign() const { return problem && problem->fault == FileFault::OtherKind; }
    };

    // How a new file starts. A spreadsheet takes a file without a byte-order mark for the
    // system's code page and garbles its Chinese; a script wants the header as the first bytes.
    enum class NewFile { Plain, WithByteOrderMark };

    explicit CsvLog(QObject *parent = nullptr);
    ~CsvLog() override;

    // What start() would do with `path`, without creating, changing or waiting on anything:
    // refused (and why), or ok with `appends` telling whether rows would go under an existing
    // log's header.
    static Start examine(const QString &path);

    // Starts logging into `path` (ending a log that runs): a new or empty file gets the header,
    // a log of this format gets the rows appended (with or without a byte-order mark before its
    // header), anything else is refused untouched; a file of other content is replaced by a new
    // log only when `overwrite` says so.
    Start start(const QString &path, NewFile newFile = NewFile::Plain,
                Overwrite overwrite = Overwrite::SameKind);
    void stop();

    bool running() const { return m_file != nullptr; }
    QString path() const { return m_path; }
    int rowsWritten() const { return m_rows; }

    // Appends the row while a log runs. A failed write stops the log and says why in failed().
    void append(const ReadingRow &row);

signals:
    void changed(); // started, a row written, stopped
    void failed(const QString &path, const QString &why);

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
    int m_rows = 0;
    bool m_needsLineEnd = false; // the file ended without one (a row cut off before our time)
};

} // namespace qmx
