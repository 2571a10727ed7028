#pragma once
// Finding records, a page at a time, for the History window and `history` alike: the shared
// database when one is set up and answers (this machine's records that still wait for it are
// sent first, and any that could not be are shown beside its own, marked), else this machine's
// file, every record that waits marked. Newest first; a page never reads more than it shows, so
// a million records cost what a page does. Every wait ends by the caller's deadline.
//
// A finder is used on one thread (its stores belong to the thread that opened them).

#include "record_store.h"

#include <memory>
#include <optional>
#include <vector>

namespace qmx {

struct FinderSource {
    QString localPath; // empty: RecordStore::defaultLocalPath()
    // Whether the shared database's settings file is read. `shared`, when given, is used
    // instead of the file (a test's server).
    bool sharedFirst = true;
    std::optional<SharedStoreSettings> shared;
    LocalStoreOptions local;
};

enum class PageSource : std::uint8_t {
    Shared, // the shared database, with this machine's waiting records beside
    Local,  // this machine's file
    None,   // nothing could be read, or nothing was ever recorded here
};

struct RecordPage {
    std::vector<FoundRecord> records;
    bool more = false; // more records match after these
    PageSource from = PageSource::None;
    // Nothing could be read: why.
    std::optional<StoreProblem> problem;
    // The shared database is set up but was not read (its settings, or the server): why. The
    // records are this machine's alone.
    std::optional<StoreProblem> sharedProblem;
    // This machine's file could not be read beside the shared database: why. Its waiting
    // records are missing from the page.
    std::optional<StoreProblem> localProblem;
    int sent = 0; // records of this machine that went to the shared database for this search
};

class RecordFinder {
public:
    // How long the window waits for a search before it shows this machine's records instead.
    static constexpr int SearchWaitMs = 5000;
    // A page after the first, and a record by its id: each waits this long at most.
    static constexpr int PageWaitMs = RecordStore::SharedWaitMs;

    explicit RecordFinder(FinderSource source);
    ~RecordFinder();
    RecordFinder(const RecordFinder &) = delete;
    RecordFinder &operator=(const RecordFinder &) = delete;

    // A new search: the first `count` records that match. The shared database is tried afresh
    // on each search, so one that comes back is used again.
    RecordPage first(const RecordFilter &f, int count, QDeadlineTimer deadline);
    // The `count` records after the last page given, from where that page came.
    RecordPage next(int count, QDeadlineTimer deadline);
    // One record, from where a search would read; nullopt with no problem when there is none.
    // `sharedProblem` says why this machine's file was read instead of the shared database.
    std::optional<UnitRecord> byId(const QString &id, QDeadlineTimer deadline, StoreProblem *why,
                                   std::optional<StoreProblem> *sharedProblem);

private:
    // The shared database's settings: none set up, or why they cannot be used.
    std::optional<SharedStoreSettings> sharedSettings(std::optional<StoreProblem> *why) const;
    bool openShared(QDeadlineTimer deadline, std::optional<StoreProblem> *why);
    // This machine's file; null with no problem when there is none yet (reading makes nothing).
    bool openLocal(QDeadlineTimer deadline, std::optional<StoreProblem> *why);
    RecordPage read(int count, QDeadlineTimer deadline);

    FinderSource m_source;
    std::unique_ptr<RecordStore> m_shared, m_local;
    RecordFilter m_filter;
    std::optional<RecordKey> m_after; // where the last page ended
    PageSource m_from = PageSource::None;
    bool m_sharedSetUp = false;
};

} // namespace qmx
