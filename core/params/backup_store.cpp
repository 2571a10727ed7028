#include "backup_store.h"

#include "file_access.h"
#include "items.h"
#include "output_file.h"
#include "turn_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qmx {

namespace {
constexpr char Format[] = "qmx920-backup";
constexpr int FormatVersion = 1;
constexpr char TimeFormat[] = "yyyyMMdd-HHmmss";
// A backup's bytes wait under such a name, which no listing takes for a backup, until it is named.
constexpr char StagedPattern[] = ".staged-*.tmp";
constexpr qint64 StagedKeptSecs = qint64(24) * 3600;

// This process's writers of one folder: a backup whose bytes are on disk waits here; whoever
// finds no turn running takes every waiting backup through one turn, so writers at once share a
// few turns instead of taking one each.
struct Turns {
    std::mutex lock;
    std::condition_variable over;
    bool running = false;
    std::vector<BackupPlacing *> waiting;
};

Turns &turnsOf(const QString &dir) {
    static std::mutex registry;
    static std::map<QString, std::unique_ptr<Turns>> byDir;
    const std::lock_guard l(registry);
    std::unique_ptr<Turns> &turns = byDir[dir];
    if (!turns)
        turns = std::make_unique<Turns>();
    return *turns;
}

// Gives the staged file the first free name of stem.json, stem-2.json, ...: a hard link never
// replaces what stands at a name, a dangling link or a pipe included. The path, or empty with the
// system's reason.
QString place(const QString &dir, const QString &staged, const QString &stem, QString *error) {
    constexpr int MostNames = 10000;
    const QByteArray from = QFile::encodeName(staged);
    for (int n = 1; n <= MostNames; ++n) {
        QString path = dir + u'/' + stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) +
                       QStringLiteral(".json");
        const QByteArray to = QFile::encodeName(path);
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
            return path;
        }
        if (errno == EEXIST)
            continue;
        if (errno != EPERM && errno != EOPNOTSUPP)
            break;
        // A file system without hard links: a rename, into a name seen free during our turn.
        struct stat st {};
        if (::lstat(to.constData(), &st) == 0)
            continue;
        if (::rename(from.constData(), to.constData()) == 0)
            return path;
        break;
    }
    *error = QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

} // namespace

struct BackupPlacing {
    QString staged; // the bytes, on disk
    QString stem;   // the name without its counter and ".json"
    QString path;   // where it was put; empty when it was not
    std::optional<BackupProblem> problem;
    bool done = false;
};

QString backupMadeByName(BackupMadeBy m) {
    switch (m) {
    case BackupMadeBy::PageWrite:
        return QStringLiteral("page_write");
    case BackupMadeBy::CorrectionWrite:
        return QStringLiteral("correction_write");
    case BackupMadeBy::CommandLine:
        return QStringLiteral("cli_write");
    case BackupMadeBy::Unknown:
        break;
    }
    return {};
}

namespace {
BackupMadeBy backupMadeByOf(const QString &name) {
    for (const BackupMadeBy m :
         {BackupMadeBy::PageWrite, BackupMadeBy::CorrectionWrite, BackupMadeBy::CommandLine})
        if (name == backupMadeByName(m))
            return m;
    return BackupMadeBy::Unknown;
}
} // namespace

QJsonObject backupToJson(const Backup &b) {
    QJsonArray items;
    QJsonArray corrections;
    for (const auto &[item, value] : b.values.items) {
        const ItemInfo *row = findItem(item);
        const std::uint8_t number = item;
        const auto name = [row, number](std::u16string_view n) {
            return row ? QString::fromUtf16(n.data(), qsizetype(n.size()))
                       : QString::number(number);
        };
        QJsonObject o{{QStringLiteral("item"), item},
                      {QStringLiteral("name"), name(row ? row->en : u"")},
                      {QStringLiteral("name_zh"), name(row ? row->zh : u"")},
                      {QStringLiteral("value"), value}};
        (isCorrection(item) ? corrections : items).append(o);
    }
    QJsonObject out{{QStringLiteral("format"), QLatin1String(Format)},
                    {QStringLiteral("format_version"), FormatVersion},
                    {QStringLiteral("port"), b.port},
                    {QStringLiteral("time"), b.time.toString(Qt::ISODateWithMs)},
                    {QStringLiteral("items"), items},
                    {QStringLiteral("corrections"), corrections}};
    if (b.version)
        out.insert(QStringLiteral("version"), QString::number(*b.version / 10.0, 'f', 1));
    if (!b.serial.isEmpty())
        out.insert(QStringLiteral("serial"), b.serial);
    if (b.madeBy != BackupMadeBy::Unknown)
        out.insert(QStringLiteral("made_by"), backupMadeByName(b.madeBy));
    return out;
}

std::optional<Backup> backupFromJson(const QJsonObject &o, BackupProblem *why) {
    const auto fail = [why](BackupFault fault, std::uint8_t item = 0) {
        if (why)
            *why = {fault, {}, item, {}, {}};
        return std::nullopt;
    };
    if (o.value(QStringLiteral("format")).toString() != QLatin1String(Format))
        return fail(BackupFault::NotOurs);
    Backup b;
    b.port = o.value(QStringLiteral("port")).toString();
    // Both are newer than the format: a backup without them is as good.
    b.serial = o.value(QStringLiteral("serial")).toString();
    b.madeBy = backupMadeByOf(o.value(QStringLiteral("made_by")).toString());
    b.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!b.time.isValid())
        return fail(BackupFault::NoTime);
    for (const char *list : {"items", "corrections"}) {
        for (const QJsonValue v : o.value(QLatin1String(list)).toArray()) {
            const int item = v.toObject().value(QStringLiteral("item")).toInt(-1);
            const int value = v.toObject().value(QStringLiteral("value")).toInt(-1);
            if (item < 0 || item > 255 || !findItem(std::uint8_t(item)) || value < 0 ||
                value > 65535) // a blank unit's backup keeps the raw numbers it held
                return fail(BackupFault::BadItem);
            b.values.items[std::uint8_t(item)] = quint16(value);
        }
    }
    for (std::uint8_t item : parameterItems())
        if (!b.values.items.count(item))
            return fail(BackupFault::MissingItem, item);
    if (const QJsonValue v = o.value(QStringLiteral("version")); v.isString()) {
        bool ok = false;
        const double d = v.toString().toDouble(&ok);
        if (!ok || d < 0 || d > 25.5)
            return fail(BackupFault::BadVersion);
        b.version = quint8(qRound(d * 10));
    }
    return b;
}

BackupStore::BackupStore(QString dir) : m_dir(std::move(dir)) {}

QString BackupStore::defaultDir() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/qmx920/backups");
}

namespace {

// A file whose first bytes are a backup's object with this tool's format.
bool isBackup(const QByteArray &head) {
    return QJsonDocument::fromJson(head).object().value(QStringLiteral("format")).toString() ==
           QLatin1String(Format);
}

bool isOrderFile(const QByteArray &head) {
    return std::all_of(head.begin(), head.end(),
                       [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); });
}

BackupProblem backupProblem(const FileProblem &p) {
    const BackupFault fault =
        p.fault == FileFault::NotRegular ? BackupFault::NotRegular : BackupFault::System;
    return {fault, p.systemError, 0, {}, p};
}

} // namespace

OutputKind backupFileKind() {
    return {FileKind::Backup, BackupStore::FileLimit + 1, isBackup};
}

QString BackupStore::save(const Backup &b, BackupProblem *why) {
    const auto fail = [why](const BackupProblem &p) {
        if (why)
            *why = p;
        return QString();
    };
    if (const QString reason = makeFolder(m_dir); !reason.isEmpty())
        return fail({BackupFault::FolderNotMade, m_dir, 0, reason, {}});
    // The bytes reach the disk first, each writer's on its own and all at once; then writers take
    // turns from naming to tidying the folder (the command line writes many ports side by side,
    // other programs may too): otherwise one's tidying finds another's new file not yet in the
    // order file, takes it for the oldest and removes it.
    static std::atomic<int> stagedCount{0};
    BackupPlacing me;
    me.staged = m_dir + QStringLiteral("/.staged-%1-%2.tmp")
                            .arg(QCoreApplication::applicationPid())
                            .arg(++stagedCount);
    me.stem = b.time.toString(QLatin1String(TimeFormat)) + u'-' + portAsFileName(b.port);
    const FileWrite w =
        writeOutput(me.staged, QJsonDocument(backupToJson(b)).toJson(QJsonDocument::Indented),
                    backupFileKind());
    if (!w.ok())
        return fail(backupProblem(*w.problem));
    // One queue per folder however it is spelt: two spellings in one process would otherwise each
    // wait out the other's lock file.
    Turns &turns = turnsOf(QFileInfo(m_dir).canonicalFilePath());
    std::unique_lock waiting(turns.lock);
    turns.waiting.push_back(&me);
    while (!me.done) {
        if (turns.running) {
            turns.over.wait(waiting);
            continue;
        }
        turns.running = true;
        const std::vector<BackupPlacing *> batch = std::exchange(turns.waiting, {});
        waiting.unlock();
        takeTurn(batch);
        waiting.lock();
        for (BackupPlacing *p : batch)
            p->done = true;
        turns.running = false;
        turns.over.notify_all();
    }
    if (me.problem)
        return fail(*me.problem);
    return me.path;
}

void BackupStore::takeTurn(const std::vector<BackupPlacing *> &batch) const {
    // A turn that cannot be had in time does not stop the backups; the turns are then only
    // likely. A lock file that is not a regular file stops them at once: waiting on it could last
    // for ever. The lock file tells processes apart; this process's writers share the turn.
    TurnLock turn(m_dir + QLatin1String(LockFile));
    if (const TurnLock::Taken t = turn.take(TurnWaitMs); t.problem) {
        for (BackupPlacing *p : batch) {
            p->problem = BackupProblem{BackupFault::LockRefused, turn.path(), 0, {}, t.problem};
            QFile::remove(p->staged);
        }
        return;
    }
    QStringList placed;
    for (BackupPlacing *p : batch) {
        QString error;
        p->path = place(m_dir, p->staged, p->stem, &error);
        if (p->path.isEmpty()) {
            p->problem = BackupProblem{BackupFault::System, error, 0, {}, {}};
            QFile::remove(p->staged);
        } else {
            placed << p->path;
        }
    }
    if (!placed.isEmpty())
        prune(placed);
    turn.release();
    for (BackupPlacing *p : batch) {
        if (!p->path.isEmpty() && !QFileInfo::exists(p->path)) { // never report a path that is gone
            p->problem = BackupProblem{BackupFault::RemovedByPruning, {}, 0, {}, {}};
            p->path.clear();
        }
    }
}

QList<BackupEntry> BackupStore::list() const {
    QList<BackupEntry> out;
    const QStringList names =
        QDir(m_dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = m_dir + u'/' + name;
        if (const auto b = load(path, nullptr))
            out.append({path, b->time, b->port, b->version, b->serial, b->madeBy, b->values});
    }
    std::stable_sort(out.begin(), out.end(), [](const BackupEntry &a, const BackupEntry &b) {
        return a.time > b.time || (a.time == b.time && a.path > b.path);
    });
    return out;
}

std::optional<Backup> BackupStore::load(const QString &path, BackupProblem *why) const {
    // Backups are small; anything longer is not one of ours.
    constexpr qint64 Limit = FileLimit;
    const FileRead f = readRegularFile(path, Limit + 1);
    if (!f.ok()) {
        if (why)
            *why = f.notRegular ? BackupProblem{BackupFault::NotRegular, {}, 0, {}, {}}
                                : BackupProblem{BackupFault::System, f.error, 0, {}, {}};
        return std::nullopt;
    }
    if (f.bytes.size() > Limit) {
        if (why)
            *why = {BackupFault::TooLarge, {}, 0, {}, {}};
        return std::nullopt;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (why)
            *why = {BackupFault::NotJson, parse.errorString(), 0, {}, {}};
        return std::nullopt;
    }
    return backupFromJson(doc.object(), why);
}

void BackupStore::prune(const QStringList &justWritten) const {
    // Only files named as backups are counted and removed: anything else someone put into the
    // folder stays. Backups this tool has no record of writing (copied in, or from before the
    // record) go first, by name; then those it wrote, in the order it wrote them. Those just
    // written are the last of that order and are never removed, whatever their names say.
    static const QRegularExpression backupName(
        QStringLiteral("^\\d{8}-\\d{6}-COM\\d+(-\\d+)?\\.json$"));
    QStringList names = QDir(m_dir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    names.removeIf([](const QString &n) { return !backupName.match(n).hasMatch(); });
    const QString orderPath = m_dir + u'/' + QLatin1String(OrderFile);
    constexpr qint64 OrderLimit = qint64(64) * 1024;
    const FileRead order = readRegularFile(orderPath, OrderLimit);
    QStringList written;
    if (order.ok())
        for (const QByteArray &line : order.bytes.split('\n'))
            if (const QString n = QString::fromUtf8(line.trimmed());
                names.contains(n) && !written.contains(n))
                written << n;
    QStringList newest;
    for (const QString &path : justWritten)
        newest << QFileInfo(path).fileName();
    for (const QString &n : newest)
        written.removeAll(n);
    written << newest;
    QStringList oldestFirst;
    for (const QString &n : names)
        if (!written.contains(n))
            oldestFirst << n;
    oldestFirst << written;
    while (oldestFirst.size() > Kept && !newest.contains(oldestFirst.first()))
        QFile::remove(m_dir + u'/' + oldestFirst.takeFirst());
    // Bytes staged by a writer that ended before naming them (a crash) go after a day.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo &f :
         QDir(m_dir).entryInfoList({QLatin1String(StagedPattern)}, QDir::Files | QDir::Hidden))
        if (f.lastModified().secsTo(now) > StagedKeptSecs)
            QFile::remove(f.filePath());
    written.removeIf([&](const QString &n) { return !oldestFirst.contains(n); });
    // A record that cannot be kept costs only the order of the next prune, never a backup.
    writeOutput(orderPath, written.join(u'\n').toUtf8() + '\n',
                {FileKind::BackupOrder, OrderLimit, isOrderFile});
}

} // namespace qmx
