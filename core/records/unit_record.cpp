/*
 * Builds unit records and converts them to and from JSON. The three tables pair each enum value
 * with its stable name for nameOf and fromName. itemKey and itemOfKey do the same for item
 * numbers, so values, differing and items all carry item keys in JSON. newRecord stamps a fresh id
 * and time, writeRecord fills in a write's record from its CheckedWriteResult, and recordFromJson
 * checks each field's type before taking it, naming the first bad key. fileSha256 hashes the files
 * a record names.
 */
#include "unit_record.h"

#include "name_table.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace qmx {

namespace {

// Written once: the enum and the name scripts filter on, side by side.
constexpr std::array<std::pair<RecordResult, const char *>, 13> ResultNames{{
    {RecordResult::Verified, "verified"},
    {RecordResult::Differs, "differs"},
    {RecordResult::NotVerified, "not_verified"},
    {RecordResult::Unchecked, "unchecked"},
    {RecordResult::EndedEarly, "ended_early"},
    {RecordResult::NotWritten, "not_written"},
    {RecordResult::Same, "same"},
    {RecordResult::NoAnswer, "no_answer"},
    {RecordResult::Saved, "saved"},
    {RecordResult::NotSaved, "not_saved"},
    {RecordResult::Passed, "passed"},
    {RecordResult::Failed, "failed"},
    {RecordResult::Error, "error"},
}};

constexpr std::array<std::pair<RecordKind, const char *>, 4> KindNames{{
    {RecordKind::Write, "write"},
    {RecordKind::Comparison, "comparison"},
    {RecordKind::Report, "report"},
    {RecordKind::Test, "test"},
}};

constexpr std::array<std::pair<ItemFate, const char *>, 3> FateNames{{
    {ItemFate::Written, "written"},
    {ItemFate::SentUnconfirmed, "sent_unconfirmed"},
    {ItemFate::NotSent, "not_sent"},
}};

// An item by the table's key; a number the table does not know keeps its number, so that
// nothing read from a controller is dropped on the way into a record.
QString itemKey(std::uint8_t item) {
    if (const ItemInfo *info = findItem(item))
        return QString::fromLatin1(info->key.data(), qsizetype(info->key.size()));
    return QString::number(item);
}

// The table's key is tried first; otherwise only a decimal from 0 to 255 is taken, so the decimal
// form itemKey gives an unknown item reads back to it.
std::optional<std::uint8_t> itemOfKey(const QString &key) {
    const QByteArray latin = key.toLatin1();
    if (const ItemInfo *info = findItemByKey(std::string_view(latin.constData(), latin.size())))
        return info->item;
    bool ok = false;
    const uint n = key.toUInt(&ok);
    // The spelling check turns away padded forms: "007" parses as 7, but QString::number(7) is
    // "7", so it is refused.
    if (ok && n <= 255 && QString::number(n) == key)
        return std::uint8_t(n);
    return std::nullopt;
}

// A whole number that fits an int; a fraction or a huge number is no item's value.
std::optional<int> wholeNumber(const QJsonValue &j) {
    if (!j.isDouble())
        return std::nullopt;
    // Example: 3.0 passes as 3; 2.5 and 3e9 are refused.
    const double d = j.toDouble();
    if (d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max()) || d != std::trunc(d))
        return std::nullopt;
    return int(d);
}

QJsonObject valuesToJson(const ControllerValues &v) {
    QJsonObject o;
    for (const auto &[item, value] : v.items)
        o.insert(itemKey(item), value);
    return o;
}

std::optional<ControllerValues> valuesFromJson(const QJsonValue &j) {
    if (!j.isObject())
        return std::nullopt;
    ControllerValues v;
    const QJsonObject o = j.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto item = itemOfKey(it.key());
        const auto value = wholeNumber(it.value());
        // One bad key or value rejects the whole object, not just that entry.
        if (!item || !value)
            return std::nullopt;
        v.items[*item] = *value;
    }
    return v;
}

// Local time, and its offset, to the millisecond: what the record keeps and what JSON carries.
QString timeText(const QDateTime &t) {
    // Converting to a fixed offset equal to the current one keeps the wall-clock time but makes
    // the ISO text end in the offset, such as +02:00.
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

QString recordResultName(RecordResult r) {
    return nameOf(ResultNames, r);
}

std::optional<RecordResult> recordResultFromName(const QString &name) {
    return fromName(ResultNames, name);
}

QString recordKindName(RecordKind k) {
    return nameOf(KindNames, k);
}

QString itemFateName(ItemFate f) {
    return nameOf(FateNames, f);
}

std::optional<RecordKind> recordKindFromName(const QString &name) {
    return fromName(KindNames, name);
}

RecordOrigin RecordOrigin::ofThisProcess(const QString &program, const QString &version) {
    RecordOrigin o;
    o.host = QSysInfo::machineHostName();
#ifdef Q_OS_UNIX
    // The account the process runs as, not whatever $USER a shell left behind.
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        o.user = QString::fromLocal8Bit(pw->pw_name);
#endif
    // Falls back to USERNAME, then USER, when there is no passwd name or the system is not Unix;
    // with both unset, user stays empty.
    if (o.user.isEmpty())
        o.user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER"));
    o.program = program;
    o.programVersion = version;
    return o;
}

UnitRecord newRecord(RecordKind kind, const RecordOrigin &origin) {
    UnitRecord r;
    r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QDateTime now = QDateTime::currentDateTime();
    // Kept with a fixed offset, the same form timeText writes.
    r.time = now.toOffsetFromUtc(now.offsetFromUtc());
    r.origin = origin;
    r.kind = kind;
    return r;
}

UnitRecord writeRecord(const CheckedWriteResult &result, const RecordOrigin &origin) {
    UnitRecord r = newRecord(RecordKind::Write, origin);
    switch (result.end) {
    case WriteEnd::Verified:
        r.result = RecordResult::Verified;
        break;
    case WriteEnd::Differs:
        r.result = RecordResult::Differs;
        break;
    case WriteEnd::NotVerified:
        r.result = RecordResult::NotVerified;
        break;
    case WriteEnd::Unchecked:
        r.result = RecordResult::Unchecked;
        break;
    default:
        // Any other end means the write stopped early; whether any frame went out decides between
        // EndedEarly and NotWritten.
        r.result = result.sentAnything() ? RecordResult::EndedEarly : RecordResult::NotWritten;
        break;
    }
    // before is set only when the write made a backup.
    if (result.backup)
        r.before = result.backup->values;
    ControllerValues sent;
    // items lists the written items first, then the unwritten ones, each group in the order the
    // result holds them.
    for (const auto &[item, value] : result.written) {
        r.items.push_back({item, ItemFate::Written, int(value)});
        sent.items[item] = value;
    }
    for (std::uint8_t item : result.notWritten) {
        // Only the one item named by sentNotConfirmed counts as sent unconfirmed; every other
        // unwritten item is NotSent and has no value.
        if (result.sentNotConfirmed && result.sentNotConfirmed->first == item) {
            const int value = result.sentNotConfirmed->second;
            r.items.push_back({item, ItemFate::SentUnconfirmed, value});
            sent.items[item] = value;
        } else {
            r.items.push_back({item, ItemFate::NotSent, std::nullopt});
        }
    }
    // sent stays absent rather than empty when nothing went out, so its JSON has no sent key.
    if (!sent.items.empty())
        r.sent = sent;
    // After an early end the only read is the one that asked what the controller holds now.
    r.readBack = result.readBack ? result.readBack : result.heldAfterEnd;
    for (const Difference &d : result.differences)
        r.differing.push_back(d.item);
    std::sort(r.differing.begin(), r.differing.end());
    // Sorted and deduplicated: an item listed twice among the differences appears once.
    r.differing.erase(std::unique(r.differing.begin(), r.differing.end()), r.differing.end());
    r.backupPath = result.backupPath;
    return r;
}

QJsonObject recordToJson(const UnitRecord &r) {
    // before, sent, read_back and test are written only when present; differing and items are
    // always written, empty or not, and an item's value only when it has one.
    QJsonObject o;
    o.insert(QStringLiteral("id"), r.id);
    o.insert(QStringLiteral("time"), timeText(r.time));
    o.insert(QStringLiteral("host"), r.origin.host);
    o.insert(QStringLiteral("user"), r.origin.user);
    o.insert(QStringLiteral("program"), r.origin.program);
    o.insert(QStringLiteral("program_version"), r.origin.programVersion);
    o.insert(QStringLiteral("port"), r.port);
    o.insert(QStringLiteral("port_location"), r.portLocation);
    o.insert(QStringLiteral("serial"), r.serial);
    o.insert(QStringLiteral("kind"), recordKindName(r.kind));
    o.insert(QStringLiteral("result"), recordResultName(r.result));
    if (r.before)
        o.insert(QStringLiteral("before"), valuesToJson(*r.before));
    if (r.sent)
        o.insert(QStringLiteral("sent"), valuesToJson(*r.sent));
    if (r.readBack)
        o.insert(QStringLiteral("read_back"), valuesToJson(*r.readBack));
    QJsonArray differing;
    for (std::uint8_t item : r.differing)
        differing.append(itemKey(item));
    o.insert(QStringLiteral("differing"), differing);
    QJsonArray items;
    for (const RecordedItem &i : r.items) {
        QJsonObject io{{QStringLiteral("item"), itemKey(i.item)},
                       {QStringLiteral("fate"), nameOf(FateNames, i.fate)}};
        if (i.value)
            io.insert(QStringLiteral("value"), *i.value);
        items.append(io);
    }
    o.insert(QStringLiteral("items"), items);
    o.insert(QStringLiteral("backup_path"), r.backupPath);
    o.insert(QStringLiteral("file_name"), r.fileName);
    o.insert(QStringLiteral("file_sha256"), r.fileSha256);
    if (r.test)
        o.insert(QStringLiteral("test"), testRecordToJson(*r.test));
    return o;
}

std::optional<UnitRecord> recordFromJson(const QJsonObject &o, QString *badKey) {
    // Every rejection goes through fail, which stores the key only when the caller gave somewhere
    // to put it.
    const auto fail = [badKey](const QString &key) -> std::optional<UnitRecord> {
        if (badKey)
            *badKey = key;
        return std::nullopt;
    };
    UnitRecord r;
    // Every text field, where it goes; a field that is there must be text.
    const std::pair<const char *, QString *> texts[] = {
        {"id", &r.id},
        {"host", &r.origin.host},
        {"user", &r.origin.user},
        {"program", &r.origin.program},
        {"program_version", &r.origin.programVersion},
        {"port", &r.port},
        {"port_location", &r.portLocation},
        {"serial", &r.serial},
        {"backup_path", &r.backupPath},
        {"file_name", &r.fileName},
        {"file_sha256", &r.fileSha256},
    };
    for (const auto &[key, field] : texts) {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing text field reads as empty; id must still be non-empty below.
        if (!v.isUndefined() && !v.isString())
            return fail(QLatin1String(key));
        *field = v.toString();
    }
    if (r.id.isEmpty())
        return fail(QStringLiteral("id"));
    // A missing time reads as empty text, which does not parse, so it fails as time.
    r.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!r.time.isValid())
        return fail(QStringLiteral("time"));
    const auto kind = recordKindFromName(o.value(QStringLiteral("kind")).toString());
    if (!kind)
        return fail(QStringLiteral("kind"));
    r.kind = *kind;
    const auto result = recordResultFromName(o.value(QStringLiteral("result")).toString());
    if (!result)
        return fail(QStringLiteral("result"));
    r.result = *result;
    const std::pair<const char *, std::optional<ControllerValues> *> values[] = {
        {"before", &r.before}, {"sent", &r.sent}, {"read_back", &r.readBack}};
    for (const auto &[key, field] : values) {
        const QJsonValue v = o.value(QLatin1String(key));
        // before, sent and read_back may be missing or null; any other value must be a valid
        // values object.
        if (v.isUndefined() || v.isNull())
            continue;
        *field = valuesFromJson(v);
        if (!*field)
            return fail(QLatin1String(key));
    }
    const QJsonValue differing = o.value(QStringLiteral("differing"));
    if (!differing.isUndefined() && !differing.isArray())
        return fail(QStringLiteral("differing"));
    // toArray of a missing value is empty, so no differing key means no differing items; each
    // entry present must name an item.
    for (const auto &d : differing.toArray()) {
        const auto item = itemOfKey(d.toString());
        if (!item)
            return fail(QStringLiteral("differing"));
        r.differing.push_back(*item);
    }
    const QJsonValue items = o.value(QStringLiteral("items"));
    if (!items.isUndefined() && !items.isArray())
        return fail(QStringLiteral("items"));
    for (const auto &iv : items.toArray()) {
        const QJsonObject io = iv.toObject();
        const auto item = itemOfKey(io.value(QStringLiteral("item")).toString());
        const auto fate = fromName(FateNames, io.value(QStringLiteral("fate")).toString());
        const QJsonValue value = io.value(QStringLiteral("value"));
        // An item needs a known item and fate; value may be missing, but a present one, null
        // included, must be a whole number.
        if (!item || !fate || (!value.isUndefined() && !wholeNumber(value)))
            return fail(QStringLiteral("items"));
        r.items.push_back({*item, *fate, wholeNumber(value)});
    }
    if (const QJsonValue test = o.value(QStringLiteral("test")); !test.isUndefined()) {
        // A present test that is not an object, or does not parse, fails as test.
        r.test = test.isObject() ? testRecordFromJson(test.toObject()) : std::nullopt;
        if (!r.test)
            return fail(QStringLiteral("test"));
    }
    return r;
}

QString fileSha256(const QString &path) {
    // Only a regular file: a pipe at the path would never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // In chunks: a report's PDF may be large, and the hash needs no more than a buffer.
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(qint64(64) * 1024);
        // An empty chunk with no error does not stop the loop, atEnd does; a read error gives
        // empty text rather than a hash of part of the file.
        if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
            return {};
        hash.addData(chunk);
    }
    // toHex writes lower-case hex.
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace qmx
