#pragma once
// Where the records live: an SQLite file on this machine by default
// ($XDG_DATA_HOME/qmx920/records.sqlite, through Qt SQL), or a PostgreSQL database a whole line
// shares (through libpq, whose every wait has a deadline). Both hold the same tables; a record's
// id is its key, so adding one twice keeps one.
//
// A store is used on the thread that opened it (Qt SQL's connections belong to their thread).

#include "unit_record.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace qmx {

// Why the store could not do what was asked.
enum class StoreFault : std::uint8_t {
    NoDriver,     // Qt SQL has no driver for it on this machine: detail names the driver
    CannotOpen,   // the file or its folder cannot be made or opened: detail is the path
    Damaged,      // not a database of this tool, or its file is corrupt: detail is the path
    Locked,       // another program holds the file and did not let go in time
    NewerSchema,  // made by a newer version of this tool: schemaVersion says which
    DiskFull,     // the disk has no room for the record
    Unreachable,  // the server did not answer in time: detail is host and port
    LoginRefused, // the server refused the user or the password
    NoDatabase,   // the server has no such database: detail is its name
    BadSettings,  // the settings file cannot be used: detail is the file, settings says why
    QueryFailed,  // anything else the database said: reason holds its words
};

// What is wrong with the shared database's settings file.
enum class SettingsFault : std::uint8_t {
    None,
    NotAFile,   // a folder, a pipe or a device at the path, or far too large for settings
    Unreadable, // reason: the system's words
    BadLine,    // line; reason: its key, empty when the line is not "key = value"
    Repeated,   // line; reason: the key given a second time
    BadValue,   // line; reason: the key whose value cannot be used (a port outside 1-65535)
    Missing,    // reason: the key that must be there (host, database)
    Password,   // a password written in it, at line (0: inside the options given)
    BadOptions, // reason: what libpq says of the options
};

// Every problem names its detail (the file, the host or the database); a call that answers
// "nothing" without a problem sets *why to an empty StoreProblem, so an empty detail means none.
struct StoreProblem {
    StoreFault fault = StoreFault::QueryFailed;
    QString detail;
    QString reason;        // the database's or the system's own words, where it gave any
    int schemaVersion = 0; // NewerSchema
    int line = 0;          // BadSettings: the line at fault, counted from 1; 0 for none
    SettingsFault settings = SettingsFault::None; // BadSettings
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
                                                            const QString &file, StoreProblem *why);

struct RecordFilter {
    QString serial;                 // exact; empty: any
    QString port;                   // "COM5" exact; empty: any
    std::optional<QDateTime> since; // at or after
    std::optional<QDateTime> until; // at or before
    std::optional<RecordResult> result;
    std::optional<RecordKind> kind;
    int limit = 0; // how many a caller wants in all; 0: every one
};

// Where a record stands in "newest first": its time in UTC (to the millisecond) and its id. A
// page that ends at a record is followed by the records after it, however many came in since.
struct RecordKey {
    QString timeUtc; // "2026-03-01T08:30:00.000Z": its text order is the time's
    QString id;
    static RecordKey of(const UnitRecord &r);
    // Newest first: a record "before" another is shown first.
    bool shownBefore(const RecordKey &other) const;
    bool operator==(const RecordKey &) const = default;
};

// A record as a store gives it: on this machine's file it may still wait for the shared database.
struct FoundRecord {
    UnitRecord record;
    bool waiting = false;
    bool operator==(const FoundRecord &) const = default;
};

// Which of a file's records a page holds.
enum class RecordsOf : std::uint8_t {
    All,
    Waiting, // those the shared database has not confirmed yet
};

// How the local file is used; the defaults are the program's, tests shorten them.
struct LocalStoreOptions {
    int busyTimeoutMs = 5000; // how long a call waits for another program that holds the file,
                              // when no deadline of its own says otherwise
    int maxPageCount = 0;     // a ceiling on the file's pages (0: none), to stand for a full disk
};

class RecordStore {
public:
    static constexpr int SchemaVersion = 2;
    // How long a call to the shared database waits for an answer when no deadline is set.
    static constexpr int SharedWaitMs = 10000;

    virtual ~RecordStore() = default;
    // The local file, made with its folder when missing; the default path when none is given.
    // Waits for a file another program holds until `deadline` at most.
    static std::unique_ptr<RecordStore> openLocal(const QString &path, StoreProblem *why);
    static std::unique_ptr<RecordStore>
    openLocal(const QString &path, const LocalStoreOptions &options, StoreProblem *why,
              QDeadlineTimer deadline = QDeadlineTimer::Forever);
    static QString defaultLocalPath();
    // The shared database; the tables are made or brought up to date when needed. Gives up at
    // `deadline` (SharedWaitMs when none), and at once when `stop` is set.
    static std::unique_ptr<RecordStore>
    openShared(const SharedStoreSettings &s, StoreProblem *why,
               QDeadlineTimer deadline = QDeadlineTimer::Forever,
               const std::atomic<bool> *stop = nullptr);

    // Every wait of the calls that follow (for a file another program holds, for a server that
    // does not answer) ends by `deadline`: one bound for a whole call of the program, however
    // many statements it takes. Forever (the default): each call waits its own default at most.
    virtual void setDeadline(QDeadlineTimer deadline) = 0;

    // Adds the record; a record whose id is already there is left as it is (true). On the local
    // file it is committed to disk when this returns, and waits for the shared database.
    virtual bool add(const UnitRecord &r, StoreProblem *why) = 0;
    // Up to `count` records that match (`f.limit` is the caller's), newest first, starting after
    // `after` when given. A row this version cannot read is a problem, never skipped.
    virtual std::optional<std::vector<FoundRecord>> page(const RecordFilter &f,
                                                         const std::optional<RecordKey> &after,
                                                         int count, StoreProblem *why,
                                                         RecordsOf which = RecordsOf::All) = 0;
    // nullopt with no problem set: there is no such record.
    virtual std::optional<UnitRecord> byId(const QString &id, StoreProblem *why) = 0;

    // The local store keeps what the shared one has not confirmed yet, oldest first.
    virtual std::optional<std::vector<UnitRecord>> waiting(int limit, StoreProblem *why) = 0;
    virtual bool markSent(const std::vector<QString> &ids, StoreProblem *why) = 0;
    virtual std::optional<int> waitingCount(StoreProblem *why) = 0;
};

} // namespace qmx
