// Another program holding the records file: opens the SQLite file named on its command line,
// takes its lock for itself alone (no other connection may read or write it), says "held" on its
// standard output, and keeps the lock until its standard input ends. For the tests of what the
// tool does while a records file is held.

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORDS_FILE\n", argv[0]);
        return 2;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(QString::fromLocal8Bit(argv[1]));
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
        return 1;
    }
    QSqlQuery q(db);
    // Exclusive locking: once written, the lock stays until the connection ends; in WAL mode
    // this keeps other processes from reading as well.
    for (const char *sql : {"PRAGMA locking_mode=EXCLUSIVE", "BEGIN EXCLUSIVE",
                            "CREATE TABLE IF NOT EXISTS held_by_test (x INTEGER)",
                            "INSERT INTO held_by_test VALUES (1)"}) {
        if (!q.exec(QString::fromLatin1(sql))) {
            std::fprintf(stderr, "%s: %s\n", sql, qPrintable(q.lastError().text()));
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    q.exec(QStringLiteral("ROLLBACK"));
    return 0;
}
