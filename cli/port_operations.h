#pragma once
// The operations of the command line on one controller, each on a link that is already open:
// read, write, diff, a switching command and the monitor. Each gives the port's report: its
// status, its human lines and its JSON object. They use the window's own core (the replies'
// decoders and checks, the write plan, the checked write, the file format, the sampling cycle);
// nothing about frames, checks or files is decided here.

#include "backup_store.h"
#include "cli_request.h"
#include "controller_values.h"
#include "file_access.h"
#include "link.h"
#include "reading_row.h"
#include "unit_record.h"

#include <QJsonObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qmx::cli {

struct PortReport {
    QString port; // "COM3"
    Status status = Status::Ok;
    QStringList lines; // each starts with the port
    QJsonObject json;  // everything, for scripts
    QByteArray file;   // -o -: the file's bytes, for standard output
    // What the records keep of a write, a diff that reached the port, or a report. The caller
    // fills in who made it, the port's location, the serial and the file given.
    std::optional<UnitRecord> record;
};

// One JSON object as one line of output.
QByteArray jsonLine(const QJsonObject &o);

// What a file gives a write or a diff, checked before any port is opened.
struct FileValues {
    ControllerValues config; // every field of the file, by item
    // The items the file sets, in the write's order, as the numbers sent: 2, 6 to 10, 17 to 19
    // (items 1 and 3 are not in a file), then 11 to 16 with --corrections.
    std::vector<std::pair<std::uint8_t, quint16>> items;
    QString sha256; // of the file's bytes as read, lower-case hex
};

// Loads the request's file and takes every value a write would send from it, each checked as a
// number against its item's range. nullopt with the message (naming the field or value) when the
// file does not load or a value cannot be sent: nothing may go out then.
std::optional<FileValues> loadFileValues(const Request &r, QString *error);

// The item sequence of a write: the eleven parameters in the window's order, then the
// corrections when asked.
std::vector<std::uint8_t> writeItems(bool corrections);

// The words scripts read for why a port failed (JSON "reason").
const char *reasonName(ReadFault fault);
const char *reasonName(PortError::Kind kind);

// Why the file -o names for `port` could not be written, checked before anything is sent: the
// folder missing or closed to this user, or something other than a regular file there.
std::optional<QString> outputProblem(const Request &r, const QString &port);
// "FILE: why", and for a file of another kind how to replace it.
QString fileRefusedText(const QString &name, const FileProblem &p, Language l);

PortReport readController(Link &link, const Request &r, const QString &port);

// write --dry-run: the frames the write would send, in order, without a port. Items 1 and 3
// not given with --set go as the controller holds them, which only the read before the write
// tells.
PortReport dryRunWrite(const Request &r, const FileValues &file, const QString &port);

using Progress = std::function<void(int done, int total, std::uint8_t item)>;
// store: where backups go (nullptr with --no-backup).
PortReport writeController(Link &link, const Request &r, const FileValues &file,
                           const QString &port, BackupStore *store, const Progress &progress);

PortReport diffController(Link &link, const Request &r, const FileValues &file,
                          const QString &port);

PortReport switchController(Link &link, const Request &r, const QString &port);

// The window's commissioning report of this controller, saved as the PDF -o names. Needs a
// QGuiApplication (the report's fonts).
PortReport reportController(Link &link, const Request &r, const QString &port,
                            const QString &toolVersion);

// The sampling cycle on the link, one row per tick to onRow, until --count ticks, --seconds or
// stop(). A tick without any reply makes the status 3.
class MonitorRun : public QObject {
    Q_OBJECT
public:
    MonitorRun(Link &link, const Request &r, QString port,
               std::function<void(const ReadingRow &)> onRow, QObject *parent = nullptr);
    PortReport run();
    // From the link's thread: ends the run at once; a tick cut short gives no row.
    void stop();

private:
    Link &m_link;
    const Request &m_request;
    QString m_port;
    std::function<void(const ReadingRow &)> m_onRow;
    std::function<void()> m_stop;
};

// A row without any reading in it: the controller answered nothing in that tick.
bool isEmptyRow(const ReadingRow &row);
// The row as one human line, starting with its port.
QString monitorLine(const ReadingRow &row, Language l);

} // namespace qmx::cli
