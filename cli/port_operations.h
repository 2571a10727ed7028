#pragma once
// The operations of the command line on one controller, each on a link that is already open:
// read, write, diff, a switching command, the report and the monitor. Each runs and gives the
// port's typed result (port_results.h); the printers put it into words. They use the window's
// own core (the replies' decoders and checks, the write plan, the checked write, the file format,
// the sampling cycle); nothing about frames, checks or files is decided here.

#include "backup_store.h"
#include "cli_inputs.h"
#include "cli_request.h"
#include "link.h"
#include "port_results.h"
#include "reading_row.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace qmx::cli {

// Why the file -o names for `port` could not be written, checked before anything is sent: the
// folder missing or closed to this user, or something other than a regular file there.
std::optional<QString> outputProblem(const Request &r, const QString &port);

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
    MonitorRun(Link &link, const Request &r, PortDevice device,
               std::function<void(const ReadingRow &)> onRow, QObject *parent = nullptr);
    PortReport run();
    // From the link's thread: ends the run at once; a tick cut short gives no row.
    void stop();

private:
    Link &m_link;
    const Request &m_request;
    PortDevice m_device;
    QString m_port;
    std::function<void(const ReadingRow &)> m_onRow;
    std::function<void()> m_stop;
};

} // namespace qmx::cli
