// The diagnostics core: what the bus monitor says a frame means (with the link's own decoders),
// the wire log's ring and counters, the trend's runs and gaps, and the CSV log's file handling.

#include "csv_log.h"
#include "frame_description.h"
#include "item_words.h"
#include "items.h"
#include "memory_port.h"
#include "reply_bytes.h"
#include "status.h"
#include "status_lamps.h"
#include "status_text.h"
#include "trend_history.h"
#include "wire_log.h"
#include "wire_log_text.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace qmx;

namespace {

// The request bytes for function `f` exactly as the link sends them, used both as sent frames and
// as the request a reply answers.
QByteArray request(Func f) {
    return toByteArray(requestFrame(f));
}

// A sent event has no request and no times of its own; -1 marks both times as absent.
WireEvent sentEvent(const QByteArray &bytes, qint64 at = 1000) {
    return {at, true, bytes, RxFate::Taken, {}, -1, -1};
}

WireEvent received(const QByteArray &bytes, RxFate fate, const QByteArray &req, qint64 sentAt,
                   qint64 arrivedAt) {
    // With no arrival (a negative `arrivedAt`), the event is stamped 400 ms after sending, while
    // `arrivedAt` stays negative so no round trip is derived. For example, sent at 1000 gives an
    // event at 1400 with no round trip.
    return {arrivedAt < 0 ? sentAt + 400 : arrivedAt, false, bytes, fate, req, sentAt, arrivedAt};
}

// Swaps the last two bytes, the CRC, to put it in the other byte order. The frame must hold at
// least two bytes.
QByteArray swapCrc(QByteArray b) {
    std::swap(b[b.size() - 2], b[b.size() - 1]);
    return b;
}

// A function-10 reply with its CRC appended, 14 bytes in all. The describedFrames rows expect it
// to read as phase A 220 V, B 219 V, C 221 V and closing 300 V.
const QByteArray source1 = withCrc(QByteArray::fromHex("010A000800DC00DB00DD012C"));
// Writing item 9 with 264. The echo rows compare received bytes against it.
const QByteArray writeFrame = toByteArray(commandFrame(Func::Write, 9, 264));

} // namespace

// These types are used as columns in data-driven rows and in QSignalSpy, so they must be
// registered with the meta-type system.
Q_DECLARE_METATYPE(qmx::WireEvent)
Q_DECLARE_METATYPE(std::vector<qmx::WireEvent>)
Q_DECLARE_METATYPE(qmx::ReadingRow)

namespace {
// A file of this process may not grow beyond `bytes` while it lives: writes past it fail as on a
// full disk (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
public:
    // Saves the current limit for the destructor before lowering the soft limit. Ignoring SIGXFSZ
    // makes a write past the limit fail with an error instead of ending the process. Only
    // `rlim_cur` changes, so the hard limit allows the later restore.
    explicit FileSizeLimit(qint64 bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // The limit is restored before the handler, so the default SIGXFSZ action returns only once no
    // write can exceed the lowered limit.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the saved limit and handler a second time, so copying is disabled.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};
} // namespace

// Each `_data` slot builds the rows that the slot of the same name without the suffix fetches
// column by column.
class DiagnosticsTest : public QObject {
    Q_OBJECT
private slots:
    // Each option code has its own meaning, and a code the item does not have has none.
    void optionMeanings_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("meaning");
        // Priority has words for codes 1 to 3 only; 0 and 4 get an empty meaning.
        QTest::addRow("priority 1") << int(PriorityItem) << 1 << "no main";
        QTest::addRow("priority 2") << int(PriorityItem) << 2 << "2# main";
        QTest::addRow("priority 3") << int(PriorityItem) << 3 << "1# main";
        QTest::addRow("priority 0") << int(PriorityItem) << 0 << "";
        QTest::addRow("priority 4") << int(PriorityItem) << 4 << "";
        QTest::addRow("AC 0") << int(AcSystemItem) << 0 << "Single phase,2 wire";
        QTest::addRow("AC 1") << int(AcSystemItem) << 1 << "3 phase,4 wire";
        QTest::addRow("AC 2") << int(AcSystemItem) << 2 << "";
        QTest::addRow("contact 0") << int(GenContactItem) << 0 << "open";
        QTest::addRow("contact 1") << int(GenContactItem) << 1 << "close";
        QTest::addRow("contact 2") << int(GenContactItem) << 2 << "";
        // For phase loss, any nonzero code reads as on, as the row with 7 shows.
        QTest::addRow("phase loss 0") << int(MissPhaseItem) << 0 << "off";
        QTest::addRow("phase loss 1") << int(MissPhaseItem) << 1 << "on";
        QTest::addRow("phase loss 7") << int(MissPhaseItem) << 7 << "on";
        // Item 4 is not an option item, so its number has no meaning text.
        QTest::addRow("plain number") << 4 << 2 << "";
    }
    void optionMeanings() {
        QFETCH(int, item);
        QFETCH(int, value);
        QFETCH(QString, meaning);
        QCOMPARE(itemValueMeaning(std::uint8_t(item), quint16(value), Language::English), meaning);
    }

    // The status in the words of the lamps, in either language: never the machine names that
    // JSON and CSV carry, and every byte value a controller may send has its words.
    void statusInWords_data() {
        QTest::addColumn<QList<int>>("bytes"); // bytes 4 to 10 of the status reply
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Each list gives the seven status bytes in the order their words appear in the joined
        // text.
        QTest::addRow("running on source I")
            << QList<int>{3, 0, 1, 1, 0, 1, 0}
            << "1# main, automatic, 1# normal, 2# normal, 1# closed, 2# open, generator start off"
            << "Ⅰ路主用，自动，Ⅰ路正常，Ⅱ路正常，Ⅰ路接通，Ⅱ路断开，发电机组未起动";
        QTest::addRow("faults, on source II")
            << QList<int>{2, 1, 0, 3, 1, 0, 1}
            << "2# main, manual, 1# under voltage, 2# phase loss, 1# open, 2# closed, generator "
               "start on"
            << "Ⅱ路主用，手动，Ⅰ路电压过低，Ⅱ路电压缺相，Ⅰ路断开，Ⅱ路接通，发电机组起动";
        // Codes outside the ones a lamp knows still get words; this row pins which words each
        // unknown code falls back to.
        QTest::addRow("bytes that mean nothing known")
            << QList<int>{0, 7, 2, 9, 5, 255, 4}
            << "no main, manual, 1# over voltage, 2# state unknown, 1# open, 2# open, generator "
               "start off"
            << "无主用，手动，Ⅰ路电压过高，Ⅱ路状态未知，Ⅰ路断开，Ⅱ路断开，发电机组未起动";
    }
    void statusInWords() {
        QFETCH(QList<int>, bytes);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        const auto b = [&bytes](int i) { return std::uint8_t(bytes.at(i)); };
        // The eighth field, 12, is the version byte. The lamp words do not use it.
        const TransferStatus s =
            transferStatus(StatusReply{b(0), b(1), b(2), b(3), b(4), b(5), b(6), 12});
        QCOMPARE(statusTexts(s, Language::English).join(QStringLiteral(", ")), english);
        // The Chinese words are joined with a full-width comma, so the expected string must use
        // the same separator.
        QCOMPARE(statusTexts(s, Language::Chinese).join(QStringLiteral("，")), chinese);
    }

    // The link gives a fate as a value; its words are the records', one for each fate.
    void everyFateHasItsOwnWords() {
        const RxFate fates[] = {RxFate::Taken,         RxFate::WrongLength, RxFate::BadCrc,
                                RxFate::WrongFunction, RxFate::EchoDiffers, RxFate::Late,
                                RxFate::NoReply};
        for (const Language l : {Language::Chinese, Language::English}) {
            QSet<QString> seen;
            for (const RxFate f : fates) {
                const QString words = outcomeText(f, l);
                QVERIFY(!words.isEmpty());
                seen.insert(words);
            }
            // As many distinct texts as fates means no two fates share words in either language.
            QCOMPARE(seen.size(), qsizetype(std::size(fates)));
        }
        QCOMPARE(outcomeText(RxFate::Late, Language::English),
                 QStringLiteral("discarded: late, after its wait"));
    }

    // One row per function, and the cases a field engineer needs to see told apart: the CRC in
    // Modbus order, an echo that differs, a late reply, a reply to another request, nothing.
    void describedFrames_data() {
        QTest::addColumn<WireEvent>("event");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<QString>("crc");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<qint64>("roundTrip"); // -1: none
        // A reply to a request of `f` sent at 1000 and arriving `rtt` ms later; 15 ms unless a row
        // says otherwise.
        const auto rx = [](const QByteArray &b, RxFate fate, Func f, qint64 rtt = 15) {
            return received(b, fate, request(f), 1000, 1000 + rtt);
        };

        // Sent frames carry no meaning and no outcome. The crc column is the received pair, then
        // the computed pair.
        QTest::addRow("request 10") << sentEvent(request(Func::ReadSource1)) << "read 1# voltages"
                                    << ""
                                    << "DA 21 / DA 21"
                                    << "" << qint64(-1);
        // A write names the item, its label and its unit along with the value.
        QTest::addRow("write item 9") << sentEvent(writeFrame) << "write an item"
                                      << "item 9 (over voltage) = 264 V"
                                      << "5E A8 / 5E A8"
                                      << "" << qint64(-1);
        QTest::addRow("command 3")
            << sentEvent(toByteArray(commandFrame(Func::Command, 3, 0))) << "switching command"
            << "command 3 (automatic mode)"
            << "0B DC / 0B DC"
            << "" << qint64(-1);
        // Option values are shown with the same words `itemValueMeaning` gives in optionMeanings.
        QTest::addRow("reply 1")
            << rx(withCrc(QByteArray::fromHex("01010003030101")), RxFate::Taken, Func::ReadOptions)
            << "read options"
            << "Priority Select 3 (1# main); AC System 1 (3 phase,4 wire); Gens start state 1 "
               "(close)"
            << "05 3A / 05 3A"
            << "taken" << qint64(15);
        QTest::addRow("reply 3")
            << rx(paramsReply({}), RxFate::Taken, Func::ReadParams) << "read parameters"
            << "1# abnormal delay 5 s; 2# abnormal delay 5 s; generator stop delay 60 s; over "
               "voltage 264 V; under voltage 172 V; Switch delay 1 s; Over Close Delay 0.0 s; "
               "Miss Phase 0 (off)"
            << "87 C6 / 87 C6"
            << "taken" << qint64(15);
        // `paramsReply({})` yields the defaults seen in the row above. Setting one field to 0x8000
        // (32768) makes decoding stop at that field, while the fields before it are still shown.
        ParamsBody overflow;
        overflow.belowVolt = 0x8000;
        QTest::addRow("reply 3, a field of 32768")
            << rx(paramsReply(overflow), RxFate::Taken, Func::ReadParams) << "read parameters"
            << "1# abnormal delay 5 s; 2# abnormal delay 5 s; generator stop delay 60 s; over "
               "voltage 264 V; 32768 or more, decoding stops here"
            << "ED A2 / ED A2"
            << "taken" << qint64(15);
        QTest::addRow("reply 4")
            << rx(withCrc(QByteArray::fromHex("010400030A0A1E")), RxFate::Taken, Func::ReadDelays)
            << "read delays"
            << "1# normal delay 10 s; 2# normal delay 10 s; gens start delay 30 s"
            << "AA AC / AA AC"
            << "taken" << qint64(15);
        QTest::addRow("reply 5")
            << rx(withCrc(QByteArray::fromHex("0105000C00DC00DC00DC00DA00DC00E6")), RxFate::Taken,
                  Func::ReadCorrections)
            << "read corrections"
            << "1# A Correction 220 V; 1# B Correction 220 V; 1# C Correction 220 V; 2# A "
               "Correction 218 V; 2# B Correction 220 V; 2# C Correction 230 V"
            << "97 F0 / 97 F0"
            << "taken" << qint64(15);
        QTest::addRow("reply 10") << rx(source1, RxFate::Taken, Func::ReadSource1)
                                  << "read 1# voltages"
                                  << "phase A 220 V; phase B 219 V; phase C 221 V; closing 300 V"
                                  << "70 36 / 70 36"
                                  << "taken" << qint64(15);
        // The same stop for voltages: the second phase is 0x8000, so only phase A is decoded.
        QTest::addRow("reply 11, a field of 32768")
            << rx(withCrc(QByteArray::fromHex("010B000800DC800000DD012C")), RxFate::Taken,
                  Func::ReadSource2)
            << "read 2# voltages"
            << "phase A 220 V; 32768 or more, decoding stops here"
            << "5F 49 / 5F 49"
            << "taken" << qint64(15);
        // A round trip of 8 ms overrides the default, and the expected column follows it.
        QTest::addRow("reply 12")
            << rx(withCrc(QByteArray::fromHex("010C0008030001010001000C")), RxFate::Taken,
                  Func::ReadStatus, 8)
            << "read status"
            << "status 1# main, automatic, 1# normal, 2# normal, 1# closed, 2# open, generator "
               "start off; version 1.2"
            << "90 EC / 90 EC"
            << "taken" << qint64(8);
        // A write is confirmed by an echo identical to the frame sent, arriving 12 ms after it.
        QTest::addRow("echo confirms")
            << received(writeFrame, RxFate::Taken, writeFrame, 1000, 1012) << "write an item"
            << "the echo is the frame sent"
            << "5E A8 / 5E A8"
            << "taken" << qint64(12);
        // Byte 5 changes from 08 to 09. The received CRC stays the original 5E A8, while the CRC
        // computed over the altered bytes is 9E 69, so the column shows two different pairs.
        QByteArray differs = writeFrame;
        differs[5] = char(0x09);
        QTest::addRow("echo differs")
            << received(differs, RxFate::EchoDiffers, writeFrame, 1000, 1012) << "write an item"
            << "byte 5: sent 08, received 09"
            << "5E A8 / 9E 69"
            << "discarded: echo differs" << qint64(12);
        // Only this row's tag contains "Modbus", which `describedFrames` turns into the expected
        // `crcModbusOrder` flag. Renaming the row changes what is checked.
        QTest::addRow("CRC in Modbus order")
            << rx(swapCrc(source1), RxFate::BadCrc, Func::ReadSource1) << "read 1# voltages"
            << ""
            << "36 70 / 70 36 (the two bytes in the other order: Modbus order, low byte first)"
            << "discarded: wrong CRC" << qint64(15);
        // Changing only the last CRC byte gives a pair that is not the computed one reversed, so
        // it is a wrong CRC without the Modbus note.
        QByteArray wrongLast = source1;
        wrongLast[13] = char(0x5B);
        QTest::addRow("wrong CRC")
            << rx(wrongLast, RxFate::BadCrc, Func::ReadSource1) << "read 1# voltages"
            << ""
            << "70 5B / 70 36"
            << "discarded: wrong CRC" << qint64(15);
        // A late reply is still decoded, and its round trip of 450 ms is reported.
        QTest::addRow("late reply")
            << received(source1, RxFate::Late, request(Func::ReadSource1), 1000, 1450)
            << "read 1# voltages"
            << "phase A 220 V; phase B 219 V; phase C 221 V; closing 300 V"
            << "70 36 / 70 36"
            << "discarded: late, after its wait" << qint64(450);
        // The reply to function 10 arrives while function 11 waits. It is decoded, with a note
        // naming both functions, and its round trip of 50 ms is measured from the send at 1400.
        QTest::addRow("a late reply in the next wait")
            << received(source1, RxFate::WrongFunction, request(Func::ReadSource2), 1400, 1450)
            << "read 2# voltages"
            << "a reply of function 10 (read 1# voltages) while read 2# voltages was asked; "
               "phase A 220 V; phase B 219 V; phase C 221 V; closing 300 V"
            << "70 36 / 70 36"
            << "discarded: wrong address or function" << qint64(50);
        // Both CRC bytes equal: the same in either order, so it is no sign of Modbus order.
        QTest::addRow("CRC of two equal bytes")
            << rx(withCrc(QByteArray::fromHex("010A000800DC00DB00CD012A")), RxFate::Taken,
                  Func::ReadSource1)
            << "read 1# voltages"
            << "phase A 220 V; phase B 219 V; phase C 205 V; closing 298 V"
            << "B7 B7 / B7 B7"
            << "taken" << qint64(15);
        // At 13 bytes the frame is too short to be checked, so there is no meaning and no CRC
        // column.
        QTest::addRow("one byte short")
            << rx(source1.left(13), RxFate::WrongLength, Func::ReadSource1) << "read 1# voltages"
            << ""
            << ""
            << "discarded: wrong length" << qint64(15);
        // An empty reply with no arrival time: no bytes to decode and no round trip.
        QTest::addRow("no reply") << received({}, RxFate::NoReply, request(Func::ReadStatus), 1000,
                                              -1)
                                  << "read status"
                                  << ""
                                  << ""
                                  << "no reply within the wait" << qint64(-1);
    }

    void describedFrames() {
        QFETCH(WireEvent, event);
        const FrameDescription d = describeFrame(event, Language::English);
        QTEST(d.functionName, "function");
        QTEST(d.meaning, "meaning");
        QTEST(d.crc, "crc");
        QTEST(d.outcome, "outcome");
        QFETCH(qint64, roundTrip);
        // No round trip is mapped to -1 so it compares against the column's marker.
        QCOMPARE(d.roundTripMs.value_or(-1), roundTrip);
        QCOMPARE(d.crcModbusOrder, QString(QTest::currentDataTag()).contains("Modbus"));
    }

    // The Chinese texts for a reply with swapped CRC bytes: the function name, the outcome, the
    // Modbus note that ends the crc column, and the direction of a received frame.
    void describedInChinese() {
        const FrameDescription d = describeFrame(
            received(swapCrc(source1), RxFate::BadCrc, request(Func::ReadSource1), 1000, 1020),
            Language::Chinese);
        QCOMPARE(d.functionName, QStringLiteral("读Ⅰ路电压"));
        QCOMPARE(d.outcome, QStringLiteral("丢弃：CRC 不对"));
        QVERIFY(d.crc.endsWith(QStringLiteral("（两字节顺序颠倒：Modbus 顺序，低字节在前）")));
        QCOMPARE(d.direction, QStringLiteral("接收"));
    }

    // The monitor shows fields exactly when the link's decoder takes the reply (or, said so, when
    // it is the well-formed answer to another request): there is no second decoder to disagree.
    void fieldsOnlyWhereTheLinkTakesTheReply() {
        // The reply files come from the directory that the `QMX_REPLY_CORPUS` macro names.
        const QDir corpus(QStringLiteral(QMX_REPLY_CORPUS));
        const QStringList files = corpus.entryList(QDir::Files);
        // At least ten files must be read, so an empty or missing directory fails instead of
        // passing vacuously.
        QVERIFY(files.size() >= 10);
        for (const QString &name : files) {
            QFile f(corpus.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // Each file is described as the answer to every read function in turn, so both the
            // matching function and the non-matching ones are exercised.
            for (const Func asked :
                 {Func::ReadOptions, Func::ReadParams, Func::ReadDelays, Func::ReadCorrections,
                  Func::ReadSource1, Func::ReadSource2, Func::ReadStatus}) {
                const FrameDescription d = describeFrame(
                    received(bytes, RxFate::Taken, request(asked), 0, 10), Language::English);
                const bool taken = checkReply(byteSpan(bytes), asked) == ReplyCheck::Accepted;
                // Byte 1 is the function code. The frame counts as taken as another reply only if
                // that code is a read function and the frame passes `checkReply` for it.
                const bool takenAsOther =
                    bytes.size() > 1 && isReadFunction(std::uint8_t(bytes[1])) &&
                    checkReply(byteSpan(bytes), Func(bytes[1])) == ReplyCheck::Accepted;
                const QString where =
                    name + QStringLiteral(" asked ") + QString::number(int(asked));
                // Fields are shown exactly when the link's own check accepts the frame, either for
                // the function asked or for the function it names.
                QVERIFY2(d.fields.empty() == !(taken || takenAsOther), qPrintable(where));
                // A note appears only for a frame taken as a reply to another function but not to
                // the one asked.
                QVERIFY2(d.note.isEmpty() == (taken || !takenAsOther), qPrintable(where));
            }
        }
    }

    void counters() {
        MemoryPort port;
        Link link(port);
        WireLog log(link);
        const QByteArray f10 = request(Func::ReadSource1), f12 = request(Func::ReadStatus);
        const std::vector<WireEvent> events{
            sentEvent(f10, 0),
            received(source1, RxFate::Taken, f10, 0, 10),
            sentEvent(f10, 1000),
            received({}, RxFate::NoReply, f10, 1000, -1),
            received(source1, RxFate::Late, f10, 1000, 1450),
            sentEvent(f10, 2000),
            received(swapCrc(source1), RxFate::BadCrc, f10, 2000, 2020),
            sentEvent(f10, 3000),
            received(source1.left(13), RxFate::WrongLength, f10, 3000, 3030),
            sentEvent(f12, 4000),
            received(withCrc(QByteArray::fromHex("010C0008030001010001000C")), RxFate::Taken, f12,
                     4000, 4005),
        };
        for (const WireEvent &e : events)
            log.record(e);
        // Function 10 was sent four times; its single request with no reply was answered late, so
        // it is counted as late and not as no reply.
        const FunctionCounters &c = log.counters().functions.at(10);
        QCOMPARE(c.sent, 4);
        QCOMPARE(c.answered, 1);
        QCOMPARE(c.noReply, 0); // its answer came after all, late
        QCOMPARE(c.late, 1);
        QCOMPARE(c.badCrc, 1);
        QCOMPARE(c.wrongLength, 1);
        QCOMPARE(c.otherDiscards, 0);
        QCOMPARE(c.outcomes(), c.sent);
        // With an even count the median is the mean of the middle two: (20 + 30) / 2 = 25.
        QCOMPARE(c.medianRoundTripMs(), std::optional<double>(25.0)); // 10, 20, 30, 450
        QCOMPARE(c.largestRoundTripMs(), std::optional<qint64>(450));
        const FunctionCounters &s = log.counters().functions.at(12);
        QCOMPARE(s.sent, 1);
        // Function 12 has one round trip, 4005 - 4000 = 5 ms.
        QCOMPARE(s.medianRoundTripMs(), std::optional<double>(5.0));
        // Only functions that were sent have counters: 10 and 12.
        QCOMPARE(log.counters().functions.size(), std::size_t(2));

        const std::vector<QStringList> rows = counterRows(log.counters(), Language::English);
        // The counter row gives the number and name first, then the counts in the order checked
        // above. Index 8 is the port-lost count (see portLossIsRecordedAndCounted). The median is
        // printed with one decimal, and the largest round trip in whole milliseconds.
        QCOMPARE(rows.front(), (QStringList{"10 read 1# voltages", "4", "1", "0", "1", "1", "1",
                                            "0", "0", "25.0", "450"}));

        // Clearing emits `cleared` once and empties both the ring and the counters.
        QSignalSpy cleared(&log, &WireLog::cleared);
        log.clear();
        QCOMPARE(cleared.size(), 1);
        QVERIFY(log.frames().isEmpty());
        QVERIFY(log.counters().functions.empty());
    }

    // Whatever the line did, each request sent ends in exactly one outcome, and a late answer
    // moves its request from "no reply" to "late" once: the counters add up.
    void countersAddUp_data() {
        QTest::addColumn<std::vector<WireEvent>>("events");
        QTest::addColumn<QList<int>>("ten");    // answered, no reply, late, other, in flight
        QTest::addColumn<QList<int>>("eleven"); // the same, for function 11
        const QByteArray f10 = request(Func::ReadSource1), f11 = request(Func::ReadSource2);
        const QByteArray source2 = withCrc(QByteArray::fromHex("010B000800DC00DB00DD012C"));
        // The no-reply of function 10 turns into late when its answer comes during function 11's
        // wait. Function 11 then ends with no reply of its own.
        QTest::addRow("late answer in the next wait")
            << std::vector<WireEvent>{sentEvent(f10, 0), received({}, RxFate::NoReply, f10, 0, -1),
                                      sentEvent(f11, 401),
                                      received(source1, RxFate::Late, f10, 0, 450),
                                      received({}, RxFate::NoReply, f11, 401, -1)}
            << QList<int>{0, 0, 1, 0, 0} << QList<int>{0, 1, 0, 0, 0};
        // The late answer is still matched to function 10 after function 11 was answered.
        QTest::addRow("late answer after the next one's own")
            << std::vector<WireEvent>{sentEvent(f10, 0), received({}, RxFate::NoReply, f10, 0, -1),
                                      sentEvent(f11, 401),
                                      received(source2, RxFate::Taken, f11, 401, 420),
                                      received(source1, RxFate::Late, f10, 0, 850)}
            << QList<int>{0, 0, 1, 0, 0} << QList<int>{1, 0, 0, 0, 0};
        // A second late answer to the same request changes nothing: function 10 stays at one late
        // answer.
        QTest::addRow("one late answer counted once")
            << std::vector<WireEvent>{sentEvent(f10, 0), received({}, RxFate::NoReply, f10, 0, -1),
                                      received(source1, RxFate::Late, f10, 0, 450),
                                      received(source1, RxFate::Late, f10, 0, 460)}
            << QList<int>{0, 0, 1, 0, 0} << QList<int>{0, 0, 0, 0, 0};
        // Function 10's answer comes after two later sends, so it is not matched. Function 10
        // keeps its no-reply, and the second function-11 send is still in flight.
        QTest::addRow("an answer two requests back is not late")
            << std::vector<WireEvent>{sentEvent(f10, 0),
                                      received({}, RxFate::NoReply, f10, 0, -1),
                                      sentEvent(f11, 401),
                                      received({}, RxFate::NoReply, f11, 401, -1),
                                      sentEvent(f11, 802),
                                      received(source1, RxFate::Late, f10, 0, 900)}
            << QList<int>{0, 1, 0, 0, 0} << QList<int>{0, 1, 0, 0, 1};
        // The reply carrying function 10's bytes is counted against function 11's request.
        // Together with the stray bytes, this adds a single other discard to function 11 and
        // nothing to function 10.
        QTest::addRow("wrong function and stray bytes")
            << std::vector<WireEvent>{sentEvent(f11, 0),
                                      received(source1, RxFate::WrongFunction, f11, 0, 50),
                                      received(source2, RxFate::Stray, f11, -1, 500)}
            << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 1, 0};
        // Sending function 11 before function 10 has an outcome ends function 10 as no reply, and
        // function 11 stays in flight.
        QTest::addRow("a wait cut short counts as no reply")
            << std::vector<WireEvent>{sentEvent(f10, 0), sentEvent(f11, 300)}
            << QList<int>{0, 1, 0, 0, 0} << QList<int>{0, 0, 0, 0, 1};
    }

    void countersAddUp() {
        QFETCH(std::vector<WireEvent>, events);
        QFETCH(QList<int>, ten);
        QFETCH(QList<int>, eleven);
        MemoryPort port;
        Link link(port);
        WireLog log(link);
        for (const WireEvent &e : events)
            log.record(e);
        const auto &functions = log.counters().functions;
        for (const auto &[code, expected] : {std::pair{10, ten}, std::pair{11, eleven}}) {
            const auto it = functions.find(std::uint8_t(code));
            // A function the log never counted compares as all zeros.
            const FunctionCounters c = it == functions.end() ? FunctionCounters{} : it->second;
            QCOMPARE((QList<int>{c.answered, c.noReply, c.late, c.otherDiscards, c.inFlight}),
                     expected);
            // The invariant every row must keep: each send either has an outcome or is still in
            // flight.
            QCOMPARE(c.sent, c.outcomes() + c.inFlight);
        }
        QVERIFY(!log.frames().isEmpty());
    }

    // Clear while a request waits: its answer still has its request among the counted, so the
    // answers never outnumber the requests; an answer to a request from before is not counted.
    void clearKeepsTheRequestInFlight() {
        MemoryPort port;
        Link link(port);
        WireLog log(link);
        const QByteArray f10 = request(Func::ReadSource1);
        log.record(sentEvent(f10, 0));
        log.clear();
        // Clearing with a request in flight keeps that request counted, so its answer has
        // something to match.
        QCOMPARE(log.counters().functions.at(10).sent, 1);
        log.record(received(source1, RxFate::Taken, f10, 0, 20));
        const FunctionCounters &c = log.counters().functions.at(10);
        QCOMPARE(c.sent, 1);
        QCOMPARE(c.answered, 1);
        QCOMPARE(c.inFlight, 0);

        log.record(sentEvent(f10, 1000));
        log.record(received({}, RxFate::NoReply, f10, 1000, -1));
        // This request already ended with no reply before the clear. Its late answer is kept in
        // the ring but counted nowhere.
        log.clear();
        log.record(received(source1, RxFate::Late, f10, 1000, 1450));
        QVERIFY(log.counters().functions.empty());
        QCOMPARE(log.frames().size(), 1);
    }

    // The port goes away while a read waits: the read's request gets the loss as its end, in
    // the record and in its function's counters; a loss between exchanges is recorded after the
    // last request.
    void portLossIsRecordedAndCounted() {
        MemoryPort port;
        port.setAvailable({1});
        Link link(port);
        WireLog log(link);
        port.open(PortDevice::com(1), ControllerLine);
        // The port vanishes 20 ms into a 200 ms wait. The test relies on the read's wait letting
        // this timer fire.
        QTimer::singleShot(20, &port, [&port] { port.vanish(); });
        QVERIFY_THROWS_EXCEPTION(PortError, link.read(Func::ReadSource1, 200));
        // The ring holds the request and the loss.
        QCOMPARE(log.frames().size(), 2);
        const WireEvent lost = log.frames().last();
        QCOMPARE(lost.fate, RxFate::PortLost);
        QCOMPARE(lost.request, request(Func::ReadSource1));
        QCOMPARE(describeFrame(lost, Language::English).outcome,
                 QStringLiteral("port lost during the wait"));
        const FunctionCounters &c = log.counters().functions.at(10);
        QCOMPARE(c.sent, 1);
        QCOMPARE(c.portLost, 1);
        // The loss is that request's outcome in place of no reply, so `sent` still equals the
        // outcomes.
        QCOMPARE(c.noReply, 0);
        QCOMPARE(counterRows(log.counters(), Language::English).front().at(8), QStringLiteral("1"));

        port.setAvailable({1});
        port.open(PortDevice::com(1), ControllerLine);
        // A vanish with no read waiting is recorded against the last request sent, but that
        // request already has its outcome.
        port.vanish();
        QCOMPARE(log.frames().last().fate, RxFate::PortLost);
        QCOMPARE(log.frames().last().request, request(Func::ReadSource1));
        // The request had its end already: a loss between exchanges is recorded, not counted.
        QCOMPARE(log.counters().functions.at(10).portLost, 1);
        QCOMPARE(log.counters().functions.at(10).sent, 1);
    }

    // The link's own events reach the log through its signal.
    void recordsWhatTheLinkEmits() {
        MemoryPort port;
        port.setAvailable({1});
        Link link(port);
        WireLog log(link);
        port.open(PortDevice::com(1), ControllerLine);
        // No peer answers the port, so the 50 ms wait ends in no reply, which the link reports
        // through its signal.
        link.read(Func::ReadSource1, 50);
        QCOMPARE(log.frames().count(), 2);
        QCOMPARE(log.frames().last().fate, RxFate::NoReply);
        QCOMPARE(log.counters().functions.at(10).noReply, 1);
    }

    void ringKeepsTheNewest() {
        MemoryPort port;
        Link link(port);
        WireLog log(link);
        // Capacity + 5 sends, each stamped with its index as `atMs`.
        for (int i = 0; i < WireLog::Capacity + 5; ++i)
            log.record(sentEvent(request(Func::ReadSource1), i));
        QCOMPARE(log.frames().count(), WireLog::Capacity);
        // The five oldest (0 to 4) were dropped, so the ring starts at 5.
        QCOMPARE(log.frames().first().atMs, qint64(5));
        QCOMPARE(log.frames().last().atMs, qint64(WireLog::Capacity + 4));
        // The counters count every frame, also those the ring no longer holds.
        QCOMPARE(log.counters().functions.at(10).sent, WireLog::Capacity + 5);
    }

    void exportsQuoteWhatCsvNeeds() {
        const std::vector<WireEvent> frames{
            sentEvent(request(Func::ReadStatus), 5),
            received(withCrc(QByteArray::fromHex("010C0008030001010001000C")), RxFate::Taken,
                     request(Func::ReadStatus), 5, 12)};
        const QStringList lines =
            QString::fromUtf8(wireLogCsv(frames, Language::English)).split(u'\n');
        QCOMPARE(lines[0], QStringLiteral("time_ms,direction,function,bytes,meaning,crc_received,"
                                          "crc_computed,crc_modbus_order,round_trip_ms,outcome"));
        // A sent frame's row: empty meaning, the received and computed CRC both DBC1, Modbus order
        // 0, and an empty round trip and outcome.
        QCOMPARE(lines[1], QStringLiteral("5,tx,12,01 0C 00 00 DB C1,,DBC1,DBC1,0,,"));
        // The meaning contains commas, so it is quoted to stay in one field.
        QVERIFY2(lines[2].startsWith(QStringLiteral(
                     "12,rx,12,01 0C 00 08 03 00 01 01 00 01 00 0C 90 EC,\"status 1# main, "
                     "automatic,")),
                 qPrintable(lines[2]));
        // The round trip is 12 - 5 = 7 ms.
        QVERIFY(lines[2].endsWith(QStringLiteral("version 1.2\",90EC,90EC,0,7,taken")));

        MemoryPort port;
        Link link(port);
        WireLog log(link);
        for (const WireEvent &e : frames)
            log.record(e);
        const QString txt = QString::fromUtf8(
            wireLogText(frames, log.counters(), log.linkStart(), Language::English));
        // The text export's counter row is tab-separated, with the median printed as 7.0 and the
        // largest as 7.
        QVERIFY(txt.contains(QStringLiteral("12 read status\t1\t1\t0\t0\t0\t0\t0\t0\t7.0\t7\n")));
        QVERIFY(txt.contains(QStringLiteral("\treceived\tread status\t01 0C 00 08")));
    }

    void trendRunsBreakAtGaps() {
        TrendHistory h;
        const QDateTime t0 = QDateTime::currentDateTime();
        // Phase A (`volts[0]`) may be missing in a row, while `volts[4]` is always 230. This lets
        // one history show both kinds of break.
        const auto row = [&](qint64 ms, std::optional<quint16> ua1) {
            ReadingRow r;
            r.time = t0.addMSecs(ms);
            r.volts[0] = ua1;
            r.volts[4] = 230;
            h.add(r);
        };
        // The first series splits into runs of 220 and 221; then, after the missing reading, 222
        // and 223; then, after the time gap, 224 alone.
        row(0, 220);
        row(1600, 221);
        row(3200, std::nullopt); // the reply did not come
        row(4800, 222);
        row(6400, 223);
        row(6400 + TrendHistory::GapMs + 1, 224); // ticks stopped meanwhile
        const auto runs = trendRuns(h.samples(), 0);
        QCOMPARE(runs.size(), std::size_t(3));
        QCOMPARE(runs[0].size(), std::size_t(2));
        QCOMPARE(runs[1].size(), std::size_t(2));
        QCOMPARE(runs[2].size(), std::size_t(1));
        QCOMPARE(runs[1][0].y(), 222.0);
        // The fifth series is never missing, so only the time gap splits it into two runs.
        QCOMPARE(trendRuns(h.samples(), 4).size(), std::size_t(2)); // only the time gap
        // The second series never had a value, so it has no runs at all.
        QVERIFY(trendRuns(h.samples(), 1).empty());
        // Ten minutes on, the first readings are forgotten.
        row(TrendHistory::SpanMs + 1601, 225);
        // The new row is at SpanMs + 1601, so samples before 1601 are dropped: the rows at 0 and
        // 1600 go. The row at 3200 stays even though its phase A is missing.
        QCOMPARE(h.samples().front().time, t0.addMSecs(3200));
        // The history still counts as having readings after the oldest samples are dropped.
        QVERIFY(h.hasReadings());
    }

    // Every row has the header's fields, whatever reading did not come: a missing group leaves
    // empty fields, never fewer, so no later value slips under another heading.
    void csvRowHasTheHeadersFields_data() {
        QTest::addColumn<ReadingRow>("row");
        ReadingRow full;
        full.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        full.port = QStringLiteral("COM1");
        for (std::size_t i = 0; i < full.volts.size(); ++i)
            full.volts[i] = quint16(215 + i);
        full.delays = DelaysReply{5, 6, 7};
        for (std::size_t i = 0; i < full.corrections.size(); ++i)
            full.corrections[i] = quint16(220 + i);
        StatusReply status{};
        status.mainSource = 1;
        status.mode = 1;
        status.switch1 = 1;
        status.version = 12;
        full.status = transferStatus(status);
        QTest::addRow("every reading") << full;
        // Each variant copies the full row and clears one group, so a failure points at that
        // group.
        ReadingRow r = full;
        r.delays.reset();
        QTest::addRow("no delays") << r;
        r = full;
        r.volts[3].reset();
        r.volts[7].reset();
        QTest::addRow("no closing voltages") << r;
        r = full;
        for (auto &v : r.volts)
            v.reset();
        QTest::addRow("no voltages") << r;
        r = full;
        for (auto &v : r.corrections)
            v.reset();
        QTest::addRow("no corrections") << r;
        r = full;
        r.status.reset();
        QTest::addRow("no status") << r;
        // A row with only its port set: every reading group is empty.
        ReadingRow nothing;
        nothing.port = QStringLiteral("COM1");
        QTest::addRow("nothing at all") << nothing;
    }
    void csvRowHasTheHeadersFields() {
        QFETCH(ReadingRow, row);
        // Splitting on commas works because none of these rows has a field containing a comma.
        const QStringList header = csvHeader().split(u',');
        const QStringList fields = csvRow(row).split(u',');
        QCOMPARE(fields.size(), header.size());
        // Each value stands under its own heading.
        const auto at = [&](const char *name) {
            // Each value is looked up by its column name in the header, not by position.
            return fields[header.indexOf(QLatin1String(name))];
        };
        QCOMPARE(at("normal_delay2"),
                 row.delays ? QString::number(row.delays->normal2) : QString());
        QCOMPARE(at("uclose2"), row.volts[7] ? QString::number(*row.volts[7]) : QString());
        QCOMPARE(at("corr_2c"),
                 row.corrections[5] ? QString::number(*row.corrections[5]) : QString());
        QCOMPARE(at("version"), row.versionText());
    }

    // A disk that fills up in the middle of a row: the file is cut back to its last whole row,
    // the system's reason is given, and a log started on it again goes on cleanly.
    void csvLogOnAFullDiskKeepsWholeRowsOnly() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("full.csv"));
        ReadingRow row;
        row.time = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        row.port = QStringLiteral("COM1");
        for (std::size_t i = 0; i < row.volts.size(); ++i)
            row.volts[i] = quint16(219 + i);
        // The exact bytes one header and one row take, used both to set the limit and to check the
        // file afterwards.
        const QByteArray header = (csvHeader() + u'\n').toUtf8();
        const QByteArray line = (csvRow(row) + u'\n').toUtf8();
        CsvLog log;
        QVERIFY(log.start(path).ok());
        log.append(row);
        QSignalSpy failed(&log, &CsvLog::failed);
        {
            // The file may grow to the middle of the next row, as on a disk that fills up.
            FileSizeLimit limit(header.size() + line.size() + line.size() / 2);
            log.append(row);
        }
        // One failure stops the log.
        QCOMPARE(failed.size(), 1);
        QVERIFY(!log.running());
        // The second argument of `failed` is the system's reason; it must be a real message and
        // not an unknown error.
        const QString why = failed.first().at(1).toString();
        QVERIFY2(!why.isEmpty() && !why.contains(QLatin1String("Unknown")), qPrintable(why));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The half-written row is gone: the file holds the header and the first row only.
        QCOMPARE(f.readAll(), header + line);
        f.close();

        // Starting again on the same path continues the log without a second header.
        QVERIFY(log.start(path).ok());
        log.append(row);
        log.stop();
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), header + line + line);
    }

    void csvLogStartsAppendsAndRefuses() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        ReadingRow row;
        row.time = QDateTime::currentDateTime();
        row.port = QStringLiteral("COM1");
        row.volts[0] = 220;
        {
            CsvLog log;
            QVERIFY(log.start(path).ok());
            log.append(row);
            log.append(row);
            // Both appends are counted on this log object.
            QCOMPARE(log.rowsWritten(), 2);
        }
        {
            // A log of this format is continued, without a second header.
            CsvLog log;
            QVERIFY(log.start(path).ok());
            log.append(row);
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray expected =
            (csvHeader() + u'\n' + csvRow(row) + u'\n' + csvRow(row) + u'\n' + csvRow(row) + u'\n')
                .toUtf8();
        QCOMPARE(f.readAll(), expected);
        f.close();

        // Someone else's file stays as it was.
        const QString foreign = dir.filePath(QStringLiteral("other.csv"));
        QFile other(foreign);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("name,value\nx,1\n");
        other.close();
        CsvLog log;
        QSignalSpy changed(&log, &CsvLog::changed);
        // The start is refused as foreign, the log does not run, `changed` is not emitted, and the
        // file keeps its bytes.
        const CsvLog::Start refused = log.start(foreign);
        QVERIFY(refused.foreign());
        QVERIFY(!log.running());
        QCOMPARE(changed.size(), 0);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("name,value\nx,1\n"));

        // A pipe is refused at once, not waited on.
        const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
        // A named pipe at the log's path; a start must not open it and block.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const CsvLog::Start pipe = log.start(fifo);
        QCOMPARE(pipe.problem, FileProblem::at(NotRegular::Pipe));
        QVERIFY(!log.running());

        // A log whose last row was cut off gets its rows on a line of their own.
        const QString cut = dir.filePath(QStringLiteral("cut.csv"));
        QFile c(cut);
        QVERIFY(c.open(QIODevice::WriteOnly));
        // The header, then a row cut off with no newline at its end.
        c.write((csvHeader() + QStringLiteral("\n2026-01-01T00:00:00.000,CO")).toUtf8());
        c.close();
        QVERIFY(log.start(cut).ok());
        log.append(row);
        log.stop();
        QVERIFY(c.open(QIODevice::ReadOnly));
        // A newline is inserted after the cut text, so the new row begins on a line of its own.
        QVERIFY(c.readAll().endsWith(("CO\n" + csvRow(row) + u'\n').toUtf8()));
    }

    // What stands at the path decides, before anything is opened for writing: another file's
    // content, a pipe, a device and a folder are refused untouched (a pipe without waiting on
    // it); a log of this format, with or without a byte-order mark and with a cut last row, is
    // appended to. examine() tells the same without touching the file.
    void csvLogTakesOnlyItsOwnLog_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("lineEnd"); // put before the first row of an accepted file
        const QByteArray header = csvHeader().toUtf8();
        // Content that is not CSV is refused.
        QTest::addRow("configuration file")
            << "file" << QByteArray("QMX92000000022000220002200022000\r\n") << false
            << QByteArray();
        QTest::addRow("backup") << "file" << QByteArray("{\"time\":\"2026-01-01\",\"items\":[]}\n")
                                << false << QByteArray();
        QTest::addRow("other CSV")
            << "file" << QByteArray("name,value\nx,1\n") << false << QByteArray();
        // The header must match exactly: one column more makes it another format.
        QTest::addRow("header with a column more")
            << "file" << QByteArray(header + ",extra\n") << false << QByteArray();
        QTest::addRow("pipe") << "pipe" << QByteArray() << false << QByteArray();
        QTest::addRow("folder") << "folder" << QByteArray() << false << QByteArray();
        QTest::addRow("device") << "device" << QByteArray() << false << QByteArray();
        // A missing file is accepted, and `examine` must not create it.
        QTest::addRow("missing") << "missing" << QByteArray() << true << QByteArray();
        // An empty file is accepted and gets a header on its first append, but `appends` is false
        // for it.
        QTest::addRow("empty") << "file" << QByteArray() << true << QByteArray();
        QTest::addRow("log") << "file" << QByteArray(header + '\n') << true << QByteArray();
        // A byte-order mark and a CRLF line end still count as this log's header.
        QTest::addRow("log with a byte-order mark")
            << "file" << QByteArray("\xEF\xBB\xBF" + header + "\r\n") << true << QByteArray();
        // The row cut without a newline is why `lineEnd` is "\n" here.
        QTest::addRow("log with a cut last row")
            << "file" << QByteArray(header + "\n2026-01-01T00:00:00.000+08:00,CO") << true
            << QByteArray("\n");
    }
    void csvLogTakesOnlyItsOwnLog() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, lineEnd);
        const QByteArray header = csvHeader().toUtf8();
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("log.csv"));
        if (kind == u"file") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        } else if (kind == u"pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("log.csv")));
        } else if (kind == u"device") {
            // The device row uses /dev/null instead of a file in the temporary directory.
            path = QStringLiteral("/dev/null");
        }
        const CsvLog::Start seen = CsvLog::examine(path);
        QCOMPARE(seen.ok(), accepted);
        // `appends` is true only for an accepted file that already has content.
        QCOMPARE(seen.appends, accepted && !content.isEmpty());
        if (kind == u"missing")
            QVERIFY(!QFileInfo::exists(path)); // looking makes nothing
        const auto expectedKind = [&]() -> std::optional<NotRegular> {
            if (kind == u"pipe")
                return NotRegular::Pipe;
            if (kind == u"folder")
                return NotRegular::Folder;
            if (kind == u"device")
                return NotRegular::Device;
            return std::nullopt;
        }();
        // Picks out which non-regular kind, if any, a start reports.
        const auto notRegular = [](const CsvLog::Start &s) -> std::optional<NotRegular> {
            if (s.problem && s.problem->fault == FileFault::NotRegular)
                return s.problem->notRegular;
            return std::nullopt;
        };
        QCOMPARE(notRegular(seen), expectedKind);

        CsvLog log;
        const CsvLog::Start started = log.start(path);
        QCOMPARE(started.ok(), accepted);
        // `start` must reach the same verdict as `examine` on the same path.
        QCOMPARE(started.foreign(), seen.foreign());
        QCOMPARE(notRegular(started), expectedKind);
        QCOMPARE(log.running(), accepted);
        ReadingRow row;
        row.time = QDateTime::currentDateTime();
        row.port = QStringLiteral("COM1");
        row.volts[0] = 220;
        // The append runs on a refused log too; the read-back below proves that it wrote nothing.
        log.append(row);
        log.stop();
        // Only regular or missing paths are read back; the pipe, folder and device rows end here.
        if (kind != u"file" && kind != u"missing")
            return;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        if (!accepted)
            QCOMPARE(after, content);
        else
            QCOMPARE(after, (content.isEmpty() ? header + '\n' : content) + lineEnd +
                                csvRow(row).toUtf8() + '\n');
    }

    // Rows name their time with its offset from UTC, so that logs from other zones compare.
    void rowTimesCarryTheirOffset() {
        // Eight hours east of UTC, with milliseconds, to see both in the text.
        const QDateTime t(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::OffsetFromUTC, 8 * 3600);
        QCOMPARE(isoTimeWithOffset(t), QStringLiteral("2026-01-02T03:04:05.006+08:00"));
        // A negative offset that is not whole hours, printed as -03:30.
        const QDateTime west(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC,
                             -(3 * 3600 + 30 * 60));
        QCOMPARE(isoTimeWithOffset(west), QStringLiteral("2026-01-02T03:04:05.000-03:30"));
        // UTC is written as +00:00, with the same shape as any other offset.
        QCOMPARE(isoTimeWithOffset(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)),
                 QStringLiteral("2026-01-02T03:04:05.000+00:00"));
        ReadingRow row;
        row.time = t;
        // JSON and CSV both carry the time as this same text.
        QCOMPARE(rowJson(row).value(QStringLiteral("time")).toString(), isoTimeWithOffset(t));
        QVERIFY(csvRow(row).startsWith(isoTimeWithOffset(t) + u','));
        // Parsed back, the time is the same moment.
        QCOMPARE(QDateTime::fromString(isoTimeWithOffset(t), Qt::ISODateWithMs), t);
    }

    // The monitor's JSON line: the object of rowJson, its keys in the CSV's column order.
    void rowJsonLineKeepsTheColumnOrder() {
        ReadingRow row;
        row.time = QDateTime::currentDateTime();
        // A quote in the port name checks that the JSON line escapes it and still parses.
        row.port = QStringLiteral("COM\"1");
        row.volts[2] = 231;
        const QByteArray line = rowJsonLine(row);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(doc.object(), rowJson(row));
        qsizetype at = 0;
        for (const QString &key : csvHeader().split(u',')) {
            // Each key must appear at or after the previous key's position, so the keys follow the
            // CSV header's order.
            const qsizetype found = line.indexOf('"' + key.toUtf8() + "\":", at);
            QVERIFY2(found >= at, qPrintable(key));
            at = found;
        }
    }
};

// The tests need no GUI, so this runs them under a QCoreApplication.
QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "test_diagnostics.moc"
