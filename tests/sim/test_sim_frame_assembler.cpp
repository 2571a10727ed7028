// Cutting the byte stream of the line into frames, and falling back into step after noise.

#include "frame_assembler.h"
#include "sim_test_util.h"

#include <QTest>

using namespace qmx;
using qmx::sim::FrameAssembler;

class TestSimFrameAssembler : public QObject {
    Q_OBJECT
private slots:
    void cutsFrames_data();
    void cutsFrames();
    void waitsForTheRestOfAFrame();
    void flushDropsWhatIsLeft();
};

namespace {
// Joins the bytes of every piece whose frame flag equals wanted, each followed by "|", so a whole
// list compares as one array: frames A then B give "A|B|", and no match gives an empty array.
QByteArray frames(const QList<FrameAssembler::Piece> &pieces, bool wanted) {
    QByteArray out;
    for (const auto &p : pieces)
        if (p.frame == wanted)
            out += p.bytes + "|";
    return out;
}
} // namespace

// Each row is a stream fed in one call, the frames expected out of it and the bytes expected to be
// dropped, both joined the way frames() joins them.
void TestSimFrameAssembler::cutsFrames_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("expectFrames");
    QTest::addColumn<QByteArray>("expectDropped");
    const QByteArray r10 = request(Func::ReadSource1);
    const QByteArray r12 = request(Func::ReadStatus);
    const QByteArray w = command(Func::Write, 11, 220);
    const QByteArray c = command(Func::Command, 0, 0);
    // Flipping bit 0x40 of byte 5, the last CRC byte of a six-byte read request, keeps the frame
    // the right length but makes its check fail.
    QByteArray badCrc = r10;
    badCrc[5] = char(badCrc.at(5) ^ 0x40);

    QTest::addRow("one read") << r10 << r10 + "|" << QByteArray();
    QTest::addRow("one write") << w << w + "|" << QByteArray();
    QTest::addRow("back to back") << r10 + w + c + r12 << r10 + "|" + w + "|" + c + "|" + r12 + "|"
                                  << QByteArray();
    // The two noise bytes come out together as one dropped piece, not as one piece each.
    QTest::addRow("noise before a frame")
        << QByteArray::fromHex("FF00") + w << w + "|" << QByteArray::fromHex("FF00") + "|";
    QTest::addRow("bad CRC, then a frame") << badCrc + r12 << r12 + "|" << badCrc + "|";
    // The first five bytes of an eight-byte write are dropped as one piece once the read after
    // them is found.
    QTest::addRow("cut-off write, then a read") << w.left(5) + r10 << r10 + "|" << w.left(5) + "|";
}

void TestSimFrameAssembler::cutsFrames() {
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, expectFrames);
    QFETCH(QByteArray, expectDropped);
    FrameAssembler a;
    const auto pieces = a.feed(stream);
    QCOMPARE(frames(pieces, true), expectFrames);
    QCOMPARE(frames(pieces, false), expectDropped);
    // Every row ends on a frame or a dropped piece, so nothing may stay held.
    QVERIFY(!a.pending());
}

void TestSimFrameAssembler::waitsForTheRestOfAFrame() {
    FrameAssembler a;
    const QByteArray w = command(Func::Write, 9, 264);
    // Fed one per call, the first seven bytes of the eight-byte write each return nothing yet.
    for (int i = 0; i < 7; ++i)
        QVERIFY(a.feed(w.mid(i, 1)).isEmpty());
    QVERIFY(a.pending());
    // The last byte completes the frame, which comes out whole as a single piece.
    const auto pieces = a.feed(w.mid(7));
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces.first().bytes, w);
    QVERIFY(pieces.first().frame);
}

void TestSimFrameAssembler::flushDropsWhatIsLeft() {
    FrameAssembler a;
    const QByteArray r = request(Func::ReadDelays);
    // Four bytes of a six-byte request are held, not dropped, until flush hands them back and
    // empties the assembler.
    QVERIFY(a.feed(r.left(4)).isEmpty());
    QCOMPARE(a.flush(), r.left(4));
    QVERIFY(!a.pending());
    // A fresh start after the gap: the next frame is found whole.
    const auto pieces = a.feed(r);
    QCOMPARE(pieces.size(), 1);
    QCOMPARE(pieces.first().bytes, r);
}

QTEST_GUILESS_MAIN(TestSimFrameAssembler)
#include "test_sim_frame_assembler.moc"
