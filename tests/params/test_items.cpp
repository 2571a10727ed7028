// The walk an item's facts take from its one row of the item table to every place that shows,
// saves, sends or reads it. Each row of the table is a row here: a new item passes this test
// only when its row alone is enough for all of them (docs/architecture.md, "Adding an item").

#include "backup_store.h"
#include "comparison.h"
#include "config_file.h"
#include "item_values.h"
#include "item_words.h"
#include "read_check.h"
#include "refusal_text.h"
#include "reply_bytes.h"
#include "write_plan.h"

#include <QJsonArray>
#include <QTest>

#include <algorithm>
#include <set>

using namespace qmx;

namespace {

QString text16(std::u16string_view s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

// A reply of function f holding `value` at field `at` and zeros elsewhere, laid out as the
// controller sends it: function 1 three bytes, function 3 three bytes and five words, function 5
// six words.
QByteArray replyWith(Func f, int at, int value) {
    const int bytes = f == Func::ReadCorrections ? 0 : 3;
    const int words = f == Func::ReadOptions ? 0 : f == Func::ReadParams ? 5 : 6;
    QByteArray b = QByteArray::fromHex("0100");
    b[1] = char(f);
    b.append(QByteArray::fromHex("0000"));
    for (int i = 0; i < bytes; ++i)
        b.append(char(i == at ? value : 0));
    for (int i = 0; i < words; ++i) {
        const int v = i + bytes == at ? value : 0;
        b.append(char(v >> 8)).append(char(v & 0xFF));
    }
    return withCrc(b);
}

// Every field of a file at its item's lowest value.
ControllerValues lowestFile() {
    ControllerValues v;
    for (std::uint8_t item : fileItems())
        v.items[item] = itemInfo(item).min;
    return v;
}

} // namespace

class ItemsTest : public QObject {
    Q_OBJECT
private slots:
    void everyPlaceReadsTheItemsRow_data() {
        QTest::addColumn<int>("item");
        for (const ItemInfo &row : itemTable())
            QTest::addRow("%s", row.key.data()) << int(row.item);
    }
    void everyPlaceReadsTheItemsRow() {
        QFETCH(int, item);
        const ItemInfo &row = itemInfo(std::uint8_t(item));
        const auto number = std::uint8_t(item);

        // Its names, in every sentence that names it.
        QCOMPARE(itemName(number, Language::English), text16(row.en));
        QCOMPARE(itemName(number, Language::Chinese), text16(row.zh));
        QVERIFY(valueRefusalText({number, QStringLiteral("x"), row.min, row.max}, Language::English)
                    .contains(text16(row.en)));
        QCOMPARE(findItemByKey(row.key), &row);

        // Its unit as the bus monitor and the report show it.
        QCOMPARE(itemUnit(number).isEmpty(), row.unit == Unit::None);

        // The write sends it: the parameters in item order, the corrections apart; a value outside
        // its range is refused with the row's range.
        const auto &sent = isCorrection(number) ? correctionItems() : parameterItems();
        QVERIFY(std::find(sent.begin(), sent.end(), number) != sent.end());
        QCOMPARE(takeNumber(number, row.max).value, std::optional<quint16>(quint16(row.max)));
        const TakenValue over = takeNumber(number, row.max + 1);
        QVERIFY(!over.value);
        QCOMPARE(over.refusal->lo, row.min);
        QCOMPARE(over.refusal->hi, row.max);

        // The controller's reply carries it at the row's place.
        const QByteArray reply = replyWith(row.readBy, row.replyField, row.max);
        const ReplyValues read = decodeValues(row.readBy, bytesOf(reply));
        QVERIFY(read.whole());
        QCOMPARE(read.values.at(number), std::optional<int>(row.max));

        // A backup keeps it under its number and names.
        Backup b;
        b.values.items[number] = row.max;
        const QJsonObject json = backupToJson(b);
        const QJsonArray list =
            json.value(isCorrection(number) ? "corrections" : "items").toArray();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].toObject().value("item").toInt(), item);
        QCOMPARE(list[0].toObject().value("name").toString(), text16(row.en));
        QCOMPARE(list[0].toObject().value("name_zh").toString(), text16(row.zh));

        // The comparison shows it.
        const auto rows = compareRows(backupSide(b), b.values);
        QVERIFY(std::any_of(rows.begin(), rows.end(),
                            [number](const CompareRow &r) { return r.item == number; }));

        // A configuration file holds it in its field, or not at all.
        if (row.fileField == 0) {
            QVERIFY(std::find(fileItems().begin(), fileItems().end(), number) == fileItems().end());
            return;
        }
        ControllerValues file = lowestFile();
        file.items[number] = row.max;
        const ConfigSave saved = configText(file);
        QVERIFY(saved.ok());
        QCOMPARE(saved.text.mid(5 * row.fileField + 5, 5),
                 QStringLiteral("%1").arg(row.max, 5, 10, QLatin1Char('0')));
        QCOMPARE(parseConfigText(saved.text).values->at(number), std::optional<int>(row.max));
        // A field beyond what the item takes is refused, naming the item and its field.
        if (fieldRange(row).second < ConfigFieldMax) {
            QString damaged = saved.text;
            damaged.replace(5 * row.fileField + 5, 5,
                            QStringLiteral("%1").arg(row.max + 1, 5, 10, QLatin1Char('0')));
            const ConfigLoad refused = parseConfigText(damaged);
            QVERIFY(refused.refusal);
            QCOMPARE(refused.refusal->item, number);
            QVERIFY(
                configLoadText(*refused.refusal, Language::English)
                    .contains(
                        QStringLiteral("field %1 (%2)").arg(row.fileField).arg(text16(row.en))));
        }
    }

    // A value as a person reads it, in either language: tenths of a second as seconds, never
    // the raw count beside the page's "0.1s" caption; an option's code with what it means.
    void valueShownInItsUnit_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::addRow("tenths, zero") << "over_close_delay" << 0 << "0.0 s"
                                      << "0.0 s";
        QTest::addRow("tenths, one") << "over_close_delay" << 1 << "0.1 s"
                                     << "0.1 s";
        QTest::addRow("tenths, 25") << "over_close_delay" << 25 << "2.5 s"
                                    << "2.5 s";
        QTest::addRow("tenths, blank unit") << "over_close_delay" << 65535 << "6553.5 s"
                                            << "6553.5 s";
        QTest::addRow("seconds") << "switch_delay" << 20 << "20 s"
                                 << "20 s";
        QTest::addRow("volts") << "over_voltage" << 264 << "264 V"
                               << "264 V";
        QTest::addRow("correction") << "correction_1a" << 220 << "220 V"
                                    << "220 V";
        QTest::addRow("priority") << "priority" << 3 << "3 (1# main)"
                                  << "3（Ⅰ路主用）";
        QTest::addRow("AC system") << "ac_system" << 1 << "1 (3 phase,4 wire)"
                                   << "1（3相4线）";
        QTest::addRow("phase loss") << "miss_phase" << 0 << "0 (off)"
                                    << "0（关）";
        QTest::addRow("code that means nothing") << "priority" << 0 << "0"
                                                 << "0";
        QTest::addRow("blank option") << "ac_system" << 65535 << "65535"
                                      << "65535";
    }
    void valueShownInItsUnit() {
        QFETCH(QString, key);
        QFETCH(int, value);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        const ItemInfo *row = findItemByKey(key.toStdString());
        QVERIFY(row);
        QCOMPARE(itemValueText(row->item, value, Language::English), english);
        QCOMPARE(itemValueText(row->item, value, Language::Chinese), chinese);
    }

    // The table itself: one row per item and per key, each field of a file and each place of a
    // reply taken once, and the scroll rows numbered from the top without a gap.
    void theTableHoldsEachFactOnce() {
        std::set<std::string_view> keys;
        std::set<int> fields, scrollRows;
        std::set<std::pair<Func, int>> places;
        for (const ItemInfo &row : itemTable()) {
            QVERIFY2(keys.insert(row.key).second, row.key.data());
            QVERIFY2(places.insert({row.readBy, row.replyField}).second, row.key.data());
            if (row.fileField)
                QVERIFY2(fields.insert(row.fileField).second, row.key.data());
            if (row.control == Control::ScrollBar)
                QVERIFY2(scrollRows.insert(row.pageRow).second, row.key.data());
            QVERIFY2(!row.factory || (*row.factory >= row.min && *row.factory <= row.max),
                     row.key.data());
        }
        QCOMPARE(int(fields.size()), ConfigFieldCount);
        QCOMPARE(*fields.rbegin(), ConfigFieldCount);
        QCOMPARE(int(scrollRows.size()), *scrollRows.rbegin() + 1);
        QCOMPARE(int(parameterItems().size()), WriteStepCount);
    }
};

QTEST_APPLESS_MAIN(ItemsTest)
#include "test_items.moc"
