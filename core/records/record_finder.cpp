#include "record_finder.h"

#include "recorder.h"

#include <QFileInfo>

#include <algorithm>

namespace qmx {

namespace {

// What waits in the waiting folder is taken into the file before a search, a turn at a time.
constexpr int IntakeTurn = 1000;

// Two pages, each newest first, as one: the first `count` of both, each id once (a record sent
// and not yet marked is in both: it is the shared database's now).
std::vector<FoundRecord> merged(std::vector<FoundRecord> shared, std::vector<FoundRecord> waiting,
                                std::size_t count, bool *more) {
    std::vector<FoundRecord> out;
    out.reserve(std::min(count + 1, shared.size() + waiting.size()));
    auto s = shared.begin();
    auto w = waiting.begin();
    while (out.size() <= count && (s != shared.end() || w != waiting.end())) {
        const bool takeShared =
            w == waiting.end() ||
            (s != shared.end() && !RecordKey::of(w->record).shownBefore(RecordKey::of(s->record)));
        if (takeShared) {
            if (w != waiting.end() && w->record.id == s->record.id)
                ++w;
            out.push_back(std::move(*s++));
        } else {
            out.push_back(std::move(*w++));
        }
    }
    *more = out.size() > count;
    if (*more)
        out.resize(count);
    return out;
}

} // namespace

RecordFinder::RecordFinder(FinderSource source) : m_source(std::move(source)) {}

RecordFinder::~RecordFinder() = default;

std::optional<SharedStoreSettings>
RecordFinder::sharedSettings(std::optional<StoreProblem> *why) const {
    if (m_source.shared)
        return m_source.shared;
    if (!m_source.sharedFirst)
        return std::nullopt;
    StoreProblem p;
    auto s = loadSharedStoreSettings(&p);
    if (!s && p != StoreProblem{})
        *why = p;
    return s;
}

bool RecordFinder::openShared(QDeadlineTimer deadline, std::optional<StoreProblem> *why) {
    const auto settings = sharedSettings(why);
    // Settings that cannot be used still mean the records were meant for a shared database.
    m_sharedSetUp = settings || *why;
    if (!settings)
        return false;
    StoreProblem p;
    m_shared = RecordStore::openShared(*settings, &p, deadline);
    if (!m_shared)
        *why = p;
    return m_shared != nullptr;
}

bool RecordFinder::openLocal(QDeadlineTimer deadline, std::optional<StoreProblem> *why) {
    if (!m_local) {
        const QString path =
            m_source.localPath.isEmpty() ? RecordStore::defaultLocalPath() : m_source.localPath;
        if (!QFileInfo::exists(path))
            return false;
        StoreProblem p;
        m_local = RecordStore::openLocal(path, m_source.local, &p, deadline);
        if (!m_local) {
            *why = p;
            return false;
        }
    }
    m_local->setDeadline(deadline);
    // Records that waited for the file while another program held it are this machine's too.
    const Intake in =
        takeInWaitingFolder(*m_local, Recorder::waitingFolder(m_source.localPath), IntakeTurn);
    if (in.fileProblem && in.fileProblem->fault != StoreFault::Locked)
        *why = in.fileProblem;
    return true;
}

RecordPage RecordFinder::first(const RecordFilter &f, int count, QDeadlineTimer deadline) {
    m_filter = f;
    m_after.reset();
    m_from = PageSource::None;
    RecordPage page;
    // Afresh on every search: a server that restarted answers again on the next one.
    m_shared.reset();
    std::optional<StoreProblem> localWhy;
    const bool local = openLocal(deadline, &localWhy);
    if (openShared(deadline, &page.sharedProblem)) {
        m_from = PageSource::Shared;
        if (local) {
            // What waits here goes first, so that the shared database holds all there is.
            m_shared->setDeadline(deadline);
            const SendRound round = sendWaitingRecords(*m_local, *m_shared, nullptr);
            page.sent = round.sent;
            if (round.sharedFailed) {
                page.sharedProblem = round.problem;
                m_shared.reset();
                m_from = PageSource::Local;
            }
        }
    } else {
        m_from = PageSource::Local;
    }
    if (m_from == PageSource::Local && !local) {
        // Nothing to read here: no file yet (nothing was recorded), or a file that is refused.
        m_from = PageSource::None;
        page.problem = localWhy;
        return page;
    }
    RecordPage got = read(count, deadline);
    got.sent = page.sent;
    if (!got.sharedProblem)
        got.sharedProblem = page.sharedProblem;
    if (!got.localProblem && m_from == PageSource::Shared)
        got.localProblem = localWhy;
    return got;
}

RecordPage RecordFinder::next(int count, QDeadlineTimer deadline) {
    if (m_from == PageSource::None || !m_after)
        return RecordPage{};
    if (m_from == PageSource::Shared && !m_shared) {
        RecordPage page;
        page.from = m_from;
        page.problem = StoreProblem{StoreFault::Unreachable, {}, {}, 0, 0, SettingsFault::None};
        return page;
    }
    return read(count, deadline);
}

RecordPage RecordFinder::read(int count, QDeadlineTimer deadline) {
    RecordPage page;
    page.from = m_from;
    count = std::max(1, count);
    StoreProblem why;
    std::vector<FoundRecord> records;
    if (m_from == PageSource::Shared) {
        m_shared->setDeadline(deadline);
        auto shared = m_shared->page(m_filter, m_after, count + 1, &why);
        if (!shared) {
            page.problem = why;
            // Gone mid-search: the next search connects afresh.
            if (why.fault == StoreFault::Unreachable)
                m_shared.reset();
            return page;
        }
        std::vector<FoundRecord> waiting;
        if (m_local) {
            m_local->setDeadline(deadline);
            auto here = m_local->page(m_filter, m_after, count + 1, &why, RecordsOf::Waiting);
            if (here)
                waiting = std::move(*here);
            else
                page.localProblem = why;
        }
        records = merged(std::move(*shared), std::move(waiting), std::size_t(count), &page.more);
    } else {
        m_local->setDeadline(deadline);
        auto here = m_local->page(m_filter, m_after, count + 1, &why);
        if (!here) {
            page.problem = why;
            return page;
        }
        records = std::move(*here);
        // Without a shared database nothing waits: every record is where it belongs.
        if (!m_sharedSetUp)
            for (FoundRecord &f : records)
                f.waiting = false;
        page.more = records.size() > std::size_t(count);
        if (page.more)
            records.resize(std::size_t(count));
    }
    if (!records.empty())
        m_after = RecordKey::of(records.back().record);
    page.records = std::move(records);
    return page;
}

std::optional<UnitRecord> RecordFinder::byId(const QString &id, QDeadlineTimer deadline,
                                             StoreProblem *why,
                                             std::optional<StoreProblem> *sharedProblem) {
    m_shared.reset();
    std::optional<StoreProblem> localWhy;
    const bool local = openLocal(deadline, &localWhy);
    if (openShared(deadline, sharedProblem)) {
        m_shared->setDeadline(deadline);
        StoreProblem p;
        if (auto r = m_shared->byId(id, &p)) {
            *why = p;
            return r;
        }
        if (p != StoreProblem{})
            *sharedProblem = p;
    }
    // This machine's own records: one that waits for the shared database is found here too.
    if (!local) {
        *why = localWhy.value_or(StoreProblem{});
        return std::nullopt;
    }
    m_local->setDeadline(deadline);
    return m_local->byId(id, why);
}

} // namespace qmx
