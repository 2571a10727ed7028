// The record of a unit, in JSON and in the SQLite store: every kind and result kept whole, the
// filters, files the store must refuse and leave alone, a locked or full file, the schema's
// versions, the shared database's settings file, and the recorder that feeds the store from its
// own thread.

#include "record_store.h"
#include "recorder.h"
#include "stored_records.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>

#include <sys/stat.h>

using namespace qmx;

namespace {

// Origin is put on every record these tests make, and aWriteRecordTellsEachItemsFate compares it
// back to check that writeRecord carries it over unchanged.
const RecordOrigin Origin{QStringLiteral("bench-3"), QStringLiteral("ops"),
                          QStringLiteral("qmx920-cli"), QStringLiteral("1.3")};

// A fixed time with milliseconds and a +8 hour offset, so a round trip must keep both the fraction
// of a second and the zone rather than just the instant.
const QDateTime Noon(QDate(2026, 5, 4), QTime(12, 0, 0, 250), Qt::OffsetFromUTC, 8 * 3600);

// Builds ControllerValues from brace pairs of item number and value; the std::map sorts by item,
// so the order the pairs are written in makes no difference to equality.
ControllerValues values(std::initializer_list<std::pair<const std::uint8_t, int>> v) {
    return ControllerValues{std::map<std::uint8_t, int>(v)};
}

// A record with every field filled where its kind has one.
UnitRecord sample(RecordKind kind, RecordResult result) {
    // newRecord supplies the id; the tests that add many samples to one store and count them (the
    // full disk, paging) rely on each call giving a different id.
    UnitRecord r = newRecord(kind, Origin);
    r.time = Noon;
    r.port = QStringLiteral("COM5");
    r.portLocation = QStringLiteral("/dev/ttyUSB0");
    r.serial = QStringLiteral("SN-4711");
    r.result = result;
    // Item 9 holds 264 in every kind, which everyKindAndResultComesBackWhole reads back from the
    // JSON key "over_voltage".
    r.readBack = values({{1, 2}, {9, 264}, {10, 172}, {19, 1}});
    if (kind == RecordKind::Write) {
        r.before = values({{1, 3}, {9, 250}, {10, 180}, {19, 0}});
        r.sent = values({{1, 2}, {9, 264}});
        // One item of each fate that a write can leave, with NotSent the only one carrying no
        // value.
        r.items = {{1, ItemFate::Written, 2},
                   {9, ItemFate::SentUnconfirmed, 264},
                   {10, ItemFate::NotSent, std::nullopt}};
        r.backupPath = QStringLiteral("/var/backups/COM5-20260504.json");
        r.fileName = QStringLiteral("line 3 config.Qcf");
        // A 64-character string, the length of a hex SHA-256, so the field's full width is stored
        // and read back.
        r.fileSha256 = QString(64, QLatin1Char('a'));
    }
    // A comparison also has values that went out, so sent is tested outside the Write kind too.
    if (kind == RecordKind::Comparison)
        r.sent = values({{1, 2}, {9, 260}});
    // differing is filled only for Differs results, leaving it empty for every other row.
    if (result == RecordResult::Differs)
        r.differing = {9, 19};
    if (kind == RecordKind::Report)
        r.fileName = QStringLiteral("报告 SN-4711.pdf");
    return r;
}

// A record holding only the fields the find filters look at, with an id chosen by the caller so
// the expected order can be written as letters.
UnitRecord at(const QString &id, const QDateTime &time, const QString &serial, const QString &port,
              RecordKind kind, RecordResult result) {
    UnitRecord r = newRecord(kind, Origin);
    r.id = id;
    r.time = time;
    r.serial = serial;
    r.port = port;
    r.result = result;
    return r;
}

// Returns an empty array when the file cannot be opened, so a comparison against non-empty content
// then fails.
QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A second connection to the file, as another program would hold it.
class OtherConnection {
public:
    // Each instance gets its own UUID connection name, so several can live beside the store's own
    // connection; a failed open is not checked here and shows up when exec fails and warns.
    explicit OtherConnection(const QString &path)
        : m_name(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // Closes, then removes the named connection, so the file is let go before the temporary folder
    // is deleted.
    ~OtherConnection() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Logs the SQL error text, so a failing QVERIFY around it shows why the statement failed.
    bool exec(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning() << q.lastError().text();
        return ok;
    }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // yields no row.
    QVariant value(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString m_name;
};

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that QTest runs its
// namesake with.
class TestRecordStore : public QObject {
    Q_OBJECT

private slots:
    void everyKindAndResultComesBackWhole_data();
    void everyKindAndResultComesBackWhole();
    void aWriteRecordTellsEachItemsFate_data();
    void aWriteRecordTellsEachItemsFate();
    void jsonThatIsNotARecordNamesItsKey_data();
    void jsonThatIsNotARecordNamesItsKey();
    void theFileHashIsItsSha256();
    void findAppliesEveryFilterNewestFirst_data();
    void findAppliesEveryFilterNewestFirst();
    void pagesFollowOneAnotherWithNoRecordTwiceOrMissed();
    void theFileIsWrittenThroughToTheDisk();
    void aRecordAddedTwiceIsKeptOnce();
    void aFileThatIsNotADatabaseIsRefusedAndLeftAsItIs_data();
    void aFileThatIsNotADatabaseIsRefusedAndLeftAsItIs();
    void somethingElseAtThePathIsRefused_data();
    void somethingElseAtThePathIsRefused();
    void aNewerSchemaIsRefusedAndLeftAsItIs();
    void anEmptyOrForeignDatabaseIsBroughtUpToDate_data();
    void anEmptyOrForeignDatabaseIsBroughtUpToDate();
    void aLockedFileIsReportedWhenTheBusyTimeoutEnds();
    void aFullDiskIsReportedAndEarlierRecordsStay();
    void theSettingsFileIsReadOrRefusedWithItsLine_data();
    void theSettingsFileIsReadOrRefusedWithItsLine();
    void theSettingsFileMustBeARegularFile();
    void theUsersSettingsFileIsFound();
    void aRecordWaitsInTheFolderWhileTheFileIsHeldAndGoesInWhenFree();
    void aRecordWaitsInTheFolderUntilTheFileCanBeMade();
    void aRecordIsHeldWhileNeitherTheFileNorTheFolderTakesIt();
    void keepReturnsOnceTheRecordIsCommitted();
    void aHeldFileCostsTheWholeCallOneWait();
    void aServerThatNeverAnswersHoldsTheEndNoLongerThanItsBound();
    void recordsWaitWhileTheSharedDatabaseCannotBeReached();
    void recordIsSafeFromManyThreads();
};

// One row for each kind and result pair the program records, named by the stable names, so a new
// pair needs a row here.
void TestRecordStore::everyKindAndResultComesBackWhole_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result");
    using K = RecordKind;
    using R = RecordResult;
    const std::pair<K, R> cases[] = {
        {K::Write, R::Verified},  {K::Write, R::Differs},      {K::Write, R::NotVerified},
        {K::Write, R::Unchecked}, {K::Write, R::EndedEarly},   {K::Write, R::NotWritten},
        {K::Comparison, R::Same}, {K::Comparison, R::Differs}, {K::Comparison, R::NoAnswer},
        {K::Report, R::Saved},    {K::Report, R::NotSaved},    {K::Report, R::NoAnswer},
    };
    // The row tag is built from recordKindName and recordResultName, so it also exercises those
    // names.
    for (const auto &[k, r] : cases)
        QTest::addRow("%s %s", qPrintable(recordKindName(k)), qPrintable(recordResultName(r)))
            << int(k) << int(r);
}

void TestRecordStore::everyKindAndResultComesBackWhole() {
    QFETCH(int, kind);
    QFETCH(int, result);
    // The enums travel through the table as int and are cast back here.
    const UnitRecord r = sample(RecordKind(kind), RecordResult(result));

    // JSON: the stable names, the item table's keys, the offset kept.
    const QJsonObject json = recordToJson(r);
    QCOMPARE(json.value("result").toString(), recordResultName(r.result));
    QCOMPARE(json.value("kind").toString(), recordKindName(r.kind));
    QCOMPARE(json.value("read_back").toObject().value("over_voltage").toInt(), 264);
    QCOMPARE(json.value("time").toString(), QStringLiteral("2026-05-04T12:00:00.250+08:00"));
    // Serialized to text and parsed again, so the record passes through JSON's text form, not just
    // the object in memory.
    const auto parsed =
        recordFromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
    QVERIFY(parsed);
    QCOMPARE(*parsed, r);
    // The offset is checked on its own as well as by equality, so the zone itself is known to come
    // back.
    QCOMPARE(parsed->time.offsetFromUtc(), 8 * 3600);

    // The store: the same record by its id, and its name back from the names.
    QTemporaryDir dir;
    StoreProblem why;
    // openLocal creates the file in a fresh folder; on failure why.reason says why and is shown by
    // QVERIFY2.
    auto store = RecordStore::openLocal(dir.filePath("records.sqlite"), &why);
    QVERIFY2(store, qPrintable(why.reason));
    QVERIFY(store->add(r, &why));
    const auto back = store->byId(r.id, &why);
    QVERIFY(back);
    QCOMPARE(*back, r);
    QCOMPARE(back->time.offsetFromUtc(), 8 * 3600);
    // Each stable name maps back to the same enum value it came from.
    QCOMPARE(recordResultFromName(recordResultName(r.result)), std::optional(r.result));
    QCOMPARE(recordKindFromName(recordKindName(r.kind)), std::optional(r.kind));
}

// Each row pairs a CheckedWriteResult with the result, items and read-back values that writeRecord
// must derive from it.
void TestRecordStore::aWriteRecordTellsEachItemsFate_data() {
    QTest::addColumn<CheckedWriteResult>("write");
    QTest::addColumn<int>("result");
    QTest::addColumn<std::vector<RecordedItem>>("items");
    QTest::addColumn<std::optional<ControllerValues>>("readBack");

    // Both items written and read back with the values sent, so the record is Verified and every
    // item Written.
    CheckedWriteResult verified;
    verified.end = WriteEnd::Verified;
    verified.written = {{1, 2}, {9, 264}};
    verified.readBack = values({{1, 2}, {9, 264}});
    QTest::addRow("verified") << verified << int(RecordResult::Verified)
                              << std::vector<RecordedItem>{{1, ItemFate::Written, 2},
                                                           {9, ItemFate::Written, 264}}
                              << verified.readBack;

    // Copies the verified row, so written and readBack stay. The differences list item 9 before
    // item 1, and the test expects r.differing sorted as {1, 9}.
    CheckedWriteResult differs = verified;
    differs.end = WriteEnd::Differs;
    differs.differences = {{9, 264, 250}, {1, 2, std::nullopt}};
    QTest::addRow("differs") << differs << int(RecordResult::Differs)
                             << std::vector<RecordedItem>{{1, ItemFate::Written, 2},
                                                          {9, ItemFate::Written, 264}}
                             << differs.readBack;

    // Item 1 was written, item 9 went out without confirmation and item 10 never went. Item 9 is
    // also in notWritten, yet its expected fate is SentUnconfirmed.
    CheckedWriteResult cancelled;
    cancelled.end = WriteEnd::Cancelled;
    cancelled.written = {{1, 2}};
    cancelled.notWritten = {9, 10};
    cancelled.sentNotConfirmed = std::pair<std::uint8_t, quint16>{9, 264};
    // What the controller held when asked once more after the early end.
    cancelled.heldAfterEnd = values({{1, 2}, {9, 250}, {10, 180}});
    // Because the controller was asked after the end, the record's readBack is expected to be
    // heldAfterEnd.
    cancelled.heldAfterEndAsked = true;
    QTest::addRow("cancelled after sending")
        << cancelled << int(RecordResult::EndedEarly)
        << std::vector<RecordedItem>{{1, ItemFate::Written, 2},
                                     {9, ItemFate::SentUnconfirmed, 264},
                                     {10, ItemFate::NotSent, std::nullopt}}
        << cancelled.heldAfterEnd;

    // Nothing was confirmed and nothing was asked afterwards, so the record has no readBack; item
    // 1 was sent unconfirmed and item 9 was not sent.
    CheckedWriteResult portGone;
    portGone.end = WriteEnd::PortFailed;
    portGone.notWritten = {1, 9};
    portGone.sentNotConfirmed = std::pair<std::uint8_t, quint16>{1, 2};
    QTest::addRow("port gone, first frame unconfirmed")
        << portGone << int(RecordResult::EndedEarly)
        << std::vector<RecordedItem>{{1, ItemFate::SentUnconfirmed, 2},
                                     {9, ItemFate::NotSent, std::nullopt}}
        << std::optional<ControllerValues>();

    // Refused before anything went out: every listed item is NotSent and the result is NotWritten,
    // not EndedEarly.
    CheckedWriteResult refused;
    refused.end = WriteEnd::Refused;
    refused.notWritten = {1, 9};
    QTest::addRow("refused before sending")
        << refused << int(RecordResult::NotWritten)
        << std::vector<RecordedItem>{{1, ItemFate::NotSent, std::nullopt},
                                     {9, ItemFate::NotSent, std::nullopt}}
        << std::optional<ControllerValues>();

    // No backup and nothing listed: the record has no items and no readBack.
    CheckedWriteResult noBackup;
    noBackup.end = WriteEnd::NoBackup;
    QTest::addRow("no backup, nothing to send")
        << noBackup << int(RecordResult::NotWritten) << std::vector<RecordedItem>{}
        << std::optional<ControllerValues>();
}

void TestRecordStore::aWriteRecordTellsEachItemsFate() {
    QFETCH(CheckedWriteResult, write);
    QFETCH(int, result);
    QFETCH(std::vector<RecordedItem>, items);
    QFETCH(std::optional<ControllerValues>, readBack);
    // Every row gets the same backup, so r.before must equal its values whatever way the write
    // ended.
    write.backup = Backup{values({{1, 3}, {9, 250}}), QStringLiteral("COM5"), Noon, 12};
    write.backupPath = QStringLiteral("/backups/COM5.json");

    // Builds the record from the write result alone; the id, kind and result all come from
    // writeRecord.
    const UnitRecord r = writeRecord(write, Origin);
    QCOMPARE(int(r.result), result);
    QCOMPARE(r.kind, RecordKind::Write);
    QCOMPARE(r.items, items);
    QCOMPARE(r.before, std::optional(values({{1, 3}, {9, 250}})));
    QCOMPARE(r.backupPath, QStringLiteral("/backups/COM5.json"));
    QCOMPARE(r.readBack, readBack);
    QCOMPARE(r.origin, Origin);
    // The id must parse as a UUID and be written without braces.
    QVERIFY(!QUuid::fromString(r.id).isNull());
    QVERIFY(!r.id.startsWith(QLatin1Char('{')));
    // What went out: the confirmed values and the one that may have reached the controller.
    ControllerValues sent;
    // The expected sent values are every item that carries a value; for the cancelled row that is
    // {1: 2, 9: 264}, the unconfirmed item included.
    for (const RecordedItem &i : items)
        if (i.value)
            sent.items[i.item] = *i.value;
    // value_or lets an absent sent match an empty one, which is what the rows with nothing sent
    // expect.
    QCOMPARE(r.sent.value_or(ControllerValues{}), sent);
    std::vector<std::uint8_t> differing;
    // The expected differing list is the sorted item numbers of the differences; for the differs
    // row {9, 1} becomes {1, 9}.
    for (const Difference &d : write.differences)
        differing.push_back(d.item);
    std::sort(differing.begin(), differing.end());
    QCOMPARE(r.differing, differing);
}

void TestRecordStore::jsonThatIsNotARecordNamesItsKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    // Each row replaces one key of a valid record with a bad value; this one gives an empty id.
    QTest::addRow("no id") << "id" << QJsonValue(QString());
    QTest::addRow("a time that is none") << "time" << QJsonValue("yesterday");
    QTest::addRow("an unknown result") << "result" << QJsonValue("fine");
    QTest::addRow("an unknown kind") << "kind" << QJsonValue("poem");
    QTest::addRow("an unknown item") << "before" << QJsonValue(QJsonObject{{"no_such_item", 1}});
    QTest::addRow("a value that is text") << "sent" << QJsonValue(QJsonObject{{"priority", "2"}});
    QTest::addRow("a value with a fraction")
        << "read_back" << QJsonValue(QJsonObject{{"over_voltage", 264.5}});
    // 1e12 is whole but beyond any int, so the item value must be refused rather than truncated.
    QTest::addRow("a value beyond any int")
        << "before" << QJsonValue(QJsonObject{{"over_voltage", 1e12}});
    QTest::addRow("an item's value with a fraction")
        << "items"
        << QJsonValue(
               QJsonArray{QJsonObject{{"item", "priority"}, {"fate", "written"}, {"value", 2.5}}});
    QTest::addRow("an unknown fate")
        << "items" << QJsonValue(QJsonArray{QJsonObject{{"item", "priority"}, {"fate", "lost"}}});
    // A number where the serial's text belongs must be refused, not turned into text.
    QTest::addRow("a serial that is a number") << "serial" << QJsonValue(4711);
}

void TestRecordStore::jsonThatIsNotARecordNamesItsKey() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    // Starting from a valid record means only the inserted key can be at fault, and recordFromJson
    // must name exactly that key in badKey.
    QJsonObject o = recordToJson(sample(RecordKind::Write, RecordResult::Verified));
    o.insert(key, value);
    QString badKey;
    QVERIFY(!recordFromJson(o, &badKey));
    QCOMPARE(badKey, key);
}

void TestRecordStore::theFileHashIsItsSha256() {
    QTemporaryDir dir;
    QFile f(dir.filePath("report.pdf"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // More than one read's worth, so that the chunks are joined right.
    f.write(QByteArray(200 * 1024, 'x'));
    f.close();
    // The expected hash is computed over the same bytes in one call, so any fault in joining the
    // chunks shows as a mismatch.
    QCOMPARE(fileSha256(f.fileName()),
             QString::fromLatin1(
                 QCryptographicHash::hash(QByteArray(200 * 1024, 'x'), QCryptographicHash::Sha256)
                     .toHex()));
    // A missing file and a folder both give an empty string rather than a hash.
    QCOMPARE(fileSha256(dir.filePath("missing.pdf")), QString());
    QCOMPARE(fileSha256(dir.path()), QString());
}

void TestRecordStore::findAppliesEveryFilterNewestFirst_data() {
    QTest::addColumn<RecordFilter>("filter");
    QTest::addColumn<QStringList>("ids");
    const QDateTime day = Noon;
    RecordFilter all;
    // With no filter all five come back newest first: e (+4h), d (+3h), c (+2h), b (+1h), a.
    QTest::addRow("all") << all << QStringList{"e", "d", "c", "b", "a"};
    RecordFilter serial;
    serial.serial = "SN-1";
    // SN-1 matches a, b and d, still newest first.
    QTest::addRow("serial") << serial << QStringList{"d", "b", "a"};
    RecordFilter port;
    port.port = "COM7";
    QTest::addRow("port") << port << QStringList{"e", "c"};
    RecordFilter since;
    since.since = day.addSecs(3600 * 2); // c's time, given in another zone
    // Given in UTC while c was stored at -5h; since is inclusive, so c, at exactly this instant,
    // is in.
    since.since = since.since->toUTC();
    QTest::addRow("since, at the edge") << since << QStringList{"e", "d", "c"};
    RecordFilter until;
    // b's time exactly; until is inclusive too, so b and a.
    until.until = day.addSecs(3600);
    QTest::addRow("until, at the edge") << until << QStringList{"b", "a"};
    RecordFilter result;
    result.result = RecordResult::Differs;
    QTest::addRow("result") << result << QStringList{"d", "b"};
    RecordFilter kind;
    kind.kind = RecordKind::Comparison;
    QTest::addRow("kind") << kind << QStringList{"e"};
    RecordFilter limit;
    limit.limit = 2;
    // The limit keeps the newest two.
    QTest::addRow("limit") << limit << QStringList{"e", "d"};
    RecordFilter together;
    together.serial = "SN-1";
    together.result = RecordResult::Differs;
    // SN-1, Differs and since +30 minutes together leave b and d; a fails both the result and the
    // time.
    together.since = day.addSecs(1800);
    QTest::addRow("filters together") << together << QStringList{"d", "b"};
    RecordFilter none;
    none.serial = "SN-9";
    QTest::addRow("no match") << none << QStringList{};
}

void TestRecordStore::findAppliesEveryFilterNewestFirst() {
    QFETCH(RecordFilter, filter);
    QFETCH(QStringList, ids);
    QTemporaryDir dir;
    StoreProblem why;
    auto store = RecordStore::openLocal(dir.filePath("records.sqlite"), &why);
    QVERIFY(store);
    using K = RecordKind;
    using R = RecordResult;
    // Added out of order, and in two zones, so that neither insertion nor local time decides.
    const QDateTime t = Noon;
    // c is stored at a -5h offset but is the same instant as Noon plus two hours, so only the
    // instant may decide its place.
    const UnitRecord fixture[] = {
        at("c", t.addSecs(7200).toOffsetFromUtc(-5 * 3600), "SN-2", "COM7", K::Write, R::Verified),
        at("a", t, "SN-1", "COM5", K::Write, R::Verified),
        at("e", t.addSecs(14400), "SN-3", "COM7", K::Comparison, R::Same),
        at("b", t.addSecs(3600), "SN-1", "COM5", K::Write, R::Differs),
        at("d", t.addSecs(10800), "SN-1", "COM5", K::Write, R::Differs),
    };
    for (const UnitRecord &r : fixture)
        QVERIFY2(store->add(r, &why), qPrintable(why.reason));
    // The filter is applied by storedRecords; the test compares the ids in the order they come
    // back.
    const auto found = storedRecords(*store, &why, filter);
    QVERIFY(found);
    QStringList got;
    for (const UnitRecord &r : *found)
        got << r.id;
    QCOMPARE(got, ids);
}

void TestRecordStore::pagesFollowOneAnotherWithNoRecordTwiceOrMissed() {
    QTemporaryDir dir;
    StoreProblem why;
    auto store = RecordStore::openLocal(dir.filePath("records.sqlite"), &why);
    QVERIFY(store);
    // Many in one millisecond: the id decides among them, the same way on every page.
    QStringList newestFirst;
    // 23 records with zero-padded ids; id-00 to id-09 share Noon exactly, and the rest fall i
    // milliseconds later.
    for (int i = 0; i < 23; ++i) {
        UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
        r.id = QStringLiteral("id-%1").arg(i, 2, 10, QLatin1Char('0'));
        r.time = Noon.addMSecs(i < 10 ? 0 : i);
        QVERIFY(store->add(r, &why));
        // Prepending builds the expected order: id-22 down to id-10 by time, then id-09 down to
        // id-00, so ties are broken by id, highest first.
        newestFirst.prepend(r.id);
    }
    // Marking two records sent leaves 21 waiting, which the loop below checks through the waiting
    // flag on each page.
    QVERIFY(store->markSent({"id-03", "id-15"}, &why));
    QStringList got, waiting;
    std::optional<RecordKey> after;
    // 23 records at 4 per page take 6 pages, and a 7th empty page ends the loop; 10 is only a
    // guard against looping for ever.
    for (int pages = 0; pages < 10; ++pages) {
        const auto page = store->page({}, after, 4, &why);
        QVERIFY2(page, qPrintable(why.reason));
        if (page->empty())
            break;
        QVERIFY(page->size() <= 4);
        for (const FoundRecord &f : *page) {
            got << f.record.id;
            if (f.waiting)
                waiting << f.record.id;
        }
        // The key of the last record on a page is the cursor for the next one, so no offsets are
        // used.
        after = RecordKey::of(page->back().record);
        // A record made while the operator reads is newer than every page: it never slips in.
        if (pages == 1) {
            // A day newer than every record, so it sorts before any cursor already passed and
            // never shows up on a later page.
            UnitRecord later = sample(RecordKind::Comparison, RecordResult::Same);
            later.time = Noon.addDays(1);
            QVERIFY(store->add(later, &why));
        }
    }
    // Every one of the 23 appears exactly once, in order, and the later record does not.
    QCOMPARE(got, newestFirst);
    QCOMPARE(waiting.size(), 21);
    QVERIFY(!waiting.contains("id-03") && !waiting.contains("id-15"));
    // Only those that wait, newest first, from where a page ended.
    const auto onlyWaiting =
        store->page({}, RecordKey::of(*store->byId("id-16", &why)), 100, &why, RecordsOf::Waiting);
    QVERIFY(onlyWaiting);
    QStringList waitingAfter;
    for (const FoundRecord &f : *onlyWaiting)
        waitingAfter << f.record.id;
    // Everything after id-16 in the expected order, less the two marked sent; both id-15 and id-03
    // fall in that range.
    QStringList expected = newestFirst.mid(newestFirst.indexOf("id-16") + 1);
    expected.removeAll("id-03");
    expected.removeAll("id-15");
    QCOMPARE(waitingAfter, expected);
}

void TestRecordStore::theFileIsWrittenThroughToTheDisk() {
    QTemporaryDir dir;
    StoreProblem why;
    auto store = RecordStore::openLocal(dir.filePath("records.sqlite"), &why);
    QVERIFY(store);
    // The store's own connection: a record whose id is shown must survive the machine's end
    // too, so each commit waits for the disk (FULL), never for nothing (OFF).
    const QStringList names = QSqlDatabase::connectionNames().filter("qmx920-records-");
    QCOMPARE(names.size(), 1);
    QSqlQuery q(QSqlDatabase::database(names.first(), false));
    QVERIFY(q.exec("PRAGMA synchronous") && q.next());
    // SQLite reports FULL as 2.
    QCOMPARE(q.value(0).toInt(), 2);
    QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
    // The store runs in write-ahead log mode.
    QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
}

void TestRecordStore::aRecordAddedTwiceIsKeptOnce() {
    QTemporaryDir dir;
    StoreProblem why;
    auto store = RecordStore::openLocal(dir.filePath("records.sqlite"), &why);
    QVERIFY(store);
    const UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
    QVERIFY(store->add(r, &why));
    // A new record waits to be sent, so the count is 1.
    QCOMPARE(store->waitingCount(&why), std::optional(1));
    QVERIFY(store->markSent({r.id}, &why));
    // Added again (a send repeated after a crash): kept once, and it does not wait again.
    UnitRecord changed = r;
    changed.serial = "SN-other";
    // Adding the same id again succeeds but does not replace the stored record.
    QVERIFY(store->add(changed, &why));
    const auto all = storedRecords(*store, &why);
    QVERIFY(all);
    QCOMPARE(all->size(), std::size_t(1));
    // The record kept is the first one, with its original serial.
    QCOMPARE(all->front(), r);
    QCOMPARE(store->waitingCount(&why), std::optional(0));
    // An unknown id gives an empty optional and leaves no detail, so not finding a record is not a
    // problem.
    QVERIFY(!store->byId("no-such-id", &why));
    QVERIFY(why.detail.isEmpty());
}

void TestRecordStore::aFileThatIsNotADatabaseIsRefusedAndLeftAsItIs_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("text") << QByteArray("serial,result\nSN-1,verified\n");
    QTest::addRow("a few bytes") << QByteArray("SQL");
    // The header of a database, then nothing that is one.
    QByteArray torn("SQLite format 3\0", 16);
    // The 16-byte header, then 4096 filler bytes.
    torn += QByteArray(4096, '\x5a');
    QTest::addRow("a torn database") << torn;
}

void TestRecordStore::aFileThatIsNotADatabaseIsRefusedAndLeftAsItIs() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    StoreProblem why;
    // The store refuses to open the file as Damaged and names the file in why.detail.
    QVERIFY(!RecordStore::openLocal(path, &why));
    QVERIFY2(why.fault == StoreFault::Damaged, qPrintable(why.reason));
    QCOMPARE(why.detail, path);
    // The bytes are unchanged and no side file such as a journal or a write-ahead log was left in
    // the folder.
    QCOMPARE(bytesOf(path), content);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"records.sqlite"});
}

void TestRecordStore::somethingElseAtThePathIsRefused_data() {
    QTest::addColumn<QString>("what");
    QTest::addRow("a folder") << "folder";
    QTest::addRow("a pipe") << "fifo";
    QTest::addRow("a link to nothing") << "dangling";
}

void TestRecordStore::somethingElseAtThePathIsRefused() {
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    if (what == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (what == "fifo")
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(dir.filePath("gone"), path));
    StoreProblem why;
    // None of these is a file to open, so the fault is CannotOpen rather than Damaged.
    QVERIFY(!RecordStore::openLocal(path, &why));
    QCOMPARE(why.fault, StoreFault::CannotOpen);
    QCOMPARE(why.detail, path);
    // Opening through the dangling link must not create its target.
    QVERIFY(!QFileInfo::exists(dir.filePath("gone")));
}

void TestRecordStore::aNewerSchemaIsRefusedAndLeftAsItIs() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    StoreProblem why;
    {
        auto store = RecordStore::openLocal(path, &why);
        QVERIFY(store);
        QVERIFY(store->add(sample(RecordKind::Write, RecordResult::Verified), &why));
    }
    {
        OtherConnection later(path);
        // Sets the schema version to 7. The checkpoint moves the write-ahead log into the main
        // file, so the bytes taken below hold the change and no log is left to alter them later.
        QVERIFY(later.exec("UPDATE unit_records_schema SET version = 7"));
        QVERIFY(later.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // A snapshot after the checkpoint, to prove that the refused open wrote nothing.
    const QByteArray before = bytesOf(path);
    QVERIFY(!RecordStore::openLocal(path, &why));
    QCOMPARE(why.fault, StoreFault::NewerSchema);
    // The version found in the file is reported, not just the fault.
    QCOMPARE(why.schemaVersion, 7);
    QCOMPARE(bytesOf(path), before);
}

void TestRecordStore::anEmptyOrForeignDatabaseIsBroughtUpToDate_data() {
    QTest::addColumn<QString>("start");
    QTest::addRow("no file, no folder") << "missing";
    QTest::addRow("an empty file") << "empty";
    QTest::addRow("a database without our tables") << "foreign";
}

void TestRecordStore::anEmptyOrForeignDatabaseIsBroughtUpToDate() {
    QFETCH(QString, start);
    QTemporaryDir dir;
    // For the missing case the file sits in two folders that do not exist yet, so openLocal must
    // make them.
    const QString path =
        dir.filePath(start == "missing" ? "new/folder/records.sqlite" : "records.sqlite");
    if (start == "empty") {
        // Opening for writing creates a file of zero bytes, which closes when f leaves this block.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (start == "foreign") {
        // A database with a table of its own and one row; the connection closes at the end of the
        // block.
        OtherConnection other(path);
        QVERIFY(other.exec("CREATE TABLE notes (text TEXT)"));
        QVERIFY(other.exec("INSERT INTO notes VALUES ('keep me')"));
    }
    StoreProblem why;
    {
        auto store = RecordStore::openLocal(path, &why);
        QVERIFY2(store, qPrintable(why.reason));
        QVERIFY(store->add(sample(RecordKind::Report, RecordResult::Saved), &why));
    }
    // Opened again: the schema is there, nothing runs twice, the record is kept.
    auto again = RecordStore::openLocal(path, &why);
    QVERIFY2(again, qPrintable(why.reason));
    // Opening a second time must not redo the setup or lose the one record added before.
    QCOMPARE(storedRecords(*again, &why)->size(), std::size_t(1));
    if (start == "foreign")
        QCOMPARE(OtherConnection(path).value("SELECT text FROM notes").toString(), "keep me");
}

void TestRecordStore::aLockedFileIsReportedWhenTheBusyTimeoutEnds() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    StoreProblem why;
    // The add below must give up while the lock is held, within the bounds these options set,
    // instead of waiting without end.
    auto store = RecordStore::openLocal(path, LocalStoreOptions{200, 0}, &why);
    QVERIFY(store);
    const UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
    OtherConnection holder(path);
    // An exclusive transaction on the other connection keeps the store from writing.
    QVERIFY(holder.exec("BEGIN EXCLUSIVE"));
    QVERIFY(!store->add(r, &why));
    QCOMPARE(why.fault, StoreFault::Locked);
    QCOMPARE(why.detail, path);
    QVERIFY(holder.exec("ROLLBACK"));
    // After the rollback the same record goes in, so the failed add left nothing behind that
    // blocks it.
    QVERIFY(store->add(r, &why));
    QVERIFY(store->byId(r.id, &why));
}

void TestRecordStore::aFullDiskIsReportedAndEarlierRecordsStay() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    StoreProblem why;
    // These options differ from the locked test in their second value, and the test relies on them
    // to bring the store to DiskFull within 5000 records.
    auto store = RecordStore::openLocal(path, LocalStoreOptions{200, 24}, &why);
    QVERIFY2(store, qPrintable(why.reason));
    std::vector<QString> kept;
    bool full = false;
    for (int i = 0; i < 5000 && !full; ++i) {
        UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
        // A long file name makes each record larger, so fewer adds are needed to fill the store.
        r.fileName = QString(300, QLatin1Char('f'));
        if (store->add(r, &why))
            kept.push_back(r.id);
        else
            full = true;
    }
    QVERIFY(full);
    QCOMPARE(why.fault, StoreFault::DiskFull);
    QVERIFY(!kept.empty());
    const auto all = storedRecords(*store, &why);
    QVERIFY(all);
    // Every add reported as kept is stored and none of the failed one is, so the count equals
    // kept.
    QCOMPARE(all->size(), kept.size());
    // All kept records still wait to be sent.
    QCOMPARE(store->waitingCount(&why), std::optional(int(kept.size())));
}

void TestRecordStore::theSettingsFileIsReadOrRefusedWithItsLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("good");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("key");
    // Every known key appears once, each on its own line; options may itself contain an equals
    // sign.
    QTest::addRow("good") << QByteArray("host=db.line3\nport=5433\ndatabase=units\nuser=bench\n"
                                        "options=sslmode=require\n")
                          << true << 0 << QString();
    // Comments, a blank line, the [postgresql] header, spaces around key and value, and CRLF line
    // ends are all accepted. The commented port line is ignored, so the port stays 5432.
    QTest::addRow("comments, blanks and the header")
        << QByteArray("# the line's database\n\n[postgresql]\n  host = db.line3  \r\n"
                      "database=units\r\n# port=1\n")
        << true << 0 << QString();
    QTest::addRow("unknown key") << QByteArray("host=a\ndatabase=b\nschema=c\n") << false << 3
                                 << "schema";
    QTest::addRow("port not a number")
        << QByteArray("host=a\nport=54x\ndatabase=b\n") << false << 2 << "port";
    // 70000 is beyond the largest TCP port, so the value is refused even though it is a number.
    QTest::addRow("port out of range")
        << QByteArray("host=a\nport=70000\ndatabase=b\n") << false << 2 << "port";
    // A password is refused outright; the reason carries the key, never the value.
    QTest::addRow("a password line")
        << QByteArray("host=a\ndatabase=b\npassword=hunter2\n") << false << 3 << "password";
    QTest::addRow("a password in the options")
        << QByteArray("host=a\ndatabase=b\noptions=sslmode=require password=hunter2\n") << false
        << 3 << "password";
    // A missing key has no line to point at, so line is 0.
    QTest::addRow("no host") << QByteArray("database=b\n") << false << 0 << "host";
    QTest::addRow("no database") << QByteArray("host=/run/postgresql\n") << false << 0
                                 << "database";
    // Another section is refused at its header line, and the reason is the header text.
    QTest::addRow("another section")
        << QByteArray("[mysql]\nhost=a\ndatabase=b\n") << false << 1 << "[mysql]";
    QTest::addRow("a key twice") << QByteArray("host=a\nhost=b\ndatabase=c\n") << false << 2
                                 << "host";
}

void TestRecordStore::theSettingsFileIsReadOrRefusedWithItsLine() {
    QFETCH(QByteArray, text);
    QFETCH(bool, good);
    QFETCH(int, line);
    QFETCH(QString, key);
    StoreProblem why;
    // The path given here is kept as s->file and returned as why.detail on a refusal; the file
    // itself is never read.
    const auto s = parseSharedStoreSettings(text, "/etc/qmx920/records.ini", &why);
    QCOMPARE(s.has_value(), good);
    if (good) {
        QCOMPARE(s->file, QStringLiteral("/etc/qmx920/records.ini"));
        QVERIFY(why.detail.isEmpty());
        if (QTest::currentDataTag() == QLatin1String("good")) {
            QCOMPARE(*s, (SharedStoreSettings{"db.line3", 5433, "units", "bench", "sslmode=require",
                                              "/etc/qmx920/records.ini"}));
        } else {
            QCOMPARE(s->host, QStringLiteral("db.line3"));
            // No port line is in effect, so the default 5432 is used.
            QCOMPARE(s->port, 5432);
        }
        return;
    }
    QCOMPARE(why.fault, StoreFault::BadSettings);
    QCOMPARE(why.detail, QStringLiteral("/etc/qmx920/records.ini"));
    QCOMPARE(why.line, line);
    QCOMPARE(why.reason, key);
    // Neither the reason nor the detail may echo the secret value.
    QVERIFY(!why.reason.contains("hunter2") && !why.detail.contains("hunter2"));
}

void TestRecordStore::theSettingsFileMustBeARegularFile() {
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         "/qmx920/records.ini";
    // mkpath makes a folder at the very path where the settings file should be.
    QVERIFY(QDir().mkpath(file));
    StoreProblem why;
    // loadSharedStoreSettings looks in the user's GenericConfigLocation, as the detail naming this
    // path shows.
    QVERIFY(!loadSharedStoreSettings(&why));
    QCOMPARE(why.fault, StoreFault::BadSettings);
    QCOMPARE(why.detail, file);
    // The folder is removed so the same path can hold the oversized file next.
    QVERIFY(QDir().rmdir(file));
    // Too large to be one.
    QFile big(file);
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write("host=a\ndatabase=b\n");
    // The content is valid apart from 70 KiB of comment characters, so only the size is what gets
    // the file refused.
    big.write(QByteArray(70 * 1024, '#'));
    big.close();
    QVERIFY(!loadSharedStoreSettings(&why));
    QCOMPARE(why.fault, StoreFault::BadSettings);
    // Removed, so that theUsersSettingsFileIsFound starts from a clean path.
    QVERIFY(QFile::remove(file));
}

void TestRecordStore::theUsersSettingsFileIsFound() {
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         "/qmx920/records.ini";
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A host that is a folder path rather than a name.
    f.write("host=/run/postgresql\ndatabase=units\n");
    f.close();
    StoreProblem why;
    const auto s = loadSharedStoreSettings(&why);
    QVERIFY(s);
    QCOMPARE(s->host, QStringLiteral("/run/postgresql"));
    QCOMPARE(s->file, file);
    QVERIFY(QFile::remove(file));
}

void TestRecordStore::aRecordWaitsInTheFolderWhileTheFileIsHeldAndGoesInWhenFree() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    StoreProblem why;
    // The store returned here is destroyed at the end of the statement: the file exists with its
    // schema and no connection holds it.
    QVERIFY(RecordStore::openLocal(path, &why)); // made, then let go
    OtherConnection holder(path);
    QVERIFY(holder.exec("BEGIN EXCLUSIVE"));

    Recorder::Options options;
    options.localPath = path;
    // Short retry and busy times, so many attempts fall inside the waits below.
    options.retryMs = 50;
    options.local.busyTimeoutMs = 100;
    Recorder recorder(options);
    QSignalSpy problems(&recorder, &Recorder::problem);
    QSignalSpy recovered(&recorder, &Recorder::recovered);
    QSignalSpy kept(&recorder, &Recorder::kept);
    const UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
    // record() returns at once; flush waits up to 5000 ms for the recorder to deal with the queue.
    recorder.record(r);
    // The file is held: the record is on the disk beside it, in a file of its own.
    QVERIFY(recorder.flush(5000));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().at(0).toString(), r.id);
    // The kept signal carries the id and false, meaning the record is not in the file.
    QCOMPARE(kept.first().at(1).toBool(), false);
    // Each waiting record is a JSON file named after its id in the waiting folder beside the
    // store.
    const QString waiting = Recorder::waitingFolder(path) + "/" + r.id + ".json";
    QVERIFY(QFileInfo::exists(waiting));
    // The waiting file parses back to the same record.
    QCOMPARE(recordFromJson(QJsonDocument::fromJson(bytesOf(waiting)).object()), std::optional(r));
    QVERIFY(!problems.isEmpty());
    QCOMPARE(problems.first().first().value<StoreProblem>().fault, StoreFault::Locked);
    // Told once, however often it is tried again while the file stays held.
    QTest::qWait(300);
    // About six retries fit into 300 ms at 50 ms each, yet only one problem is reported.
    QCOMPARE(problems.size(), 1);

    QVERIFY(holder.exec("ROLLBACK"));
    // Once the lock is gone, a retry moves the record into the file and deletes its JSON, then
    // recovered fires once.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(waiting), 10000);
    QTRY_COMPARE(recovered.size(), 1);
    auto store = RecordStore::openLocal(path, &why);
    QVERIFY(store);
    QCOMPARE(store->byId(r.id, &why), std::optional(r));
}

void TestRecordStore::aRecordWaitsInTheFolderUntilTheFileCanBeMade() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    // A folder at the store's path, so the file cannot be made.
    QVERIFY(QDir().mkdir(path)); // a folder where the file should be
    Recorder::Options options;
    options.localPath = path;
    options.retryMs = 50;
    Recorder recorder(options);
    QSignalSpy problems(&recorder, &Recorder::problem);
    QSignalSpy recovered(&recorder, &Recorder::recovered);
    const UnitRecord first = sample(RecordKind::Comparison, RecordResult::Same);
    const UnitRecord second = sample(RecordKind::Report, RecordResult::Saved);
    recorder.record(first);
    QVERIFY(recorder.flush(5000));
    // The first problem reported is CannotOpen.
    QCOMPARE(problems.first().first().value<StoreProblem>().fault, StoreFault::CannotOpen);
    // A record kept by a caller who waits is on the disk when keep() returns.
    const KeepOutcome o = recorder.keep(second, QDeadlineTimer(200));
    // keep() waits up to 200 ms; the file cannot be made, so the record goes to the folder and the
    // problem comes back with it.
    QCOMPARE(o.where, Kept::InFolder);
    QVERIFY(o.problem && o.problem->fault == StoreFault::CannotOpen);
    // Both records are waiting as separate files.
    QCOMPARE(QDir(Recorder::waitingFolder(path)).entryList(QDir::Files).size(), 2);

    // Removing the folder lets the file be made; both waiting records then drain into it.
    QVERIFY(QDir().rmdir(path));
    QTRY_COMPARE_WITH_TIMEOUT(QDir(Recorder::waitingFolder(path)).entryList(QDir::Files).size(), 0,
                              10000);
    QTRY_COMPARE(recovered.size(), 1);
    // Still only one problem for the whole outage.
    QCOMPARE(problems.size(), 1);
    StoreProblem why;
    auto store = RecordStore::openLocal(path, &why);
    QVERIFY(store);
    QCOMPARE(store->byId(first.id, &why), std::optional(first));
    QCOMPARE(store->byId(second.id, &why), std::optional(second));
}

void TestRecordStore::aRecordIsHeldWhileNeitherTheFileNorTheFolderTakesIt() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    QVERIFY(QDir().mkdir(path));
    // A file where the waiting folder should be: nothing on the disk takes the record.
    QFile blocker(Recorder::waitingFolder(path));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Recorder::Options options;
    options.localPath = path;
    options.retryMs = 50;
    const UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
    {
        Recorder recorder(options);
        const KeepOutcome o = recorder.keep(r, QDeadlineTimer(200));
        // Neither place took the record, and the problem names the waiting folder.
        QCOMPARE(o.where, Kept::NotKept);
        QVERIFY(o.problem);
        QCOMPARE(o.problem->detail, Recorder::waitingFolder(path));
        // finish() counts the held record as not kept, yet the recorder still holds it and keeps
        // trying, as the flush below shows.
        QCOMPARE(recorder.finish(QDeadlineTimer(200)).notKept, 1);
        // Tried again while the recorder lives: once the file can be made, it is there.
        QVERIFY(QDir().rmdir(path));
        // With the folder gone the file can be made, and the held record goes into it before flush
        // returns.
        QVERIFY(recorder.flush(10000));
    }
    StoreProblem why;
    auto store = RecordStore::openLocal(path, &why);
    QVERIFY(store);
    QCOMPARE(store->byId(r.id, &why), std::optional(r));
}

void TestRecordStore::keepReturnsOnceTheRecordIsCommitted() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Recorder::Options options;
    options.localPath = path;
    Recorder recorder(options);
    for (int i = 0; i < 5; ++i) {
        const UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
        // Each keep reports InFile, and another connection finds the row right after, so the
        // commit is done before keep returns.
        QCOMPARE(recorder.keep(r, QDeadlineTimer(5000)).where, Kept::InFile);
        // Another program finds it the moment keep() has returned.
        QCOMPARE(
            OtherConnection(path)
                .value(
                    QStringLiteral("SELECT count(*) FROM unit_records WHERE id = '%1'").arg(r.id))
                .toInt(),
            1);
    }
}

void TestRecordStore::aHeldFileCostsTheWholeCallOneWait() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    StoreProblem why;
    // The file is made, then let go, before the lock is taken.
    QVERIFY(RecordStore::openLocal(path, &why));
    OtherConnection holder(path);
    QVERIFY(holder.exec("BEGIN EXCLUSIVE"));
    Recorder::Options options;
    options.localPath = path;
    Recorder recorder(options);
    // Ten keeps with a 500 ms deadline each; the elapsed time must stay under 2500 ms, so only one
    // of them waits on the file.
    constexpr int WaitMs = 500;
    constexpr int Records = 10;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Records; ++i)
        QCOMPARE(
            recorder.keep(sample(RecordKind::Write, RecordResult::Verified), QDeadlineTimer(WaitMs))
                .where,
            Kept::InFolder);
    // One wait for the file, then the folder at once: not one wait per record.
    QVERIFY2(t.elapsed() < WaitMs + 2000, qPrintable(QString::number(t.elapsed())));
    // All ten wait in the folder for the file and none is lost.
    const RecordsTally tally = recorder.finish(QDeadlineTimer(200));
    QCOMPARE(tally.forFile, Records);
    QCOMPARE(tally.notKept, 0);
}

void TestRecordStore::aServerThatNeverAnswersHoldsTheEndNoLongerThanItsBound() {
    // A black hole: the system accepts the connection, nobody ever speaks on it.
    QTcpServer hole;
    // Listens on a free localhost port, accepts connections and never answers.
    QVERIFY(hole.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    Recorder::Options options;
    options.localPath = dir.filePath("records.sqlite");
    // Shared settings aimed at that port, with no options.
    options.shared =
        SharedStoreSettings{"127.0.0.1", hole.serverPort(), "units", "bench", {}, "records.ini"};
    constexpr int Records = 32;
    constexpr int BoundMs = 1000;
    QElapsedTimer t;
    {
        Recorder recorder(options);
        QSignalSpy problems(&recorder, &Recorder::problem);
        // Each keep lands in the local file; sending to the shared database happens apart from the
        // call.
        for (int i = 0; i < Records; ++i)
            QCOMPARE(
                recorder
                    .keep(sample(RecordKind::Write, RecordResult::Verified), QDeadlineTimer(5000))
                    .where,
                Kept::InFile);
        t.start();
        // finish must return within its bound despite the silent server, and all 32 are counted as
        // still waiting for the shared database.
        const RecordsTally tally = recorder.finish(QDeadlineTimer(BoundMs));
        QCOMPARE(tally.forShared, std::optional(Records));
        QVERIFY(!problems.isEmpty());
        const auto p = problems.last().first().value<StoreProblem>();
        QCOMPARE(p.fault, StoreFault::Unreachable);
        // The detail is host:port.
        QCOMPARE(p.detail, QStringLiteral("127.0.0.1:%1").arg(hole.serverPort()));
    }
    // The bound, the end of the send under way and the count, the recorder's end included.
    QVERIFY2(t.elapsed() < BoundMs + 1500, qPrintable(QString::number(t.elapsed())));
    StoreProblem why;
    auto store = RecordStore::openLocal(options.localPath, &why);
    QVERIFY(store);
    // All 32 still wait in the local file.
    QCOMPARE(store->waitingCount(&why), std::optional(Records));
}

void TestRecordStore::recordsWaitWhileTheSharedDatabaseCannotBeReached() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    // A Unix socket's folder with no server in it: libpq finds no socket at once.
    const QString socketDir = dir.filePath("no-server");
    QVERIFY(QDir().mkpath(socketDir));
    Recorder::Options options;
    options.localPath = path;
    // The host is a folder path, so the connection is looked for as a socket in it.
    options.shared = SharedStoreSettings{socketDir, 5432, "units", "bench", {}, "records.ini"};
    std::vector<QString> ids;
    {
        Recorder recorder(options);
        QSignalSpy problems(&recorder, &Recorder::problem);
        QSignalSpy waiting(&recorder, &Recorder::waitingChanged);
        QSignalSpy kept(&recorder, &Recorder::kept);
        QSignalSpy sent(&recorder, &Recorder::sent);
        for (int i = 0; i < 3; ++i) {
            UnitRecord r = sample(RecordKind::Write, RecordResult::Verified);
            ids.push_back(r.id);
            recorder.record(r);
        }
        // flush returns once the local commits are done; sending keeps failing.
        QVERIFY(recorder.flush(20000));
        QVERIFY(!problems.isEmpty());
        const auto p = problems.last().first().value<StoreProblem>();
        QCOMPARE(p.fault, StoreFault::Unreachable);
        // The detail starts with the socket folder.
        QVERIFY(p.detail.startsWith(socketDir));
        // The last waitingChanged value is 3, one for each record.
        QTRY_VERIFY(!waiting.isEmpty() && waiting.last().first().toInt() == 3);
        QCOMPARE(kept.size(), 3);
        // Nothing was sent.
        QVERIFY(sent.isEmpty());
    }
    // Kept in the local file, oldest first, for a server that answers later.
    StoreProblem why;
    auto store = RecordStore::openLocal(path, &why);
    QVERIFY(store);
    QCOMPARE(store->waitingCount(&why), std::optional(3));
    // Up to 10 are asked for and only the 3 are there.
    const auto waiting = store->waiting(10, &why);
    QVERIFY(waiting);
    QCOMPARE(waiting->size(), std::size_t(3));
}

void TestRecordStore::recordIsSafeFromManyThreads() {
    QTemporaryDir dir;
    const QString path = dir.filePath("records.sqlite");
    Recorder::Options options;
    options.localPath = path;
    std::vector<std::unique_ptr<QThread>> threads;
    {
        Recorder recorder(options);
        for (int t = 0; t < 4; ++t) {
            // Four threads each call record() 25 times at the same time, 100 records in all.
            threads.emplace_back(QThread::create([&recorder] {
                for (int i = 0; i < 25; ++i)
                    recorder.record(newRecord(RecordKind::Comparison, Origin));
            }));
            threads.back()->start();
        }
        // The threads are joined before flush, so every record is already queued.
        for (auto &t : threads)
            QVERIFY(t->wait(20000));
        // The recorder is destroyed at the end of this block, before the store is opened to count.
        QVERIFY(recorder.flush(20000));
    }
    StoreProblem why;
    auto store = RecordStore::openLocal(path, &why);
    QVERIFY(store);
    // All 100 records arrived, none lost or doubled.
    QCOMPARE(storedRecords(*store, &why)->size(), std::size_t(100));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestRecordStore)
#include "test_record_store.moc"
