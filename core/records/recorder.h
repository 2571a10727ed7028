#pragma once
// Keeps records on this machine and sends them to the shared database, on two threads of its own
// so that neither a write nor the other waits: the keeper adds each record to the local file
// (committed to disk), the sender sends what waits there, oldest first, when a shared database is
// set up. A write never fails because of the records; what the store could not do comes back as
// a signal.
//
// No record is lost on any path: while another program holds the local file, records go to the
// folder of records waiting for it (records-waiting/ beside the file, one file per record,
// written whole or not at all), and the keeper takes them into the file when it is free again.

#include "record_store.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qmx {

// Where a record is when keep() returns.
enum class Kept : std::uint8_t {
    InFile,   // committed in the local file
    InFolder, // written to the folder of records waiting for the file (another program held it)
    NotKept,  // neither: the problem says why; the recorder still holds it and tries again
};

struct KeepOutcome {
    Kept where = Kept::NotKept;
    std::optional<StoreProblem> problem; // why it is not in the file
};

// What still waits when a call ends, counted afresh.
struct RecordsTally {
    // Records kept in the local file that the shared database has not confirmed; nullopt when
    // the file could not be asked (another program holds it).
    std::optional<int> forShared;
    int forFile = 0; // records in the folder that waits for the local file
    int notKept = 0; // records held in memory only: lost when the program ends
};

// One round of sending what waits in the local file to the shared database.
struct SendRound {
    int sent = 0;
    bool complete = false;               // nothing waits any more
    bool sharedFailed = false;           // the shared database failed: connect afresh next time
    std::optional<StoreProblem> problem; // why the round stopped early
};

// Sends the records waiting in `local` to `shared`, oldest first, in batches, until none wait,
// `stop` is set, or a store fails; each batch is marked sent once the shared database has it
// (a record sent but not marked is sent again and kept once there). `onBatch` hears the ids.
SendRound sendWaitingRecords(RecordStore &local, RecordStore &shared, const std::atomic<bool> *stop,
                             const std::function<void(const QStringList &)> &onBatch = {});

// One turn of taking the waiting folder's records into the local file, oldest name first; each
// record's file goes once the record is committed.
struct Intake {
    int taken = 0;
    bool more = false;                       // records are left for another turn
    std::optional<StoreProblem> fileProblem; // the file did not take one: the rest stay
    std::vector<StoreProblem> strayFiles;    // files there that are no record (left as they are)
};
Intake takeInWaitingFolder(RecordStore &local, const QString &folder, int most);

class Recorder : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString localPath;                         // empty: RecordStore::defaultLocalPath()
        std::optional<SharedStoreSettings> shared; // none: records stay local
        int retryMs = 30000;     // how often a held file or an unreachable server is tried again
        LocalStoreOptions local; // how the local file is used
    };

    explicit Recorder(Options options, QObject *parent = nullptr);
    // Keeps what was handed over (in the file, or in the waiting folder when the file is held)
    // and ends a send under way at once; what was not sent waits in the file for the next time.
    ~Recorder() override;

    // The folder of records waiting for the local file at `localPath` (empty: the default).
    static QString waitingFolder(const QString &localPath);
    // The local file this recorder keeps its records in.
    QString localPath() const;

    // Returns at once; the record is kept on the keeper's thread.
    void record(UnitRecord r);
    // Returns once the record is kept: in the file, or, when another program holds the file
    // until `deadline` (and for the rest of this recorder's life once it has), in the waiting
    // folder. Callable from any thread; the caller shows the record's id only after this.
    KeepOutcome keep(UnitRecord r, QDeadlineTimer deadline);
    // Sends what waits until `deadline` (at once when no shared database is set up), then stops
    // any send under way and counts what still waits. For a program about to end.
    RecordsTally finish(QDeadlineTimer deadline);
    // Waits, with the event loop running, until every record handed over is in the local file
    // (or the waiting folder) and a send was tried after it; false when msec passed first.
    bool flush(int msec);

signals:
    // The record is in the local file (or, `inFile` false, in the waiting folder).
    void kept(const QString &id, bool inFile);
    // The shared database confirmed these records.
    void sent(const QStringList &ids);
    // What the store could not do; given again only when it changes.
    void problem(const qmx::StoreProblem &p);
    // The store works again after a problem.
    void recovered();
    // How many records wait in the local store for the shared one.
    void waitingChanged(int count);

private:
    struct Threads;
    std::unique_ptr<Threads> m_threads;
};

} // namespace qmx
