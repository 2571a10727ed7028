#pragma once
// Backups of what a controller held before a write: one JSON file per write in
// $XDG_DATA_HOME/qmx920/backups, named YYYYMMDD-HHMMSS-COMn.json, the 200 written last kept.

#include "controller_values.h"
#include "output_file.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace qmx {

// What wrote the values a backup keeps the controller's earlier values of.
enum class BackupMadeBy : std::uint8_t {
    Unknown,         // a backup from before this was kept, or another program's
    PageWrite,       // the window's parameter page
    CorrectionWrite, // the window's voltage corrections
    CommandLine,     // qmx920-cli write
};
// "page_write", "correction_write", "cli_write", "" for Unknown: the backup file's made_by.
QString backupMadeByName(BackupMadeBy m);

struct Backup {
    ControllerValues values;       // items 1 to 19 as read before the write
    QString port;                  // "COM3"
    QDateTime time;                // when it was read
    std::optional<quint8> version; // the controller's software version times ten, when known
    QString serial;                // the unit's serial as the operator gave it; empty: none
    BackupMadeBy madeBy = BackupMadeBy::Unknown;
    bool operator==(const Backup &) const = default;
};

// Why a backup could not be kept, or a file is not a backup.
enum class BackupFault {
    FolderNotMade, // detail: the folder
    NotRegular,    // something other than a regular file stands at the path
    System,        // detail: the system's reason
    TooLarge,
    NotJson, // detail: the JSON parser's reason
    NotOurs, // no format of this tool
    NoTime,
    BadItem,     // an item or value out of range
    MissingItem, // item: which
    BadVersion,
    RemovedByPruning, // the file just written was gone again after the folder was tidied
    LockRefused,      // detail: the lock file, which is not a regular file or cannot be made
};

struct BackupProblem {
    BackupFault fault = BackupFault::System;
    QString detail;
    std::uint8_t item = 0;
    QString reason;                  // the system's own words, where it gave any
    std::optional<FileProblem> file; // LockRefused: what is wrong with the lock's file
    bool operator==(const BackupProblem &) const = default;
};

// Items by number with their names, the corrections, the version, the port, the time, and the
// unit's serial and what made the backup when known.
QJsonObject backupToJson(const Backup &b);
// nullopt, with the reason in `why`, for anything that is not such an object.
std::optional<Backup> backupFromJson(const QJsonObject &o, BackupProblem *why);
// A backup's file, recognised by its format.
OutputKind backupFileKind();

struct BackupEntry {
    QString path;
    QDateTime time;
    QString port;
    std::optional<quint8> version;
    QString serial;
    BackupMadeBy madeBy = BackupMadeBy::Unknown;
    ControllerValues values;
};

struct BackupPlacing; // a backup on its way from its bytes on disk to its name

class BackupStore {
public:
    static constexpr int Kept = 200;
    // The names of the backups in the order this tool wrote them, oldest first: pruning goes by
    // it, never by the names' times, which a clock set back puts out of order.
    static constexpr char OrderFile[] = "written-order.txt";
    // Writers take turns at the folder by this file; it is never waited on for longer than this.
    static constexpr char LockFile[] = "/.lock";
    static constexpr int TurnWaitMs = 5000;
    // Backups are small; anything longer is not one of ours.
    static constexpr qint64 FileLimit = qint64(64) * 1024;

    // The folder the backups go to; by default $XDG_DATA_HOME/qmx920/backups.
    explicit BackupStore(QString dir = defaultDir());
    static QString defaultDir();
    const QString &dir() const { return m_dir; }

    // Writes the backup completely or not at all, then keeps only the Kept written last (the one
    // just written always among them). The file's path, or empty with the reason in `why`.
    QString save(const Backup &b, BackupProblem *why);
    // Newest first; files that are not backups are left out.
    QList<BackupEntry> list() const;
    std::optional<Backup> load(const QString &path, BackupProblem *why) const;

private:
    // One turn for the backups of this process waiting to be named: the lock that keeps other
    // processes out, then naming, then tidying once.
    void takeTurn(const std::vector<BackupPlacing *> &batch) const;
    void prune(const QStringList &justWritten) const;

    QString m_dir;
};

} // namespace qmx
