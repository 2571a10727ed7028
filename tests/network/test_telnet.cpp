// The Telnet codec of network ports: escaping both ways, commands and subnegotiations split
// anywhere, and what is not Telnet dropped without ever becoming data.

#include "telnet.h"

#include <QTest>

using namespace qmx;
using namespace qmx::telnet;

namespace {
QByteArray hex(const char *h) {
    return QByteArray::fromHex(h);
}

Decoded decodeInPieces(const QByteArray &raw, qsizetype piece) {
    Decoder d;
    Decoded out;
    for (qsizetype i = 0; i < raw.size(); i += piece)
        d.feed(raw.mid(i, piece), out);
    return out;
}
} // namespace

class TestTelnet : public QObject {
    Q_OBJECT
private slots:
    // A data byte of 0xFF (a CRC byte, a value's low byte) is doubled on the way out and taken
    // back as one byte on the way in.
    void dataFfRoundTrips_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("onTheWire");
        QTest::newRow("value byte") << hex("01020009 00ff 1234") << hex("01020009 00ffff 1234");
        QTest::newRow("crc byte") << hex("010300 ff") << hex("010300 ffff");
        QTest::newRow("all ff") << hex("ffff") << hex("ffffffff");
        QTest::newRow("none") << hex("010203") << hex("010203");
    }
    void dataFfRoundTrips() {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, onTheWire);
        QCOMPARE(escape(frame), onTheWire);
        Decoder d;
        Decoded out;
        d.feed(onTheWire, out);
        QCOMPARE(out.data, frame);
        QCOMPARE(out.malformed, 0);
    }

    // A stream cut at every possible place reads the same as the whole: data, a negotiation, a
    // subnegotiation with an escaped 0xFF in its value, an escaped data byte.
    void anySplitReadsTheSame() {
        const QByteArray raw = hex("0102") + command(DO, ComPort) + hex("03ff") + hex("ff") +
                               comPort(SetBaudRate + ServerReply, 0x0000ff80, 4) + hex("04");
        const Decoded whole = decodeInPieces(raw, raw.size());
        QCOMPARE(whole.data, hex("0102 03ff 04"));
        QCOMPARE(whole.negotiations, (QList<Negotiation>{{DO, ComPort}}));
        QCOMPARE(whole.subnegotiations.size(), 1);
        QCOMPARE(whole.subnegotiations[0].payload, hex("65 0000ff80"));
        for (qsizetype piece = 1; piece < raw.size(); ++piece) {
            const Decoded split = decodeInPieces(raw, piece);
            QCOMPARE(split.data, whole.data);
            QCOMPARE(split.negotiations, whole.negotiations);
            QCOMPARE(split.subnegotiations, whole.subnegotiations);
        }
    }

    // What is not Telnet as written is dropped and counted; it never turns into data bytes
    // other than the ones around it.
    void malformedSequencesAreDropped_data() {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("malformed");
        QTest::addColumn<int>("negotiations");
        QTest::newRow("known command without meaning here")
            << hex("01 fff1 02 fff6 03") << hex("010203") << 0 << 0;
        QTest::newRow("IAC before no command") << hex("01 ff10 02") << hex("0102") << 1 << 0;
        QTest::newRow("subnegotiation cut by a command")
            << hex("01 fffa2c0102 fffb01 03") << hex("0103") << 1 << 1;
        QTest::newRow("subnegotiation that never ends swallows, never passes on")
            << hex("01 fffa2c") + QByteArray(200, 'x') + hex("fff0 02") << hex("0102") << 1 << 0;
        QTest::newRow("empty subnegotiation") << hex("fffafff0 05") << hex("05") << 1 << 0;
    }
    void malformedSequencesAreDropped() {
        QFETCH(QByteArray, raw);
        QFETCH(QByteArray, data);
        QFETCH(int, malformed);
        QFETCH(int, negotiations);
        Decoder d;
        Decoded out;
        d.feed(raw, out);
        QCOMPARE(out.data, data);
        QCOMPARE(out.malformed, malformed);
        QCOMPARE(out.negotiations.size(), negotiations);
    }

    // Two ends with different wishes settle in one round and never answer an answer: a client
    // that wants COM-PORT-OPTION and a server that gives it, and a server that refuses it.
    void handshakeSettlesWithoutLoop_data() {
        QTest::addColumn<bool>("serverTakesComPort");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    void handshakeSettlesWithoutLoop() {
        QFETCH(bool, serverTakesComPort);
        Options client({Binary, ComPort}, {Binary, SuppressGoAhead});
        std::set<std::uint8_t> serverRemote{Binary};
        if (serverTakesComPort)
            serverRemote.insert(ComPort);
        Options server({Binary, SuppressGoAhead, 1 /* echo */}, serverRemote);
        QByteArray toServer = client.requests(), toClient = server.requests();
        int rounds = 0;
        while ((!toServer.isEmpty() || !toClient.isEmpty()) && rounds < 10) {
            ++rounds;
            Decoder ds, dc;
            Decoded atServer, atClient;
            ds.feed(toServer, atServer);
            dc.feed(toClient, atClient);
            toServer.clear();
            toClient.clear();
            for (const Negotiation &n : atServer.negotiations)
                toClient += server.answer(n);
            for (const Negotiation &n : atClient.negotiations)
                toServer += client.answer(n);
        }
        QVERIFY2(rounds < 10, "the ends keep answering each other");
        QVERIFY(client.settled(ComPort));
        QCOMPARE(client.local(ComPort), serverTakesComPort);
        QCOMPARE(server.remote(ComPort), serverTakesComPort);
        QVERIFY(client.local(Binary) && client.remote(Binary));
        QVERIFY(!client.remote(1)); // the echo the server offered was refused
    }

    // The line settings as RFC 2217 writes them: big-endian values in a subnegotiation.
    void comPortCommandsAreBigEndian() {
        QCOMPARE(comPort(SetBaudRate, 9600, 4), hex("fffa2c 01 00002580 fff0"));
        QCOMPARE(comPort(SetStopSize, 2, 1), hex("fffa2c 04 02 fff0"));
        // A value byte of 0xFF inside a subnegotiation is escaped too.
        QCOMPARE(comPort(SetBaudRate, 0xff, 4), hex("fffa2c 01 000000ffff fff0"));
    }
};

QTEST_GUILESS_MAIN(TestTelnet)
#include "test_telnet.moc"
