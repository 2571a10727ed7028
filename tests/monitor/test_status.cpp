// The status reply's bytes by name: every value of every status byte, decoded from a whole reply
// and read back from the JSON and CSV rows scripts get, against the rules written out here on
// their own; and the window's lamps, which now follow the named fields, against the lamp table.

#include "reading_row.h"
#include "reply_bytes.h"
#include "status_lamps.h"

#include <QJsonObject>
#include <QTest>

#include <map>
#include <vector>

using namespace qmx;

namespace {

// What one status byte means: the values with a name of their own, and the name of every other.
struct ByteRule {
    int offset; // in the reply
    const char *key;
    std::map<int, const char *> named;
    const char *otherwise;
};

const std::vector<ByteRule> &byteRules() {
    static const std::map<int, const char *> sourceStates{
        {0, "under_voltage"}, {1, "normal"}, {2, "over_voltage"}, {3, "phase_loss"}};
    static const std::vector<ByteRule> rules{
        {4, "main_source", {{3, "source_1"}, {2, "source_2"}}, "none"},
        {5, "mode", {{0, "automatic"}}, "manual"},
        {6, "source1_state", sourceStates, "unknown"},
        {7, "source2_state", sourceStates, "unknown"},
        {8, "switch1", {{0, "closed"}}, "open"},
        {9, "switch2", {{0, "closed"}}, "open"},
        {10, "generator_start", {{1, "on"}}, "off"},
    };
    return rules;
}

QString nameOf(const ByteRule &r, int value) {
    const auto it = r.named.find(value);
    return QString::fromLatin1(it == r.named.end() ? r.otherwise : it->second);
}

// A status byte and the lamp that reads it, as the window's lamp table gives them.
struct LampRule {
    const char *lamp;
    int offset;
    int value;
    bool litWhenOther; // lit for every value but `value` (the manual lamp)
    LampLight lit, unlit;
};

const std::vector<LampRule> &lampRules() {
    using enum LampLight;
    static const std::vector<LampRule> rules{
        {"Shape5", 4, 3, false, Green, White},     {"Shape6", 4, 2, false, Green, White},
        {"Shape7", 5, 0, false, Green, White},     {"Shape8", 5, 0, true, Green, White},
        {"Shape13", 6, 2, false, Red, White},      {"Shape14", 6, 0, false, Red, White},
        {"Shape2", 6, 1, false, Green, OffGrey},   {"Shape1", 6, 3, false, Red, White},
        {"Shape20", 7, 2, false, Red, White},      {"Shape21", 7, 0, false, Red, White},
        {"Shape3", 7, 1, false, Green, OffGrey},   {"Shape4", 7, 3, false, Red, White},
        {"Load1(0)", 8, 0, false, Green, OffGrey}, {"Load2(1)", 9, 0, false, Green, OffGrey},
        {"Shape19", 10, 1, false, Green, White},
    };
    return rules;
}

// A whole status reply; every byte but the one under test has a value that names differently from
// most others, so that a field read from the wrong byte shows.
QByteArray statusReply(int offset, int value) {
    QByteArray b = QByteArray::fromHex("010C0008"
                                       "02"
                                       "05"
                                       "03"
                                       "00"
                                       "07"
                                       "00"
                                       "01"
                                       "0C");
    b[offset] = char(value);
    return withCrc(b);
}

TransferStatus decoded(const QByteArray &reply) {
    const auto d = decodeStatus(std::span(reinterpret_cast<const std::uint8_t *>(reply.constData()),
                                          std::size_t(reply.size())));
    if (!d.ok())
        qFatal("the test's status reply was refused");
    return transferStatus(d.value);
}

} // namespace

class StatusTest : public QObject {
    Q_OBJECT
private slots:
    void everyByteValueHasItsName_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        for (const ByteRule &r : byteRules())
            for (int v = 0; v <= 255; ++v)
                QTest::addRow("%s %d", r.key, v) << r.offset << v;
    }
    // The JSON object and the CSV row carry the same names, and only the byte's own field moves.
    void everyByteValueHasItsName() {
        QFETCH(int, offset);
        QFETCH(int, value);
        const QByteArray reply = statusReply(offset, value);
        ReadingRow row;
        row.status = decoded(reply);
        const QJsonObject json = rowJson(row);
        const QStringList header = csvHeader().split(u',');
        const QStringList csv = csvRow(row).split(u',');
        QCOMPARE(csv.size(), header.size());
        for (const ByteRule &r : byteRules()) {
            const QString expected = nameOf(r, std::uint8_t(reply[r.offset]));
            const QString key = QString::fromLatin1(r.key);
            QCOMPARE(json.value(key).toString(), expected);
            QVERIFY2(header.contains(key), r.key);
            QCOMPARE(csv[header.indexOf(key)], expected);
        }
        QCOMPARE(json.value(QStringLiteral("version")).toString(), QStringLiteral("1.2"));
    }

    void everyByteValueLightsTheTablesLamps_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("value");
        for (int offset = 4; offset <= 10; ++offset)
            for (int v = 0; v <= 255; ++v)
                QTest::addRow("byte %d = %d", offset, v) << offset << v;
    }
    void everyByteValueLightsTheTablesLamps() {
        QFETCH(int, offset);
        QFETCH(int, value);
        const QByteArray reply = statusReply(offset, value);
        const auto lamps = statusLamps(decoded(reply));
        QCOMPARE(lamps.size(), lampRules().size());
        for (std::size_t i = 0; i < lamps.size(); ++i) {
            const LampRule &r = lampRules()[i];
            QCOMPARE(QLatin1StringView(lamps[i].name.data(), qsizetype(lamps[i].name.size())),
                     QLatin1StringView(r.lamp));
            const bool equal = std::uint8_t(reply[r.offset]) == r.value;
            QVERIFY2(lamps[i].light == (equal != r.litWhenOther ? r.lit : r.unlit), r.lamp);
        }
    }

    // Rows of ticks without a status reply, or without anything, keep every key: scripts find
    // the same columns in every row, with null where nothing came.
    void rowsKeepOneKeySet() {
        ReadingRow full;
        full.time =
            QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 120), Qt::OffsetFromUTC, 8 * 3600);
        full.port = QStringLiteral("COM3");
        full.volts.fill(220);
        full.delays = DelaysReply{10, 11, 30};
        full.corrections.fill(218);
        full.status = decoded(statusReply(4, 3));
        ReadingRow empty;
        empty.port = QStringLiteral("COM3");
        const QStringList header = csvHeader().split(u',');
        for (const ReadingRow &row : {full, empty}) {
            QCOMPARE(rowJson(row).keys().size(), header.size());
            for (const QString &key : header)
                QVERIFY2(rowJson(row).contains(key), qPrintable(key));
            QCOMPARE(csvRow(row).split(u',').size(), header.size());
        }
        const QJsonObject j = rowJson(full);
        QCOMPARE(j.value(QStringLiteral("normal_delay1")).toInt(), 10);
        QCOMPARE(j.value(QStringLiteral("normal_delay2")).toInt(), 11);
        QCOMPARE(j.value(QStringLiteral("start_delay")).toInt(), 30);
        QCOMPARE(
            csvRow(full),
            QStringLiteral("2026-03-14T09:26:53.120+08:00,COM3,220,220,220,220,220,220,220,220,"
                           "10,11,30,218,218,218,218,218,218,source_1,manual,phase_loss,"
                           "under_voltage,open,closed,on,1.2,"));
        const QJsonObject e = rowJson(empty);
        for (const char *key : {"ua1", "normal_delay1", "corr_2c", "main_source", "version"})
            QVERIFY2(e.value(QLatin1String(key)).isNull(), key);
        // Every reading empty, and the reason says why.
        QCOMPARE(csvRow(empty).section(u',', 2),
                 QString(header.size() - 3, u',') + QStringLiteral("no_reply"));
        QCOMPARE(e.value(QStringLiteral("reason")).toString(), QStringLiteral("no_reply"));
    }
};

QTEST_GUILESS_MAIN(StatusTest)
#include "test_status.moc"
