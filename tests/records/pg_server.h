#pragma once
// A PostgreSQL server of the test's own: a cluster made by initdb in a temporary folder, reached
// only through a Unix socket in that folder (no TCP), with password logins (scram-sha-256) for
// a test user who owns one database. The server stops in the destructor, and by itself when the
// process that started it dies (a parent-death signal), so a crashed test leaves no server behind.
//
// initdb and postgres refuse to run as root: under root both run as the `postgres` user, which
// then owns the folder.

#include "record_store.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class PgServer {
public:
    PgServer();
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // The folder of PostgreSQL's programs (the newest under /usr/lib/postgresql), empty when
    // PostgreSQL is not installed.
    static QString programFolder();

    // Makes the cluster, the user and the database the first time, and starts the server.
    // False with the reason in error().
    bool start();
    // A fast shutdown: sessions are ended, the server is waited for.
    bool stop();
    bool running() const;
    QString error() const { return m_error; }

    QString socketFolder() const;
    int port() const { return 5432; }
    QString database() const { return QStringLiteral("qmx_records"); }
    QString user() const { return QStringLiteral("qmx_bench"); }
    QString password() const { return m_userPassword; }

    // The settings a bench would have for this server's database (no password: see passFile).
    qmx::SharedStoreSettings settings() const;
    // A pgpass line for this server's database, the user (the test user when none is given) and
    // `password`, for a PGPASSFILE the test writes.
    QString passLine(const QString &password, const QString &forUser = {}) const;

    // Runs SQL through psql as the cluster's superuser; the unaligned output, or nullopt with the
    // reason in error().
    std::optional<QString> psql(const QString &sql, const QString &onDatabase = {});

    // What the server wrote to its log since it started (for a failing test to show).
    QString log() const { return m_log; }

private:
    bool initCluster();
    bool runTool(const QString &program, const QStringList &args, int timeoutMs,
                 QString *output = nullptr);
    QStringList asServerUser(const QString &program, const QStringList &args) const;

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_server;
    QString m_adminPassword;
    QString m_userPassword;
    QString m_error;
    QString m_log;
    bool m_initialised = false;
};
