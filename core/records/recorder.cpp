#include "recorder.h"

#include "file_access.h"
#include "output_file.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace qmx {

namespace {

// How many waiting records go to the shared database per round, and how many records of the
// waiting folder go into the file per turn of the keeper (so that a keep() never queues behind a
// long intake).
constexpr int SendBatch = 100;
constexpr int IntakeBatch = 100;

// A waiting record's file holds one record's JSON object; its name is the record's fresh id, so
// anything else standing there is refused, not replaced.
bool isWaitingRecord(const QByteArray &head) {
    return head.startsWith("{\"") && head.contains("\"id\"");
}

OutputKind waitingRecordKind() {
    return {FileKind::WaitingRecord, 4096, isWaitingRecord};
}
// A record file is a few kilobytes; anything far larger in the folder is not one of ours.
constexpr qint64 MostRecordFileBytes = qint64(1024) * 1024;
// How long the end of a recorder (or of a call) waits for the local file and a stopped send.
constexpr int SettleMs = 1000;
constexpr int StopMs = 400;
constexpr int CountMs = 200;

enum class Side : std::uint8_t { Local, Shared };

// What the store could not do, on either side, said once each: a side that recovers gives the
// other side's trouble again, or "recovered" when there is none. Both threads report here.
class ProblemBoard {
public:
    explicit ProblemBoard(Recorder *owner) : m_owner(owner) {}

    void set(Side side, const StoreProblem &p) {
        const std::lock_guard lock(m_mutex);
        std::optional<StoreProblem> &slot = side == Side::Local ? m_local : m_shared;
        // The same trouble in other words (a lost connection, then a refused one) is not news.
        if (slot && slot->fault == p.fault && slot->detail == p.detail &&
            slot->schemaVersion == p.schemaVersion && slot->line == p.line)
            return;
        slot = p;
        emit m_owner->problem(p);
    }

    void clear(Side side) {
        const std::lock_guard lock(m_mutex);
        std::optional<StoreProblem> &slot = side == Side::Local ? m_local : m_shared;
        if (!slot)
            return;
        slot.reset();
        const std::optional<StoreProblem> &other = side == Side::Local ? m_shared : m_local;
        if (other)
            emit m_owner->problem(*other);
        else
            emit m_owner->recovered();
    }

private:
    Recorder *m_owner;
    std::mutex m_mutex;
    std::optional<StoreProblem> m_local, m_shared;
};

// A caller of keep() or flush() waiting for its answer on another thread.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    KeepOutcome outcome;
    QEventLoop *loop = nullptr; // flush, finish: the waiting thread's loop, while it waits

    void answer(KeepOutcome o = {}) {
        const std::lock_guard lock(mutex);
        outcome = std::move(o);
        done = true;
        cv.notify_all();
        if (loop)
            QMetaObject::invokeMethod(loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    // Runs `loop` until answered or `deadline`; true when answered.
    bool waitWith(QEventLoop &eventLoop, QDeadlineTimer deadline) {
        {
            const std::lock_guard lock(mutex);
            if (done)
                return true;
            loop = &eventLoop;
        }
        QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), &eventLoop,
                           &QEventLoop::quit);
        eventLoop.exec();
        const std::lock_guard lock(mutex);
        loop = nullptr;
        return done;
    }
};

class Sender;

// The keeper and the sender each open the local file; the first opening of a new file sets its
// journal and schema, and two connections doing so at once can make one of them fail at once as
// busy (SQLite refuses to wait where both would), which the keeper would take for another program
// holding the file. So they open it one at a time; past the caller's deadline it goes ahead alone.
class LocalOpening {
public:
    std::unique_ptr<RecordStore> open(const Recorder::Options &options, StoreProblem *why,
                                      QDeadlineTimer deadline) {
        bool mine = true;
        if (deadline.isForever())
            m_turn.lock();
        else
            mine = m_turn.try_lock_for(
                std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        auto store = RecordStore::openLocal(options.localPath, options.local, why, deadline);
        if (mine)
            m_turn.unlock();
        return store;
    }

private:
    std::timed_mutex m_turn;
};

// Lives on the keeper's thread and owns its connection to the local file.
class Keeper : public QObject {
public:
    Keeper(Recorder *owner, const Recorder::Options &options, ProblemBoard &board,
           LocalOpening &opening)
        : m_owner(owner), m_options(options), m_board(board), m_opening(opening),
          m_folder(Recorder::waitingFolder(options.localPath)), m_retry(new QTimer(this)) {
        m_retry->setInterval(std::max(1, m_options.retryMs));
        connect(m_retry, &QTimer::timeout, this, [this] {
            m_fileHeld = false; // try the file again
            work();
        });
    }

    Sender *sender = nullptr;
    std::atomic<int> pendingCount = 0;

    void take(UnitRecord r) {
        m_pending.push_back(std::move(r));
        pendingCount = int(m_pending.size());
        work();
    }

    KeepOutcome keep(const UnitRecord &r, QDeadlineTimer deadline) {
        KeepOutcome o = settle(r, deadline);
        if (o.where == Kept::NotKept) {
            m_pending.push_back(r);
            pendingCount = int(m_pending.size());
            startRetry();
        }
        afterAdding();
        return o;
    }

    void addFlushWaiter(std::shared_ptr<Waiter> w) {
        m_flushes.push_back(std::move(w));
        work();
    }

    // Everything the keeper does on its own comes through here: take in the waiting folder,
    // keep what was handed over, and keep trying while something is left.
    void work() {
        if (!m_fileHeld)
            intake(QDeadlineTimer(m_options.local.busyTimeoutMs));
        settlePending(QDeadlineTimer(m_options.local.busyTimeoutMs));
        afterAdding();
        answerFlushes();
        if (!m_pending.empty() || m_fileHeld || m_localProblem)
            startRetry();
        else
            m_retry->stop();
    }

    // The last turn: what was handed over goes into the file by `deadline` or into the folder,
    // and the connection is let go.
    void finish(QDeadlineTimer deadline) {
        settlePending(deadline);
        afterAdding();
        answerFlushes();
        m_retry->stop();
        m_local.reset();
    }

    void settlePending(QDeadlineTimer deadline) {
        while (!m_pending.empty()) {
            if (settle(m_pending.front(), deadline).where == Kept::NotKept)
                break;
            m_pending.pop_front();
        }
        pendingCount = int(m_pending.size());
    }

private:
    void startRetry() {
        if (!m_retry->isActive())
            m_retry->start();
    }

    // Into the file by `deadline`; else into the folder; else not kept.
    KeepOutcome settle(const UnitRecord &r, QDeadlineTimer deadline) {
        KeepOutcome o;
        StoreProblem why;
        if (!m_fileHeld && addToFile(r, deadline, &why)) {
            o.where = Kept::InFile;
            ++m_settled;
            emit m_owner->kept(r.id, true);
            return o;
        }
        if (m_fileHeld && !m_localProblem)
            why = StoreProblem{StoreFault::Locked, localPath(), {}, 0, 0, SettingsFault::None};
        else if (m_fileHeld)
            why = *m_localProblem;
        o.problem = why;
        StoreProblem folderWhy;
        if (toFolder(r, &folderWhy)) {
            o.where = Kept::InFolder;
            ++m_settled;
            emit m_owner->kept(r.id, false);
            return o;
        }
        m_board.set(Side::Local, folderWhy);
        o.problem = folderWhy;
        return o;
    }

    QString localPath() const {
        return m_options.localPath.isEmpty() ? RecordStore::defaultLocalPath()
                                             : m_options.localPath;
    }

    bool open(QDeadlineTimer deadline, StoreProblem *why) {
        if (m_local)
            return true;
        m_local = m_opening.open(m_options, why, deadline);
        return m_local != nullptr;
    }

    bool addToFile(const UnitRecord &r, QDeadlineTimer deadline, StoreProblem *why) {
        bool ok = open(deadline, why);
        if (ok) {
            m_local->setDeadline(deadline);
            ok = m_local->add(r, why);
            m_local->setDeadline(QDeadlineTimer::Forever);
        }
        if (ok) {
            m_addedToFile = true;
            m_localProblem.reset();
            m_board.clear(Side::Local);
            return true;
        }
        noteFileProblem(*why);
        return false;
    }

    void noteFileProblem(const StoreProblem &why) {
        m_localProblem = why;
        m_board.set(Side::Local, why);
        // Held past the deadline: later records of this recorder go to the folder at once, so
        // that the bound holds for all of them together. The retry tries the file again.
        if (why.fault == StoreFault::Locked)
            m_fileHeld = true;
        // A file that went bad under us is opened afresh next time.
        else if (why.fault != StoreFault::DiskFull)
            m_local.reset();
        startRetry();
    }

    bool toFolder(const UnitRecord &r, StoreProblem *why) {
        if (!QDir().mkpath(m_folder)) {
            *why = StoreProblem{StoreFault::CannotOpen, m_folder, {}, 0, 0, SettingsFault::None};
            return false;
        }
        const QString path = QDir(m_folder).filePath(r.id + QStringLiteral(".json"));
        const FileWrite w =
            writeOutput(path, QJsonDocument(recordToJson(r)).toJson(QJsonDocument::Compact),
                        waitingRecordKind());
        if (w.ok())
            return true;
        // The system's words when it gave any; a refusal of what stands at the path has none.
        *why = StoreProblem{StoreFault::CannotOpen, path, w.problem->systemError, 0, 0,
                            SettingsFault::None};
        return false;
    }

    void intake(QDeadlineTimer deadline) {
        if (!QFileInfo::exists(m_folder))
            return;
        StoreProblem why;
        if (!open(deadline, &why)) {
            noteFileProblem(why);
            return;
        }
        m_local->setDeadline(deadline);
        const Intake in = takeInWaitingFolder(*m_local, m_folder, IntakeBatch);
        m_local->setDeadline(QDeadlineTimer::Forever);
        for (const StoreProblem &stray : in.strayFiles)
            m_board.set(Side::Local, stray);
        if (in.taken > 0)
            m_addedToFile = true;
        if (in.fileProblem) {
            noteFileProblem(*in.fileProblem);
            return;
        }
        // The file takes records again.
        m_fileHeld = false;
        m_localProblem.reset();
        m_board.clear(Side::Local);
        if (in.more)
            QMetaObject::invokeMethod(this, &Keeper::work, Qt::QueuedConnection);
    }

    void afterAdding();

    void answerFlushes() {
        if (!m_pending.empty())
            return;
        for (const auto &w : std::exchange(m_flushes, {}))
            passToSender(w);
    }
    void passToSender(const std::shared_ptr<Waiter> &w);

    Recorder *m_owner;
    const Recorder::Options &m_options;
    ProblemBoard &m_board;
    LocalOpening &m_opening;
    QString m_folder;
    QTimer *m_retry;
    std::unique_ptr<RecordStore> m_local;
    std::deque<UnitRecord> m_pending; // handed over, in neither the file nor the folder
    std::vector<std::shared_ptr<Waiter>> m_flushes;
    std::optional<StoreProblem> m_localProblem;
    std::uint64_t m_settled = 0;
    bool m_fileHeld = false;    // another program held the file past a deadline
    bool m_addedToFile = false; // since the sender was last told
};

// Lives on the sender's thread and owns its own connection to the local file and the one to the
// shared database. Every wait on the server ends at the call's deadline, or at once when `stop`
// is set.
class Sender : public QObject {
public:
    Sender(Recorder *owner, const Recorder::Options &options, ProblemBoard &board,
           LocalOpening &opening, const std::atomic<bool> &stop)
        : m_owner(owner), m_options(options), m_board(board), m_opening(opening), m_stop(stop),
          m_retry(new QTimer(this)) {
        m_retry->setInterval(std::max(1, m_options.retryMs));
        connect(m_retry, &QTimer::timeout, this, &Sender::work);
    }

    std::atomic<bool> workQueued = false;
    std::atomic<bool> busy = false;

    // Sends what waits, oldest first, by `until` (each statement's own bound when forever).
    void work() { workUntil(QDeadlineTimer::Forever); }

    void workUntil(QDeadlineTimer until) {
        workQueued = false;
        busy = true;
        if (m_options.shared && !m_stop)
            sendWaiting(until);
        busy = false;
        if (m_options.shared && m_waiting != 0 && !m_stop)
            m_retry->start();
        else
            m_retry->stop();
    }

    void finish() {
        m_retry->stop();
        m_shared.reset();
        m_local.reset();
    }

private:
    void sendWaiting(QDeadlineTimer until) {
        const QDeadlineTimer localBound =
            until.isForever() ? QDeadlineTimer(m_options.local.busyTimeoutMs) : until;
        StoreProblem why;
        if (!m_local) {
            m_local = m_opening.open(m_options, &why, localBound);
            // The keeper says what is wrong with the file; it is tried again next time.
            if (!m_local)
                return;
        }
        m_local->setDeadline(localBound);
        refreshWaiting();
        if (m_waiting == 0) {
            m_local->setDeadline(QDeadlineTimer::Forever);
            return;
        }
        if (!m_shared) {
            m_shared = RecordStore::openShared(*m_options.shared, &why, until, &m_stop);
            if (!m_shared) {
                m_board.set(Side::Shared, why);
                m_local->setDeadline(QDeadlineTimer::Forever);
                return;
            }
        }
        m_shared->setDeadline(until);
        const SendRound round =
            sendWaitingRecords(*m_local, *m_shared, &m_stop, [this](const QStringList &ids) {
                emit m_owner->sent(ids);
                refreshWaiting();
            });
        if (round.sharedFailed) {
            m_board.set(Side::Shared, *round.problem);
            m_shared.reset(); // connect afresh next time: the server may have restarted
        } else if (round.complete) {
            m_board.clear(Side::Shared);
        }
        refreshWaiting();
        if (m_shared)
            m_shared->setDeadline(QDeadlineTimer::Forever);
        m_local->setDeadline(QDeadlineTimer::Forever);
    }

    // Only with a shared database is a record said to wait: without one, none is expected.
    void refreshWaiting() {
        StoreProblem why;
        const auto count = m_local->waitingCount(&why);
        if (!count)
            return;
        if (*count != m_waiting) {
            m_waiting = *count;
            emit m_owner->waitingChanged(m_waiting);
        }
    }

    Recorder *m_owner;
    const Recorder::Options &m_options;
    ProblemBoard &m_board;
    LocalOpening &m_opening;
    const std::atomic<bool> &m_stop;
    QTimer *m_retry;
    std::unique_ptr<RecordStore> m_local, m_shared;
    int m_waiting = -1; // as last told; -1: not yet
};

void Keeper::afterAdding() {
    if (!std::exchange(m_addedToFile, false) || !m_options.shared)
        return;
    // However many records came in, one turn of the sender sends them all.
    if (!sender->workQueued.exchange(true))
        QMetaObject::invokeMethod(sender, &Sender::work, Qt::QueuedConnection);
}

void Keeper::passToSender(const std::shared_ptr<Waiter> &w) {
    if (!m_options.shared) {
        w->answer();
        return;
    }
    Sender *s = sender;
    QMetaObject::invokeMethod(
        s,
        [s, w] {
            s->work();
            w->answer();
        },
        Qt::QueuedConnection);
}

} // namespace

SendRound sendWaitingRecords(RecordStore &local, RecordStore &shared, const std::atomic<bool> *stop,
                             const std::function<void(const QStringList &)> &onBatch) {
    SendRound round;
    while (!(stop && *stop)) {
        StoreProblem why;
        const auto batch = local.waiting(SendBatch, &why);
        if (!batch) {
            round.problem = why;
            return round;
        }
        if (batch->empty()) {
            round.complete = true;
            return round;
        }
        QStringList ids;
        std::vector<QString> sentIds;
        for (const UnitRecord &r : *batch) {
            // The id is the key there: a record sent before a crash is kept once.
            if (!shared.add(r, &why)) {
                round.sharedFailed = true;
                round.problem = why;
                break;
            }
            ids << r.id;
            sentIds.push_back(r.id);
        }
        if (!sentIds.empty()) {
            StoreProblem markWhy;
            if (!local.markSent(sentIds, &markWhy)) {
                round.problem = markWhy;
                return round;
            }
            round.sent += int(sentIds.size());
            if (onBatch)
                onBatch(ids);
        }
        if (round.sharedFailed)
            return round;
    }
    return round;
}

Intake takeInWaitingFolder(RecordStore &local, const QString &folder, int most) {
    Intake in;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (in.taken == most) {
            in.more = true;
            return in;
        }
        const QString path = QDir(folder).filePath(name);
        const FileRead read = readRegularFile(path, MostRecordFileBytes);
        QString badKey;
        const auto r = read.ok()
                           ? recordFromJson(QJsonDocument::fromJson(read.bytes).object(), &badKey)
                           : std::nullopt;
        if (!r) {
            in.strayFiles.push_back(
                StoreProblem{StoreFault::Damaged, path, badKey, 0, 0, SettingsFault::None});
            continue;
        }
        StoreProblem why;
        if (!local.add(*r, &why)) {
            in.fileProblem = why;
            return in;
        }
        QFile::remove(path);
        ++in.taken;
    }
    return in;
}

struct Recorder::Threads {
    Threads(Recorder *owner, Options o) : options(std::move(o)), board(owner) {}
    Options options;
    ProblemBoard board;
    LocalOpening opening;
    std::atomic<bool> stopSending = false;
    std::atomic<std::uint64_t> handed = 0;
    QThread keeperThread, senderThread;
    Keeper *keeper = nullptr;
    Sender *sender = nullptr;
};

Recorder::Recorder(Options options, QObject *parent)
    : QObject(parent), m_threads(std::make_unique<Threads>(this, std::move(options))) {
    Threads &t = *m_threads;
    t.keeperThread.setObjectName(QStringLiteral("qmx920-records"));
    t.senderThread.setObjectName(QStringLiteral("qmx920-records-send"));
    t.keeper = new Keeper(this, t.options, t.board, t.opening);
    t.sender = new Sender(this, t.options, t.board, t.opening, t.stopSending);
    t.keeper->sender = t.sender;
    t.keeper->moveToThread(&t.keeperThread);
    t.sender->moveToThread(&t.senderThread);
    t.keeperThread.start();
    t.senderThread.start();
    // Records an earlier run left waiting (in the folder, or for the shared database) go first.
    QMetaObject::invokeMethod(t.keeper, &Keeper::work, Qt::QueuedConnection);
    if (t.options.shared) {
        t.sender->workQueued = true;
        QMetaObject::invokeMethod(t.sender, &Sender::work, Qt::QueuedConnection);
    }
}

Recorder::~Recorder() {
    Threads &t = *m_threads;
    t.stopSending = true; // a send under way ends at its next look at the flag
    Keeper *keeper = t.keeper;
    QMetaObject::invokeMethod(
        keeper,
        [keeper] {
            keeper->finish(QDeadlineTimer(SettleMs));
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    Sender *sender = t.sender;
    QMetaObject::invokeMethod(
        sender,
        [sender] {
            sender->finish();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    t.keeperThread.wait();
    t.senderThread.wait();
    delete keeper;
    delete sender;
}

QString Recorder::waitingFolder(const QString &localPath) {
    const QFileInfo file(localPath.isEmpty() ? RecordStore::defaultLocalPath() : localPath);
    return file.dir().filePath(file.completeBaseName() + QStringLiteral("-waiting"));
}

QString Recorder::localPath() const {
    const QString &path = m_threads->options.localPath;
    return path.isEmpty() ? RecordStore::defaultLocalPath() : path;
}

void Recorder::record(UnitRecord r) {
    ++m_threads->handed;
    Keeper *keeper = m_threads->keeper;
    QMetaObject::invokeMethod(
        keeper, [keeper, r = std::move(r)]() mutable { keeper->take(std::move(r)); },
        Qt::QueuedConnection);
}

KeepOutcome Recorder::keep(UnitRecord r, QDeadlineTimer deadline) {
    ++m_threads->handed;
    auto w = std::make_shared<Waiter>();
    Keeper *keeper = m_threads->keeper;
    QMetaObject::invokeMethod(
        keeper, [keeper, w, r = std::move(r), deadline] { w->answer(keeper->keep(r, deadline)); },
        Qt::QueuedConnection);
    std::unique_lock lock(w->mutex);
    // The keeper's turn is bounded by the deadline and one file written; it always answers.
    w->cv.wait(lock, [&w] { return w->done; });
    return w->outcome;
}

RecordsTally Recorder::finish(QDeadlineTimer deadline) {
    Threads &t = *m_threads;
    auto w = std::make_shared<Waiter>();
    Keeper *keeper = t.keeper;
    Sender *sender = t.sender;
    QMetaObject::invokeMethod(
        keeper,
        [keeper, sender, w, deadline] {
            keeper->settlePending(deadline);
            QMetaObject::invokeMethod(
                sender,
                [sender, w, deadline] {
                    sender->workUntil(deadline);
                    w->answer();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QEventLoop loop;
    if (!w->waitWith(loop, deadline)) {
        // Past the bound: the send under way ends now, and what it did not send waits.
        t.stopSending = true;
        w->waitWith(loop, QDeadlineTimer(StopMs));
    }
    t.stopSending = true;

    RecordsTally tally;
    tally.notKept = t.keeper->pendingCount;
    tally.forFile = int(QDir(waitingFolder(t.options.localPath))
                            .entryList({QStringLiteral("*.json")}, QDir::Files)
                            .size());
    if (t.options.shared) {
        StoreProblem why;
        // Counted afresh from the file, whatever the threads last said.
        const QDeadlineTimer bound(CountMs);
        const auto local =
            RecordStore::openLocal(t.options.localPath, t.options.local, &why, bound);
        if (local) {
            local->setDeadline(bound);
            tally.forShared = local->waitingCount(&why);
        }
    } else {
        tally.forShared = 0;
    }
    return tally;
}

bool Recorder::flush(int msec) {
    auto w = std::make_shared<Waiter>();
    Keeper *keeper = m_threads->keeper;
    QMetaObject::invokeMethod(
        keeper, [keeper, w] { keeper->addFlushWaiter(w); }, Qt::QueuedConnection);
    QEventLoop loop;
    return w->waitWith(loop, QDeadlineTimer(msec));
}

} // namespace qmx
