/*
 * Checks the controller's framing code: the CRC and its bit shift, the exact bytes of request and
 * command frames, how replies are accepted or refused by length, CRC, address and function, and
 * how each decoder turns a reply into values. A local reply builder makes well-formed replies of
 * any length, so that single mutations can be tested against them. Expected frames are written as
 * hex text and compared byte for byte. The last part checks how typed text becomes a number to
 * send through checkValue: rows from two tables feed one shared verifier.
 */
#include "frame.h"
#include "replies.h"
#include "value_text.h"

#include <QTest>

using namespace qmx;

namespace {
// Turns hex text into the byte container the frame functions use, so expected and built frames
// compare with ==.
Bytes bytesOf(const char *hex) {
    const QByteArray b = QByteArray::fromHex(QByteArray(hex));
    return Bytes(b.begin(), b.end());
}
// Copies a fixed-size frame array into Bytes so it compares directly against bytesOf's result.
template <std::size_t N> Bytes toBytes(const std::array<std::uint8_t, N> &a) {
    return Bytes(a.begin(), a.end());
}

// A reply of function f and length n (by default the function's own) with the given data and a
// correct CRC, high byte first.
Bytes reply(Func f, const Bytes &data, std::size_t n = 0) {
    // An n of 0 means the function's own reply length; any other n builds a reply that the
    // decoders must refuse on length.
    if (n == 0)
        n = replyLength(f);
    // Bytes 2 and 3 stay zero; data starts at byte 4.
    Bytes r(n, 0);
    r[0] = ControllerAddress;
    r[1] = static_cast<std::uint8_t>(f);
    // Data stops before the two CRC bytes. A 14-byte reply takes eight data bytes at indices 4 to
    // 11; a 9-byte one has room for only three, at 4 to 6, and drops the rest.
    for (std::size_t i = 0; i < data.size() && 4 + i < n - 2; ++i) // as much as fits
        r[4 + i] = data[i];
    // The CRC covers every byte before it, the address included, and is stored high byte first;
    // the modbus-order rows test the reversed pair.
    const Crc c = crcOf(std::span(r).first(n - 2));
    r[n - 2] = c.hi;
    r[n - 1] = c.lo;
    return r;
}
} // namespace

class FramesTest : public QObject {
    Q_OBJECT
private slots:
    // A fixed input with a known result pins down the whole CRC computation, not just its
    // agreement with itself.
    void crcCheckValue() {
        const Bytes digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        QCOMPARE(crcOf(digits).value(), 0x4B37);
    }

    // The low bit of hi moves into the top bit of lo: from 0x01 and 0x02, hi becomes 0x00 and lo
    // becomes 0x02>>1 | 0x80 = 0x81.
    void shiftRCarriesAcrossBytes() {
        std::uint8_t hi = 0x01, lo = 0x02;
        shiftRight(hi, lo);
        QCOMPARE(int(hi), 0x00);
        QCOMPARE(int(lo), 0x81);
    }

    // Each request is address, function and two zero bytes, then its CRC. Some expected lines hold
    // spaces, which requestFrames strips before decoding.
    void requestFrames_data() {
        QTest::addColumn<int>("func");
        QTest::addColumn<QByteArray>("line");
        QTest::addRow("options") << 1 << QByteArray("0101000018 50");
        QTest::addRow("params") << 3 << QByteArray("01030000D8F1");
        QTest::addRow("delays") << 4 << QByteArray("010400001940");
        QTest::addRow("corrections") << 5 << QByteArray("01050000D911");
        QTest::addRow("source I") << 10 << QByteArray("010A0000DA21");
        QTest::addRow("source II") << 11 << QByteArray("010B00001A70");
        QTest::addRow("status") << 12 << QByteArray("010C0000DBC1");
    }
    void requestFrames() {
        QFETCH(int, func);
        QFETCH(QByteArray, line);
        // replace(' ', "") changes line in place before bytesOf reads it.
        QCOMPARE(toBytes(requestFrame(static_cast<Func>(func))), bytesOf(line.replace(' ', "")));
    }

    // Commands carry item and value as 16-bit fields, high byte first, after address and function:
    // item 11 with value 220 reads 000B 00DC, then the CRC.
    void commandFrames_data() {
        QTest::addColumn<int>("func");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::addRow("correction 220") << 2 << 11 << 220 << QByteArray("0102000B00DC5108");
        QTest::addRow("close onto 1#") << 13 << 0 << 0 << QByteArray("010D000000000B2C");
        QTest::addRow("close onto 2#") << 13 << 1 << 0 << QByteArray("010D00010000CB7D");
        QTest::addRow("automatic") << 13 << 3 << 0 << QByteArray("010D000300000BDC");
        QTest::addRow("manual") << 13 << 4 << 0 << QByteArray("010D00040000CA6D");
        // The factory defaults as the parameter write sends them.
        QTest::addRow("item 1") << 2 << 1 << 3 << QByteArray("0102000100 03CB69");
        QTest::addRow("item 2") << 2 << 2 << 1 << QByteArray("01020002000 10A18");
        QTest::addRow("item 3") << 2 << 3 << 1 << QByteArray("010200030001CA49");
        QTest::addRow("item 6") << 2 << 6 << 5 << QByteArray("0102000600050858");
        QTest::addRow("item 7") << 2 << 7 << 5 << QByteArray("010200070005C809");
        QTest::addRow("item 8") << 2 << 8 << 60 << QByteArray("010200080 03CD9F9");
        QTest::addRow("item 9") << 2 << 9 << 264 << QByteArray("0102000901085EA8");
        QTest::addRow("item 10") << 2 << 10 << 172 << QByteArray("0102000A00AC7558");
        QTest::addRow("item 17") << 2 << 17 << 1 << QByteArray("010200110001CFE9");
        QTest::addRow("item 18") << 2 << 18 << 0 << QByteArray("0102001200000FD8");
        QTest::addRow("item 19") << 2 << 19 << 0 << QByteArray("010200130000CF89");
    }
    void commandFrames() {
        QFETCH(int, func);
        QFETCH(int, item);
        QFETCH(int, value);
        QFETCH(QByteArray, line);
        // The narrowing casts are exact for every row: items stay below 256 and values below
        // 65536.
        const auto f = commandFrame(static_cast<Func>(func), static_cast<std::uint8_t>(item),
                                    static_cast<std::uint16_t>(value));
        QCOMPARE(toBytes(f), bytesOf(line.replace(' ', "")));
    }

    // Each row pairs a function with one mutation of a correct reply and the verdict that mutation
    // must get.
    void replyAcceptance_data() {
        QTest::addColumn<Func>("func");
        QTest::addColumn<int>("mutation");
        QTest::addColumn<ReplyCheck>("expected");
        // The enum's order gives the numbers 0 to 4 that replyAcceptance switches on, so a new
        // mutation must be added to both in step.
        enum { None, Shorter, Longer, ModbusOrder, WrongLast };
        // One function of each reply length.
        for (Func f :
             {Func::ReadOptions, Func::ReadSource1, Func::ReadCorrections, Func::ReadParams}) {
            const int n = int(replyLength(f));
            QTest::addRow("N=%d exact", n) << f << int(None) << ReplyCheck::Accepted;
            QTest::addRow("N=%d one short", n) << f << int(Shorter) << ReplyCheck::WrongLength;
            QTest::addRow("N=%d one long", n) << f << int(Longer) << ReplyCheck::WrongLength;
            // Swapping the CRC bytes keeps the length, so it must fail as a bad CRC rather than
            // pass.
            QTest::addRow("N=%d modbus order", n) << f << int(ModbusOrder) << ReplyCheck::BadCrc;
            QTest::addRow("N=%d wrong last byte", n) << f << int(WrongLast) << ReplyCheck::BadCrc;
        }
    }
    // Both checkReply overloads, by length and by function, must reach the same verdict on the
    // same bytes.
    void replyAcceptance() {
        QFETCH(Func, func);
        QFETCH(int, mutation);
        QFETCH(ReplyCheck, expected);
        const std::size_t n = replyLength(func);
        // The eight data bytes fill the longest replies and are cut to fit shorter ones.
        Bytes r = reply(func, {0x00, 0xDC, 0x00, 0xDB, 0x00, 0xDD, 0x01, 0x2C});
        QVERIFY(r[n - 2] != r[n - 1]); // the swap below must change something
        switch (mutation) {
        // A reply one byte short or long must be reported as WrongLength even though its CRC no
        // longer lines up, so length is judged before the CRC.
        case 1:
            r.pop_back();
            break;
        case 2:
            r.push_back(0);
            break;
        case 3:
            std::swap(r[n - 2], r[n - 1]);
            break;
        case 4:
            // Flips one bit of the low CRC byte.
            r[n - 1] ^= 0x01;
            break;
        }
        QCOMPARE(checkReply(r, n), expected);
        QCOMPARE(checkReply(r, func), expected);
    }

    // A reply of the right length and CRC to another request, or from another address, is not
    // the answer: functions 10, 11 and 12 all answer 14 bytes, 1 and 4 both answer 9.
    void replyToAnotherRequestIsRefused_data() {
        QTest::addColumn<Func>("asked");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("function");
        QTest::addColumn<ReplyCheck>("expected");
        const std::array<Func, 3> fourteen{Func::ReadSource1, Func::ReadSource2, Func::ReadStatus};
        for (Func asked : fourteen) {
            for (Func answered : fourteen)
                QTest::addRow("%d answered by %d", int(asked), int(answered))
                    << asked << 1 << int(answered)
                    << (asked == answered ? ReplyCheck::Accepted : ReplyCheck::WrongFunction);
            // A wrong address is reported as WrongFunction too, whether a neighbouring address or
            // 0.
            QTest::addRow("%d answered from address 2", int(asked))
                << asked << 2 << int(asked) << ReplyCheck::WrongFunction;
            QTest::addRow("%d answered from address 0", int(asked))
                << asked << 0 << int(asked) << ReplyCheck::WrongFunction;
        }
        QTest::addRow("1 answered by 4")
            << Func::ReadOptions << 1 << 4 << ReplyCheck::WrongFunction;
        QTest::addRow("4 answered by 1") << Func::ReadDelays << 1 << 1 << ReplyCheck::WrongFunction;
        QTest::addRow("3 from address 2")
            << Func::ReadParams << 2 << 3 << ReplyCheck::WrongFunction;
        // 0x85 is function 5 with its high bit set; it must be refused, not matched on its low
        // bits.
        QTest::addRow("5 with an error bit")
            << Func::ReadCorrections << 1 << 0x85 << ReplyCheck::WrongFunction;
    }
    void replyToAnotherRequestIsRefused() {
        QFETCH(Func, asked);
        QFETCH(int, address);
        QFETCH(int, function);
        QFETCH(ReplyCheck, expected);
        // The frame is built by hand rather than with reply(), so the address and function bytes
        // can be anything.
        Bytes r(replyLength(asked), 0);
        r[0] = std::uint8_t(address);
        r[1] = std::uint8_t(function);
        // Each word from bytes 4-5 onward gets a nonzero low byte (204, 206, ...), so a decoder
        // that wrongly accepted would hand out visible values.
        for (std::size_t i = 4; i + 2 < r.size(); i += 2)
            r[i + 1] = std::uint8_t(200 + i); // fields a decoder would take
        const Crc c = crcOf(std::span(r).first(r.size() - 2));
        r[r.size() - 2] = c.hi;
        r[r.size() - 1] = c.lo;
        QCOMPARE(checkReply(r, r.size()), ReplyCheck::Accepted); // length and CRC are right
        // Length and CRC pass, so this verdict rests on address and function alone.
        QCOMPARE(checkReply(r, asked), expected);

        // Every decoder of the asked function refuses it alike and hands out no value.
        switch (asked) {
        case Func::ReadSource1:
        case Func::ReadSource2:
        case Func::ReadCorrections: {
            const WordFields w = decodeWordFields(r, asked);
            QCOMPARE(w.check, expected);
            QCOMPARE(w.values.empty(), expected != ReplyCheck::Accepted);
            break;
        }
        case Func::ReadStatus: {
            const auto s = decodeStatus(r);
            QCOMPARE(s.check, expected);
            QCOMPARE(int(s.value.state1), s.ok() ? int(r[6]) : 0);
            break;
        }
        case Func::ReadOptions:
        case Func::ReadParams: {
            const ItemFields items = decodeItemFields(r, asked);
            QCOMPARE(items.check, expected);
            QCOMPARE(items.fields.empty(), expected != ReplyCheck::Accepted);
            break;
        }
        case Func::ReadDelays:
            // Only the refused row reaches this case, so normal2 must have stayed 0.
            QCOMPARE(decodeDelays(r).check, expected);
            QCOMPARE(int(decodeDelays(r).value.normal2), 0);
            break;
        default:
            QFAIL("not a read function");
        }
    }

    void modbusOrderPassesOnlyWithEqualCrcBytes() {
        // Search a payload whose CRC bytes are equal: then both byte orders read the same.
        for (int v = 0; v < 65536; ++v) {
            Bytes r = reply(Func::ReadSource1, {std::uint8_t(v >> 8), std::uint8_t(v)});
            // Indices 12 and 13 hold the CRC of the 14-byte ReadSource1 reply.
            if (r[12] != r[13])
                continue;
            std::swap(r[12], r[13]);
            // The swapped reply equals the original, so acceptance here shows that the check
            // cannot tell the byte orders apart in this case.
            QCOMPARE(checkReply(r, 14), ReplyCheck::Accepted);
            return;
        }
        QFAIL("no payload with equal CRC bytes found");
    }

    void sourceVoltages() {
        // Words are high byte first: 0x00DC=220, 0x00DB=219, 0x00DD=221, 0x012C=300.
        const Bytes r = reply(Func::ReadSource1, {0x00, 0xDC, 0x00, 0xDB, 0x00, 0xDD, 0x01, 0x2C});
        const WordFields f = decodeWordFields(r, Func::ReadSource1);
        QCOMPARE(f.check, ReplyCheck::Accepted);
        QCOMPARE(f.values, (std::vector<std::uint16_t>{220, 219, 221, 300}));
        QVERIFY(!f.overflow);
    }

    void overflowStopsAtTheField() {
        // 0x8000 in the second word stops decoding: only the 220 before it is kept, the words
        // after it are dropped, and overflow is set.
        const Bytes r = reply(Func::ReadSource1, {0x00, 0xDC, 0x80, 0x00, 0x00, 0xDD, 0x01, 0x2C});
        const WordFields f = decodeWordFields(r, Func::ReadSource1);
        QCOMPARE(f.check, ReplyCheck::Accepted);
        QCOMPARE(f.values, (std::vector<std::uint16_t>{220}));
        QVERIFY(f.overflow);

        // Corrections follow the same rule: 0x8000 in the third word leaves {1, 2}.
        const Bytes c = reply(Func::ReadCorrections, {0, 1, 0, 2, 0x80, 0, 0, 4, 0, 5, 0, 6});
        const WordFields g = decodeWordFields(c, Func::ReadCorrections);
        QCOMPARE(g.values, (std::vector<std::uint16_t>{1, 2}));
        QVERIFY(g.overflow);
    }

    void statusAndParams() {
        // The eight status bytes sit at indices 4 to 11; mainSource, state2 and version must come
        // back as 3, 2 and 12.
        const auto s = decodeStatus(reply(Func::ReadStatus, {3, 0, 1, 2, 0, 1, 1, 12}));
        QVERIFY(s.ok());
        QCOMPARE(int(s.value.mainSource), 3);
        QCOMPARE(int(s.value.state2), 2);
        QCOMPARE(int(s.value.version), 12);

        // One-byte fields, then 16-bit ones high byte first; 0x8000 stays as it came.
        const auto p =
            decodeItemFields(reply(Func::ReadParams, {5, 6, 60, 0x01, 0x08, 0x00, 0xAC, 0x00, 0x01,
                                                      0x80, 0x00, 0x00, 0x02}),
                             Func::ReadParams);
        QCOMPARE(p.check, ReplyCheck::Accepted);
        // After the one-byte 5, 6 and 60 come the words 0x0108=264, 0x00AC=172, 0x0001=1, 0x8000
        // and 0x0002=2.
        QCOMPARE(p.fields, (std::vector<int>{5, 6, 60, 264, 172, 1, 0x8000, 2}));
        const auto o = decodeItemFields(reply(Func::ReadOptions, {3, 1, 1}), Func::ReadOptions);
        QCOMPARE(o.fields, (std::vector<int>{3, 1, 1}));
        // A ReadOptions reply built at length 10 instead of its own length is refused.
        QVERIFY(
            decodeItemFields(reply(Func::ReadOptions, {3, 1, 1}, 10), Func::ReadOptions).check !=
            ReplyCheck::Accepted);
        // Unlike decodeWordFields, decodeItemFields keeps 0x8000 and 0xFFFF as plain values and
        // goes on past them.
        const auto c = decodeItemFields(
            reply(Func::ReadCorrections, {0, 1, 0, 2, 0x80, 0, 0, 4, 0, 5, 0xFF, 0xFF}),
            Func::ReadCorrections);
        QCOMPARE(c.fields, (std::vector<int>{1, 2, 0x8000, 4, 5, 0xFFFF}));
    }

    // A typed text becomes the number sent only when it is a plain whole number: what is not is
    // refused, never sent as some other number.
    void valueConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::addColumn<ValueProblem>("problem");
        // Every row uses the range 0 to MaxWireValue, so only the text decides the verdict; 32767
        // is accepted and 32768 refused as out of range.
        const auto row = [](const char *name, const QString &text, int value, ValueProblem p) {
            QTest::addRow("%s", name) << text << 0 << int(MaxWireValue) << value << p;
        };
        const ValueProblem none = ValueProblem::None, notWhole = ValueProblem::NotWholeNumber,
                           range = ValueProblem::OutOfRange;
        row("plain", "220", 220, none);
        row("thousand", "1000", 1000, none);
        row("half is not whole", "2.5", -1, notWhole);
        row("another half", "3.5", -1, notWhole);
        // Empty text counts as 0 with no problem when 0 lies in the range.
        row("empty", "", 0, none);
        row("leading blanks", "  12", 12, none);
        row("trailing text", "12abc", -1, notWhole);
        row("no number", "abc", -1, notWhole);
        row("largest", "32767", 32767, none);
        row("too large", "32768", -1, range);
        // A sign is not part of a plain whole number, so -5 is refused as NotWholeNumber, not as
        // below the range.
        row("negative", "-5", -1, notWhole);
        row("negative half", "-0.5", -1, notWhole);
        row("exponent", "1e3", -1, notWhole);
        row("huge exponent", "1e400", -1, notWhole);
        row("full-width digits are not digits", QStringLiteral("１２"), -1, notWhole);
    }
    void valueConversion() { verifyCheckedValue(); }

    // Blanks of every kind around the number are dropped, and the number that is left is the
    // one sent, never 0; whatever is not a plain whole number in range is refused.
    void typedTextInTheDelayRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::addColumn<ValueProblem>("problem");
        // Each blank is a single UTF-16 unit, covering ASCII control blanks and Unicode spaces
        // alike.
        const struct {
            const char *name;
            char16_t blank;
        } blanks[] = {{"ideographic space", u'\u3000'},
                      {"no-break space", u'\u00A0'},
                      {"em space", u'\u2003'},
                      {"carriage return", u'\r'},
                      {"vertical tab", u'\v'},
                      {"form feed", u'\f'},
                      {"tab", u'\t'}};
        for (const auto &b : blanks) {
            const QString blank(QChar(b.blank));
            QTest::addRow("%s before", b.name) << blank + "5" << 1 << 30 << 5 << ValueProblem::None;
            QTest::addRow("%s after", b.name)
                << "23" + blank << 1 << 30 << 23 << ValueProblem::None;
            QTest::addRow("%s around", b.name)
                << blank + blank + "17" + blank << 1 << 30 << 17 << ValueProblem::None;
            // A blank alone trims to empty, which counts as 0; it is accepted only because lo is 0
            // in this row.
            QTest::addRow("%s alone is empty", b.name)
                << blank << 0 << 30 << 0 << ValueProblem::None;
            // Blanks are dropped only at the ends; one between digits gets the text refused.
            QTest::addRow("%s inside", b.name)
                << "1" + blank + "2" << 1 << 30 << -1 << ValueProblem::NotWholeNumber;
        }
        QTest::addRow("empty is 0") << "" << 0 << 30 << 0 << ValueProblem::None;
        // Empty still means 0, so with lo at 1 it is out of range rather than accepted.
        QTest::addRow("empty below the range") << "" << 1 << 30 << -1 << ValueProblem::OutOfRange;
        // A decimal point, a minus or plus sign, a hex prefix, an exponent and trailing text are
        // all refused like any other non-digit.
        for (const char *text : {"12.5", "-3", "+5", "abc", "1e2", "0x1F", "5-"})
            QTest::addRow("%s", text)
                << QString::fromLatin1(text) << 1 << 30 << -1 << ValueProblem::NotWholeNumber;
        QTest::addRow("full-width digits")
            << QStringLiteral("２３０") << 1 << 300 << -1 << ValueProblem::NotWholeNumber;
        QTest::addRow("Arabic-Indic digit")
            << QStringLiteral("\u0665") << 1 << 30 << -1 << ValueProblem::NotWholeNumber;
        QTest::addRow("lowest") << "1" << 1 << 30 << 1 << ValueProblem::None;
        QTest::addRow("highest") << "30" << 1 << 30 << 30 << ValueProblem::None;
        QTest::addRow("leading zeros") << "007" << 1 << 30 << 7 << ValueProblem::None;
        QTest::addRow("below") << "0" << 1 << 30 << -1 << ValueProblem::OutOfRange;
        QTest::addRow("above") << "31" << 1 << 30 << -1 << ValueProblem::OutOfRange;
        // The blank is dropped first, so 99 is judged by the range, not as a malformed number.
        QTest::addRow("blank-prefixed above")
            << QStringLiteral("\u300099") << 1 << 30 << -1 << ValueProblem::OutOfRange;
        // More digits than any field can hold is reported as out of range, not as a bad number.
        QTest::addRow("more digits than any field")
            << "123456789012345678901234567890" << 0 << 32767 << -1 << ValueProblem::OutOfRange;
        QTest::addRow("wire maximum") << "32767" << 0 << 32767 << 32767 << ValueProblem::None;
        // A hi above the wire maximum does not widen what can be sent: 40000 is refused.
        QTest::addRow("a range past the wire")
            << "40000" << 0 << 99999 << -1 << ValueProblem::OutOfRange;
    }
    void typedTextInTheDelayRange() { verifyCheckedValue(); }

private:
    // Both tables share this verifier; QFETCH reads the current row of whichever test calls it,
    // and a value of -1 means a refusal with no value.
    static void verifyCheckedValue() {
        QFETCH(QString, text);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, value);
        QFETCH(ValueProblem, problem);
        const CheckedValue c = checkValue(text, lo, hi);
        QCOMPARE(c.problem, problem);
        QCOMPARE(c.ok(), value >= 0);
        QCOMPARE(c.value, value >= 0 ? std::optional<quint16>(quint16(value)) : std::nullopt);
    }
};

QTEST_GUILESS_MAIN(FramesTest)
#include "test_frames.moc"
