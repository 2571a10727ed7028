#pragma once
// A records store filled to a large count for the benchmarks that read it (`history` and the
// History window): the same records on SQLite and on PostgreSQL.

#include "pg_sample_record.h"
#include "record_store.h"
#include "unit_record.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace records_fill {

constexpr int Seeds = 1000;   // records added through the store, each a different unit
constexpr int Units = 100000; // the serials the copies spread over: ten records a unit

inline QString serialOf(int unit) {
    return QStringLiteral("SN-%1").arg(unit, 7, 10, QLatin1Char('0'));
}

// The store filled to `count` records: Seeds through the store itself (so the rows are exactly
// what it writes), then copies of them made by the database in one statement, each with its own
// id and serial in the columns and in the record. The ids are UUID-shaped from the seed's row and
// the copy's number, so the database needs no random function. The oldest seed is a comparison
// that found the unit the same, so that its copies (a thousandth of the store, all older than
// the rest) are what `--kind comparison` and `--result same` find: without an index on kind or
// result, every other record would be read first.
inline bool fill(qmx::RecordStore &store, QSqlDatabase db, bool postgres, int count) {
    using namespace qmx;
    const QDateTime start = QDateTime::currentDateTime().addDays(-365);
    StoreProblem why;
    for (int i = 0; i < Seeds; ++i) {
        UnitRecord r = sampleWrite(serialOf(i), i);
        r.time = start.addSecs(qint64(i) * 365 * 24 * 36); // spread over the year
        if (i == 0) {
            r.kind = RecordKind::Comparison;
            r.result = RecordResult::Same;
            r.before.reset();
            r.items.clear();
            r.backupPath.clear();
        }
        if (!store.add(r, &why)) {
            std::fprintf(stderr, "add: %s %s\n", qPrintable(why.detail), qPrintable(why.reason));
            return false;
        }
    }
    const int copies = (count + Seeds - 1) / Seeds - 1;
    const QString sql =
        postgres
            ? QStringLiteral(
                  "INSERT INTO unit_records (id, time_utc, utc_offset, host, os_user, program, "
                  "program_version, port, port_location, serial, kind, result, record) "
                  "SELECT c.id, t.time_utc, t.utc_offset, t.host, t.os_user, t.program, "
                  "t.program_version, t.port, t.port_location, c.serial, t.kind, t.result, "
                  "jsonb_set(jsonb_set(t.record, '{id}', to_jsonb(c.id)), '{serial}', "
                  "to_jsonb(c.serial)) "
                  "FROM unit_records t CROSS JOIN generate_series(1, COPIES) g, LATERAL (SELECT "
                  "lpad(to_hex(substr(t.serial, 4)::int), 8, '0') || '-0000-4000-8000-' || "
                  "lpad(to_hex(g), 12, '0') AS id, 'SN-' || lpad(((g * SEEDS + substr(t.serial, "
                  "4)::int) % UNITS)::text, 7, '0') AS serial) c")
            : QStringLiteral(
                  "WITH RECURSIVE g(n) AS (SELECT 1 WHERE COPIES > 0 UNION ALL SELECT n + 1 FROM g "
                  "WHERE n < COPIES), "
                  "c AS (SELECT t.*, printf('%08x-0000-4000-8000-%012x', "
                  "CAST(substr(t.serial, 4) AS INTEGER), g.n) AS new_id, printf('SN-%07d', "
                  "(g.n * SEEDS + CAST(substr(t.serial, 4) AS INTEGER)) % UNITS) AS new_serial "
                  "FROM unit_records t, g) "
                  "INSERT INTO unit_records (id, time_utc, utc_offset, host, os_user, program, "
                  "program_version, port, port_location, serial, kind, result, record) "
                  "SELECT new_id, time_utc, utc_offset, host, os_user, program, program_version, "
                  "port, port_location, new_serial, kind, result, "
                  "json_set(record, '$.id', new_id, '$.serial', new_serial) FROM c");
    QSqlQuery q(db);
    // Numbers put in by name: the SQL's own printf formats hold '%'. The copies are made of the
    // seeds only: the statement reads what it has not yet written.
    QString statement = sql;
    statement.replace(QLatin1String("COPIES"), QString::number(copies))
        .replace(QLatin1String("SEEDS"), QString::number(Seeds))
        .replace(QLatin1String("UNITS"), QString::number(Units));
    if (!q.exec(statement)) {
        std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    if (!q.exec(postgres ? QStringLiteral("ANALYZE unit_records") : QStringLiteral("ANALYZE"))) {
        std::fprintf(stderr, "analyze: %s\n", qPrintable(q.lastError().text()));
        return false;
    }
    if (q.exec(postgres ? QStringLiteral("SHOW server_version")
                        : QStringLiteral("SELECT sqlite_version()")) &&
        q.next())
        std::fprintf(stderr, "%s %s.\n", postgres ? "PostgreSQL" : "SQLite",
                     qPrintable(q.value(0).toString()));
    return true;
}

// A local store at `path` filled to `count` records through a connection of its own.
inline bool fillLocal(const QString &path, int count) {
    qmx::StoreProblem why;
    const auto local = qmx::RecordStore::openLocal(path, &why);
    if (!local) {
        std::fprintf(stderr, "local store: %s %s\n", qPrintable(why.detail),
                     qPrintable(why.reason));
        return false;
    }
    const QString connection = QStringLiteral("fill-sqlite");
    bool filled = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        filled = db.open() && fill(*local, db, false, count);
        if (!filled && db.isOpen())
            std::fprintf(stderr, "fill: %s\n", qPrintable(db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return filled;
}

} // namespace records_fill
