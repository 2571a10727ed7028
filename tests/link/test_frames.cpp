#include "frame.h"
#include "number_text.h"
#include "replies.h"

#include <QTest>

using namespace qmx;

namespace {
Bytes bytesOf(const char *hex) {
    const QByteArray b = QByteArray::fromHex(QByteArray(hex));
    return Bytes(b.begin(), b.end());
}
template <std::size_t N> Bytes toBytes(const std::array<std::uint8_t, N> &a) {
    return Bytes(a.begin(), a.end());
}

// A reply of length n with the given data and a correct CRC, high byte first.
Bytes reply(std::size_t n, const Bytes &data) {
    Bytes r(n, 0);
    r[0] = 1;
    for (std::size_t i = 0; i < data.size() && 4 + i < n - 2; ++i) // as much as fits
        r[4 + i] = data[i];
    const Crc c = crcOf(std::span(r).first(n - 2));
    r[n - 2] = c.Crc_Hi;
    r[n - 1] = c.Crc_Lo;
    return r;
}
} // namespace

class FramesTest : public QObject {
    Q_OBJECT
private slots:
    void crcCheckValue() {
        const Bytes digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
        QCOMPARE(crcOf(digits).value(), 0x4B37);
    }

    void shiftRCarriesAcrossBytes() {
        std::uint8_t hi = 0x01, lo = 0x02;
        ShiftR(hi, lo);
        QCOMPARE(int(hi), 0x00);
        QCOMPARE(int(lo), 0x81);
    }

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
        QCOMPARE(toBytes(requestFrame(static_cast<Func>(func))), bytesOf(line.replace(' ', "")));
    }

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
        const auto f = commandFrame(static_cast<Func>(func), static_cast<std::uint8_t>(item),
                                    static_cast<std::uint16_t>(value));
        QCOMPARE(toBytes(f), bytesOf(line.replace(' ', "")));
    }

    void replyAcceptance_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("mutation");
        QTest::addColumn<int>("expected");
        enum { None, Shorter, Longer, ModbusOrder, WrongLast };
        for (int n : {9, 14, 18, 19}) {
            QTest::addRow("N=%d exact", n) << n << int(None) << int(ReplyCheck::Accepted);
            QTest::addRow("N=%d one short", n) << n << int(Shorter) << int(ReplyCheck::WrongLength);
            QTest::addRow("N=%d one long", n) << n << int(Longer) << int(ReplyCheck::WrongLength);
            QTest::addRow("N=%d modbus order", n)
                << n << int(ModbusOrder) << int(ReplyCheck::BadCrc);
            QTest::addRow("N=%d wrong last byte", n)
                << n << int(WrongLast) << int(ReplyCheck::BadCrc);
        }
    }
    void replyAcceptance() {
        QFETCH(int, length);
        QFETCH(int, mutation);
        QFETCH(int, expected);
        const std::size_t n = static_cast<std::size_t>(length);
        Bytes r = reply(n, {0x00, 0xDC, 0x00, 0xDB, 0x00, 0xDD, 0x01, 0x2C});
        QVERIFY(r[n - 2] != r[n - 1]); // the swap below must change something
        switch (mutation) {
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
            r[n - 1] ^= 0x01;
            break;
        }
        QCOMPARE(int(checkReply(r, n)), expected);
    }

    void modbusOrderPassesOnlyWithEqualCrcBytes() {
        // Search a payload whose CRC bytes are equal: then both byte orders read the same.
        for (int v = 0; v < 65536; ++v) {
            Bytes r = reply(14, {std::uint8_t(v >> 8), std::uint8_t(v)});
            if (r[12] != r[13])
                continue;
            std::swap(r[12], r[13]);
            QCOMPARE(checkReply(r, 14), ReplyCheck::Accepted);
            return;
        }
        QFAIL("no payload with equal CRC bytes found");
    }

    void sourceVoltages() {
        const Bytes r = reply(14, {0x00, 0xDC, 0x00, 0xDB, 0x00, 0xDD, 0x01, 0x2C});
        const WordFields f = decodeWordFields(r, Func::ReadSource1);
        QCOMPARE(f.check, ReplyCheck::Accepted);
        QCOMPARE(f.values, (std::vector<std::uint16_t>{220, 219, 221, 300}));
        QVERIFY(!f.overflow);
    }

    void overflowStopsAtTheField() {
        const Bytes r = reply(14, {0x00, 0xDC, 0x80, 0x00, 0x00, 0xDD, 0x01, 0x2C});
        const WordFields f = decodeWordFields(r, Func::ReadSource1);
        QCOMPARE(f.check, ReplyCheck::Accepted);
        QCOMPARE(f.values, (std::vector<std::uint16_t>{220}));
        QVERIFY(f.overflow);

        const Bytes c = reply(18, {0, 1, 0, 2, 0x80, 0, 0, 4, 0, 5, 0, 6});
        const WordFields g = decodeWordFields(c, Func::ReadCorrections);
        QCOMPARE(g.values, (std::vector<std::uint16_t>{1, 2}));
        QVERIFY(g.overflow);
    }

    void statusAndParams() {
        const auto s = decodeStatus(reply(14, {3, 0, 1, 2, 0, 1, 1, 12}));
        QVERIFY(s.ok());
        QCOMPARE(int(s.value.mainSource), 3);
        QCOMPARE(int(s.value.state2), 2);
        QCOMPARE(int(s.value.version), 12);

        const auto p = decodeParams(
            reply(19, {5, 6, 60, 0x01, 0x08, 0x00, 0xAC, 0x00, 0x01, 0x80, 0x00, 0x00, 0x02}));
        QVERIFY(p.ok());
        QCOMPARE(int(p.value.abnormal2), 6);
        QCOMPARE(p.value.overVolt, std::optional<std::uint16_t>(264));
        QCOMPARE(p.value.overClose, std::optional<std::uint16_t>());
        QCOMPARE(p.value.missPhase, std::optional<std::uint16_t>(2));
        QCOMPARE(decodeOptions(reply(9, {3, 1, 1})).value.acIndex, std::uint8_t(1));
        QVERIFY(!decodeOptions(reply(10, {3, 1, 1})).ok());
    }

    void valueConversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::addRow("plain") << "220" << 220;
        QTest::addRow("thousand") << "1000" << 1000;
        QTest::addRow("half down to even") << "2.5" << 2;
        QTest::addRow("half up to even") << "3.5" << 4;
        QTest::addRow("empty") << "" << 0;
        QTest::addRow("leading blanks") << "  12" << 12;
        QTest::addRow("trailing text") << "12abc" << 12;
        QTest::addRow("no number") << "abc" << 0;
        QTest::addRow("largest") << "32767" << 32767;
        QTest::addRow("too large") << "32768" << -1;
        QTest::addRow("negative") << "-5" << -1;
        QTest::addRow("negative half rounds to zero") << "-0.5" << 0;
        QTest::addRow("exponent") << "1e3" << 1000;
        QTest::addRow("huge exponent") << "1e400" << -1;
        QTest::addRow("full-width digits are not digits") << "１２" << 0;
    }
    void valueConversion() {
        QFETCH(QString, text);
        QFETCH(int, value);
        const auto v = frameValue(text);
        if (value < 0)
            QVERIFY(!v);
        else
            QCOMPARE(v, std::optional<quint16>(static_cast<quint16>(value)));
    }
};

QTEST_GUILESS_MAIN(FramesTest)
#include "test_frames.moc"
