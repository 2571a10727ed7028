#pragma once
// Where the records live: an SQLite file on this machine by default
// ($XDG_DATA_HOME/qmx920/records.sqlite), or a PostgreSQL database a whole line shares. Both hold
// the same table through Qt SQL; a record's id is its key, so adding one twice keeps one.
//
// A store is used on the thread that opened it (Qt SQL's connections belong to their thread).

#include "unit_record.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace qmx {

// Why the store could not do what was asked.
enum class StoreFault : std::uint8_t {
    NoDriver,       // Qt SQL has no driver for it on this machine: detail names the driver
    CannotOpen,     // the file or its folder cannot be made or opened: detail is the path
    Damaged,        // not a database of this tool, or its file is corrupt: detail is the path
    Locked,         // another program holds the file and did not let go in time
    NewerSchema,    // made by a newer version of this tool: schemaVersion says which
    DiskFull,       // the disk has no room for the record
    Unreachable,    // the server did not answer: detail is host and port
    LoginRefused,   // the server refused the user or the password
    NoDatabase,     // the server has no such database: detail is its name
    BadSettings,    // the settings file cannot be used: detail is the file, line is where
    QueryFailed,    // anything else the database said: reason holds its words
};

// Every problem names its detail (the file, the host or the database); a call that answers
// "nothing" without a problem sets *why to an empty StoreProblem, so an empty detail means none.
struct StoreProblem {
    StoreFault fault = StoreFault::QueryFailed;
    QString detail;
    QString reason;        // the database's or the system's own words, where it gave any
    int schemaVersion = 0; // NewerSchema
    int line = 0;          // BadSettings
    bool operator==(const StoreProblem &) const = default;
};

// A shared PostgreSQL database, as the settings file names it. There is no password here: libpq
// takes it from its usual places (~/.pgpass, PGPASSFILE, PGPASSWORD), never the tool's files.
struct SharedStoreSettings {
    QString host; // a host name, an address, or a Unix socket's folder (starts with '/')
    int port = 5432;
    QString database;
    QString user;
    QString options; // further libpq connection options ("sslmode=require"), passed as they are
    QString file;    // the settings file it came from, for messages
    bool operator==(const SharedStoreSettings &) const = default;
};

// The settings file: $XDG_CONFIG_HOME/qmx920/records.ini for this user, else
// /etc/qmx920/records.ini for the machine. nullopt with no problem: no shared store is set up.
// A file that cannot be used (not a regular file, a bad line, a password in it) is a problem.
std::optional<SharedStoreSettings> loadSharedStoreSettings(StoreProblem *why);
std::optional<SharedStoreSettings> parseSharedStoreSettings(const QByteArray &text,
                                                            const QString &file,
                                                            StoreProblem *why);

struct RecordFilter {
    QString serial;                   // exact; empty: any
    QString port;                     // "COM5" exact; empty: any
    std::optional<QDateTime> since;   // at or after
    std::optional<QDateTime> until;   // at or before
    std::optional<RecordResult> result;
    std::optional<RecordKind> kind;
    int limit = 0;                    // 0: all
};

// How the local file is used; the defaults are the program's, tests shorten them.
struct LocalStoreOptions {
    int busyTimeoutMs = 5000; // how long to wait for another program that holds the file
    int maxPageCount = 0;     // a ceiling on the file's pages (0: none), to stand for a full disk
};

class RecordStore {
public:
    static constexpr int SchemaVersion = 1;

    virtual ~RecordStore() = default;
    // The local file, made with its folder when missing; the default path when none is given.
    static std::unique_ptr<RecordStore> openLocal(const QString &path, StoreProblem *why);
    static std::unique_ptr<RecordStore> openLocal(const QString &path,
                                                  const LocalStoreOptions &options,
                                                  StoreProblem *why);
    static QString defaultLocalPath();
    // The shared database; the table is made when missing. Fails within a few seconds when the
    // server does not answer.
    static std::unique_ptr<RecordStore> openShared(const SharedStoreSettings &s,
                                                   StoreProblem *why);

    // Adds the record; a record whose id is already there is left as it is (true).
    virtual bool add(const UnitRecord &r, StoreProblem *why) = 0;
    // Newest first.
    virtual std::optional<std::vector<UnitRecord>> find(const RecordFilter &f,
                                                         StoreProblem *why) = 0;
    // nullopt with no problem set: there is no such record.
    virtual std::optional<UnitRecord> byId(const QString &id, StoreProblem *why) = 0;

    // The local store keeps what the shared one has not confirmed yet, oldest first.
    virtual std::optional<std::vector<UnitRecord>> waiting(int limit, StoreProblem *why) = 0;
    virtual bool markSent(const std::vector<QString> &ids, StoreProblem *why) = 0;
    virtual std::optional<int> waitingCount(StoreProblem *why) = 0;
};

} // namespace qmx
