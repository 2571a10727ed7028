#include "recorder.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

namespace qmx {

namespace {

// How many waiting records go to the shared database per query round.
constexpr int SendBatch = 100;

// One flush() waiting for the recorder's thread: it is done when `target` records are in the
// local file and a send was tried after they were.
struct FlushWaiter {
    std::uint64_t target = 0;
    std::mutex mutex;
    bool done = false;
    QEventLoop *loop = nullptr; // the waiting thread's loop, while it waits
};

// Lives on the recorder's thread and owns everything that touches a database.
class RecorderWorker : public QObject {
public:
    RecorderWorker(Recorder *owner, Recorder::Options options)
        : m_owner(owner), m_options(std::move(options)), m_retry(new QTimer(this)) {
        m_retry->setInterval(std::max(1, m_options.retryMs));
        connect(m_retry, &QTimer::timeout, this, &RecorderWorker::work);
    }

    std::atomic<bool> stopping = false;

    void take(UnitRecord r) {
        m_pending.push_back(std::move(r));
        work();
    }

    void addFlushWaiter(std::shared_ptr<FlushWaiter> w) {
        m_waiters.push_back(std::move(w));
        work();
    }

    // Everything the recorder does comes through here: add what is pending, send what waits,
    // answer flushes, and keep trying while something is left.
    void work() {
        bool stored = storePending();
        // Records an earlier run left waiting go out too, before any new one is made.
        if (stored && m_options.shared && !m_local) {
            stored = openLocal();
            if (stored)
                clearProblem(m_localProblem);
        }
        if (stored)
            sendWaiting();
        answerFlushes(stored);
        const bool retry = !m_pending.empty() || !stored || (m_options.shared && m_waiting > 0);
        if (retry && !m_retry->isActive())
            m_retry->start();
        else if (!retry)
            m_retry->stop();
    }

    // The last call on this thread: adds what it still holds (each add waits at most the busy
    // timeout, and the first refusal ends it), then lets go of the databases.
    void finish() {
        stopping = true;
        storePending();
        m_retry->stop();
        m_shared.reset();
        m_local.reset();
    }

private:
    bool openLocal() {
        StoreProblem why;
        m_local = RecordStore::openLocal(m_options.localPath, m_options.local, &why);
        if (!m_local) {
            setProblem(m_localProblem, why);
            return false;
        }
        refreshWaiting();
        return true;
    }

    bool storePending() {
        if (m_pending.empty())
            return true;
        if (!m_local && !openLocal())
            return false;
        while (!m_pending.empty()) {
            StoreProblem why;
            if (!m_local->add(m_pending.front(), &why)) {
                setProblem(m_localProblem, why);
                // A file that went bad under us is opened afresh next time.
                if (why.fault != StoreFault::Locked && why.fault != StoreFault::DiskFull)
                    m_local.reset();
                return false;
            }
            m_fresh.push_back(m_pending.front().id);
            m_pending.pop_front();
            ++m_stored;
        }
        clearProblem(m_localProblem);
        refreshWaiting();
        return true;
    }

    void sendWaiting() {
        const std::vector<QString> fresh = std::exchange(m_fresh, {});
        std::vector<QString> sentNow;
        if (m_options.shared && m_local && m_waiting > 0)
            sendBatches(sentNow);
        for (const QString &id : fresh)
            emit m_owner->recorded(id,
                                   std::find(sentNow.begin(), sentNow.end(), id) != sentNow.end());
    }

    void sendBatches(std::vector<QString> &sentNow) {
        if (!m_shared) {
            StoreProblem why;
            m_shared = RecordStore::openShared(*m_options.shared, &why);
            if (!m_shared) {
                setProblem(m_sharedProblem, why);
                return;
            }
        }
        while (!stopping) {
            StoreProblem why;
            const auto batch = m_local->waiting(SendBatch, &why);
            if (!batch) {
                setProblem(m_localProblem, why);
                return;
            }
            if (batch->empty())
                break;
            std::vector<QString> ids;
            for (const UnitRecord &r : *batch) {
                // The id is the key there: a record sent before a crash is kept once.
                if (!m_shared->add(r, &why)) {
                    setProblem(m_sharedProblem, why);
                    m_shared.reset(); // connect afresh next time: the server may have restarted
                    break;
                }
                ids.push_back(r.id);
            }
            if (!ids.empty() && !m_local->markSent(ids, &why)) {
                setProblem(m_localProblem, why);
                return;
            }
            sentNow.insert(sentNow.end(), ids.begin(), ids.end());
            refreshWaiting();
            if (!m_shared)
                return;
        }
        if (!stopping)
            clearProblem(m_sharedProblem);
    }

    // Only with a shared database is a record said to wait: without one, none is expected.
    void refreshWaiting() {
        if (!m_local || !m_options.shared)
            return;
        StoreProblem why;
        const auto count = m_local->waitingCount(&why);
        if (!count)
            return;
        if (*count != m_waiting || !m_waitingTold) {
            m_waiting = *count;
            m_waitingTold = true;
            emit m_owner->waitingChanged(m_waiting);
        }
    }

    void answerFlushes(bool stored) {
        if (!stored)
            return;
        for (auto it = m_waiters.begin(); it != m_waiters.end();) {
            if ((*it)->target > m_stored) {
                ++it;
                continue;
            }
            std::lock_guard lock((*it)->mutex);
            (*it)->done = true;
            if ((*it)->loop)
                QMetaObject::invokeMethod((*it)->loop, &QEventLoop::quit, Qt::QueuedConnection);
            it = m_waiters.erase(it);
        }
    }

    void setProblem(std::optional<StoreProblem> &side, const StoreProblem &p) {
        // The same trouble in other words (a lost connection, then a refused one) is not news.
        const auto same = [&p](const StoreProblem &q) {
            return q.fault == p.fault && q.detail == p.detail &&
                   q.schemaVersion == p.schemaVersion && q.line == p.line;
        };
        if (side && same(*side))
            return;
        side = p;
        emit m_owner->problem(p);
    }

    void clearProblem(std::optional<StoreProblem> &side) {
        if (!side)
            return;
        side.reset();
        // The other side's trouble, if any, is what stands now.
        const auto &other = &side == &m_localProblem ? m_sharedProblem : m_localProblem;
        if (other)
            emit m_owner->problem(*other);
        else
            emit m_owner->recovered();
    }

    Recorder *m_owner;
    Recorder::Options m_options;
    QTimer *m_retry;
    std::unique_ptr<RecordStore> m_local, m_shared;
    std::deque<UnitRecord> m_pending; // handed over, not yet in the local file
    std::vector<QString> m_fresh;     // added since the last send, for `recorded`
    std::vector<std::shared_ptr<FlushWaiter>> m_waiters;
    std::optional<StoreProblem> m_localProblem, m_sharedProblem;
    std::uint64_t m_stored = 0;
    int m_waiting = 0;
    bool m_waitingTold = false;
};

} // namespace

struct Recorder::Worker {
    QThread thread;
    RecorderWorker *worker = nullptr;
    std::atomic<std::uint64_t> handed = 0;
};

Recorder::Recorder(Options options, QObject *parent)
    : QObject(parent), m_worker(std::make_unique<Worker>()) {
    const bool shared = options.shared.has_value();
    m_worker->thread.setObjectName(QStringLiteral("qmx920-records"));
    m_worker->worker = new RecorderWorker(this, std::move(options));
    m_worker->worker->moveToThread(&m_worker->thread);
    m_worker->thread.start();
    if (shared) {
        RecorderWorker *worker = m_worker->worker;
        QMetaObject::invokeMethod(
            worker, [worker] { worker->work(); }, Qt::QueuedConnection);
    }
}

Recorder::~Recorder() {
    RecorderWorker *worker = m_worker->worker;
    worker->stopping = true; // a send in progress ends after its current record
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->finish();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_worker->thread.wait();
    delete worker;
}

void Recorder::record(UnitRecord r) {
    ++m_worker->handed;
    RecorderWorker *worker = m_worker->worker;
    QMetaObject::invokeMethod(
        worker, [worker, r = std::move(r)]() mutable { worker->take(std::move(r)); },
        Qt::QueuedConnection);
}

bool Recorder::flush(int msec) {
    const QDeadlineTimer deadline(msec);
    auto waiter = std::make_shared<FlushWaiter>();
    waiter->target = m_worker->handed;
    QEventLoop loop;
    {
        std::lock_guard lock(waiter->mutex);
        waiter->loop = &loop;
    }
    RecorderWorker *worker = m_worker->worker;
    QMetaObject::invokeMethod(
        worker, [worker, waiter] { worker->addFlushWaiter(waiter); }, Qt::QueuedConnection);
    QTimer::singleShot(std::max<qint64>(0, deadline.remainingTime()), &loop, &QEventLoop::quit);
    {
        std::lock_guard lock(waiter->mutex);
        if (waiter->done) {
            waiter->loop = nullptr;
            return true;
        }
    }
    loop.exec();
    std::lock_guard lock(waiter->mutex);
    waiter->loop = nullptr;
    return waiter->done;
}

} // namespace qmx
