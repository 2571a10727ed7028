#pragma once
// Keeps records without making anyone wait: record() hands the record to a thread of its own,
// which adds it to the local store and, when a shared database is set up, sends what waits there.
// A write never waits for the store and never fails because of it; what the store could not do
// comes back as a signal.

#include "record_store.h"

#include <QObject>

#include <memory>
#include <optional>

namespace qmx {

class Recorder : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString localPath;                         // empty: RecordStore::defaultLocalPath()
        std::optional<SharedStoreSettings> shared; // none: records stay local
        int retryMs = 30000;                       // how often an unreachable server is tried again
        LocalStoreOptions local;                   // how the local file is used
    };

    explicit Recorder(Options options, QObject *parent = nullptr);
    // Finishes adding what was handed over (sending to the server is not waited for).
    ~Recorder() override;

    // Returns at once; the record is added on the recorder's thread.
    void record(UnitRecord r);
    // Waits, with the event loop running, until every record handed over is in the local store
    // and one attempt to send has been made; false when msec passed first.
    bool flush(int msec);

signals:
    // A record is in the local store (and, with a shared store, was sent when `sent`).
    void recorded(const QString &id, bool sent);
    // What the store could not do; given again only when it changes.
    void problem(const qmx::StoreProblem &p);
    // The store works again after a problem.
    void recovered();
    // How many records wait in the local store for the shared one.
    void waitingChanged(int count);

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace qmx
