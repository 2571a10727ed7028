// Fault injection: each fault changes an answer exactly as it says, and random faults repeat for
// the same seed.

#include "controller_model.h"
#include "faults.h"
#include "read_check.h"
#include "replies.h"
#include "sim_test_util.h"

#include <QTest>

#include <set>

using namespace qmx;
using namespace qmx::sim;

// Runs each reply from a ControllerModel through a FaultInjector and checks the three things it
// hands back: the bytes (empty when there is no answer), an added delay, and the list of fault
// kinds it applied. Most checks build a faulted and an unfaulted reply to the same request and
// compare them byte for byte, so each fault is shown to change only what it names. Tests that
// depend on injector state across answers, such as alternation and seeded randomness, keep one
// model and one injector for the whole sequence. The metatype declarations let Func and Length
// serve as data-driven columns.
Q_DECLARE_METATYPE(qmx::Func)
Q_DECLARE_METATYPE(qmx::sim::FaultSettings::Length)

namespace {

// Makes a new model and injector on every call, so stateful faults always start from their first
// step. Drift is turned off and the time is 0, so two calls for the same request can be compared
// byte for byte.
FaultedReply faulted(const FaultSettings &s, const QByteArray &req) {
    ControllerModel m;
    m.setDrift(false);
    FaultInjector f(s);
    return f.apply(req, m.respond(req, 0));
}

} // namespace

class TestSimFaults : public QObject {
    Q_OBJECT
private slots:
    void noFaultsChangeNothing();
    void silence();
    void delayAddsToEveryAnswer();
    void badCrc_data();
    void badCrc();
    void wrongLength_data();
    void wrongLength();
    void alternatingLength();
    void corruptEchoChangesLastByteOfEchoesOnly();
    void overflowKeepsCrcRight_data();
    void overflowKeepsCrcRight();
    void overflowInParams();
    void overflowLeavesOtherRepliesAlone();
    void extraBytesFollowTheRightAnswer();
    void missingAnswerStaysMissing();
    void randomFaultsFollowProbabilityAndSeed();
    void randomLateAnswerMissesTheWait();
};

void TestSimFaults::noFaultsChangeNothing() {
    const QByteArray req = request(Func::ReadSource1);
    const auto out = faulted({}, req);
    // With default settings the bytes match a fresh model's reply exactly, no delay is added and
    // no fault kind is recorded.
    QCOMPARE(out.bytes, std::optional<QByteArray>(ControllerModel().dataReply(10)));
    QCOMPARE(out.delayMs, 0);
    QVERIFY(out.applied.isEmpty());
}

void TestSimFaults::silence() {
    FaultSettings s;
    s.silent = true;
    const auto out = faulted(s, command(Func::Write, 11, 220));
    // Silence drops even a write's echo, and it is still reported as an applied fault.
    QVERIFY(!out.bytes);
    QCOMPARE(out.applied, QList<FaultKind>{FaultKind::Silence});
}

void TestSimFaults::delayAddsToEveryAnswer() {
    FaultSettings s;
    s.delayMs = 250;
    const auto out = faulted(s, request(Func::ReadStatus));
    QCOMPARE(out.delayMs, 250);
    // The delay leaves the bytes alone: the status reply still passes the check at its expected
    // length of 14.
    QCOMPARE(checkReply(view(*out.bytes), 14), ReplyCheck::Accepted);
}

void TestSimFaults::badCrc_data() {
    QTest::addColumn<QByteArray>("req");
    QTest::addRow("data reply") << request(Func::ReadParams);
    QTest::addRow("echo") << command(Func::Write, 9, 264);
}

void TestSimFaults::badCrc() {
    QFETCH(QByteArray, req);
    FaultSettings s;
    s.badCrc = true;
    const auto clean = faulted({}, req);
    const auto out = faulted(s, req);
    // A bad CRC keeps the length and every byte except the last two, so a check at the reply's own
    // length reports BadCrc and not WrongLength.
    QCOMPARE(out.bytes->size(), clean.bytes->size());
    QCOMPARE(checkReply(view(*out.bytes), out.bytes->size()), ReplyCheck::BadCrc);
    QCOMPARE(out.bytes->left(out.bytes->size() - 2), clean.bytes->left(clean.bytes->size() - 2));
}

void TestSimFaults::wrongLength_data() {
    QTest::addColumn<FaultSettings::Length>("length");
    QTest::addColumn<QByteArray>("req");
    QTest::addColumn<int>("change");
    // change is the expected byte difference from the clean reply: -1 for Short and +1 for Long,
    // for both a data reply and an echo.
    QTest::addRow("short data reply")
        << FaultSettings::Length::Short << request(Func::ReadSource1) << -1;
    QTest::addRow("long data reply")
        << FaultSettings::Length::Long << request(Func::ReadSource1) << 1;
    QTest::addRow("short echo") << FaultSettings::Length::Short << command(Func::Command, 0, 0)
                                << -1;
    QTest::addRow("long echo") << FaultSettings::Length::Long << command(Func::Command, 0, 0) << 1;
}

void TestSimFaults::wrongLength() {
    QFETCH(FaultSettings::Length, length);
    QFETCH(QByteArray, req);
    QFETCH(int, change);
    FaultSettings s;
    s.wrongLength = length;
    const auto clean = faulted({}, req);
    const auto out = faulted(s, req);
    QCOMPARE(out.bytes->size(), clean.bytes->size() + change);
    // The check is made against the clean length, so either direction shows up as a length
    // mismatch.
    QCOMPARE(checkReply(view(*out.bytes), clean.bytes->size()), ReplyCheck::WrongLength);
    if (change < 0)
        QCOMPARE(*out.bytes, clean.bytes->chopped(1));
    else // a whole frame of the wrong length, not a damaged one
        QCOMPARE(checkReply(view(*out.bytes), out.bytes->size()), ReplyCheck::Accepted);
}

void TestSimFaults::alternatingLength() {
    FaultSettings s;
    s.wrongLength = FaultSettings::Length::Alternate;
    ControllerModel m;
    FaultInjector f(s);
    QList<qsizetype> sizes;
    for (int i = 0; i < 4; ++i)
        sizes << f.apply(request(Func::ReadDelays), m.respond(request(Func::ReadDelays), 0))
                     .bytes->size();
    // One injector across four answers gives lengths that alternate, smaller first, for the same
    // ReadDelays request.
    QCOMPARE(sizes, (QList<qsizetype>{8, 10, 8, 10}));
}

void TestSimFaults::corruptEchoChangesLastByteOfEchoesOnly() {
    FaultSettings s;
    s.corruptEcho = true;
    const QByteArray frame = command(Func::Write, 11, 220);
    const auto out = faulted(s, frame);
    // The write echo keeps its 8-byte length and its first seven bytes, and only the last byte
    // differs.
    QCOMPARE(out.bytes->size(), 8);
    QCOMPARE(out.bytes->left(7), frame.left(7));
    QVERIFY(out.bytes->at(7) != frame.at(7));

    // The same setting leaves a data reply untouched and records nothing, because it acts on
    // echoes alone.
    const auto data = faulted(s, request(Func::ReadSource1));
    QCOMPARE(data.bytes, std::optional<QByteArray>(ControllerModel().dataReply(10)));
    QVERIFY(data.applied.isEmpty());
}

void TestSimFaults::overflowKeepsCrcRight_data() {
    QTest::addColumn<Func>("f");
    QTest::addColumn<int>("field");
    // field is the index of the word that gets the overflow mark. The rows cover the first, a
    // middle and the last field of different replies.
    QTest::addRow("source I, second field") << Func::ReadSource1 << 1;
    QTest::addRow("source II, first field") << Func::ReadSource2 << 0;
    QTest::addRow("corrections, third field") << Func::ReadCorrections << 2;
    QTest::addRow("corrections, last field") << Func::ReadCorrections << 5;
}

void TestSimFaults::overflowKeepsCrcRight() {
    QFETCH(Func, f);
    QFETCH(int, field);
    FaultSettings s;
    s.overflow = true;
    s.overflowField = field;
    const auto out = faulted(s, request(f));
    // The decoder stops at the marked field, so values holds only the fields before it. The CRC is
    // recomputed, so the frame is still Accepted.
    const auto w = decodeWordFields(view(*out.bytes), f);
    QCOMPARE(w.check, ReplyCheck::Accepted);
    QVERIFY(w.overflow);
    QCOMPARE(w.values.size(), std::size_t(field));
    // The field's first byte sits at 4 + 2 * field, for example byte 6 for field 1. Its top bit is
    // set.
    QVERIFY(quint8(out.bytes->at(4 + 2 * field)) >= 0x80);
}

void TestSimFaults::overflowInParams() {
    FaultSettings s;
    s.overflow = true;
    // Without overflowField the params reply is still whole. Decoding is refused at the
    // under-voltage item, which has no value, while the over-voltage value 264 and the switch
    // delay 1 on either side of it still decode.
    const auto p =
        decodeValues(Func::ReadParams, view(*faulted(s, request(Func::ReadParams)).bytes));
    QVERIFY(p.whole());
    QVERIFY(p.emptyField);
    QCOMPARE(p.values.at(OverVoltageItem), std::optional<int>(264));
    QCOMPARE(p.outcome, ReadOutcome::Rejected);
    QCOMPARE(int(p.refused.item), int(UnderVoltageItem));
    QCOMPARE(p.refused.value, std::nullopt);
    QCOMPARE(p.values.at(SwitchDelayItem), std::optional<int>(1));
}

void TestSimFaults::overflowLeavesOtherRepliesAlone() {
    FaultSettings s;
    s.overflow = true;
    // Options, delays and status replies come back identical to a fresh model's reply, with
    // nothing recorded.
    for (Func f : {Func::ReadOptions, Func::ReadDelays, Func::ReadStatus}) {
        const auto out = faulted(s, request(f));
        QCOMPARE(out.bytes, std::optional<QByteArray>(ControllerModel().dataReply(quint8(f))));
        QVERIFY(out.applied.isEmpty());
    }
}

void TestSimFaults::extraBytesFollowTheRightAnswer() {
    FaultSettings s;
    s.extraBytes = true;
    s.extraCount = 3;
    const QByteArray frame = command(Func::Command, 4, 0);
    const auto out = faulted(s, frame);
    // The 8-byte echo plus extraCount 3 gives 11 bytes, with the correct frame first.
    QCOMPARE(out.bytes->size(), 11);
    QVERIFY(out.bytes->startsWith(frame));
}

void TestSimFaults::missingAnswerStaysMissing() {
    FaultSettings s;
    s.extraBytes = true;
    s.randomProbability = 1.0;
    FaultInjector f(s);
    // With no answer from the model, neither extra bytes nor a certain random fault produce one,
    // and faultedCount stays 0.
    const auto out = f.apply(request(Func::ReadSource1), std::nullopt);
    QVERIFY(!out.bytes);
    QVERIFY(out.applied.isEmpty());
    QCOMPARE(f.faultedCount(), 0);
}

void TestSimFaults::randomFaultsFollowProbabilityAndSeed() {
    // Cycles four requests over 1000 answers spaced 1000 ms apart and collects the fault kinds
    // applied to each answer.
    const auto run = [](double p, std::uint32_t seed) {
        FaultSettings s;
        s.randomProbability = p;
        s.seed = seed;
        FaultInjector f(s);
        ControllerModel m;
        QList<QList<FaultKind>> kinds;
        const QList<QByteArray> reqs{request(Func::ReadSource1), request(Func::ReadStatus),
                                     command(Func::Write, 11, 220), request(Func::ReadParams)};
        for (int i = 0; i < 1000; ++i) {
            const QByteArray &r = reqs[i % reqs.size()];
            kinds << f.apply(r, m.respond(r, i * 1000)).applied;
        }
        return kinds;
    };
    const auto count = [](const QList<QList<FaultKind>> &k) {
        return std::count_if(k.begin(), k.end(), [](const auto &a) { return !a.isEmpty(); });
    };
    QCOMPARE(count(run(0.0, 1)), 0);
    const auto all = run(1.0, 1);
    // At probability 1 each answer gets exactly one fault, and across 1000 answers 8 distinct
    // kinds turn up.
    QCOMPARE(count(all), 1000);
    QVERIFY(std::all_of(all.begin(), all.end(), [](const auto &a) { return a.size() == 1; }));
    std::set<FaultKind> seen;
    for (const auto &a : all)
        seen.insert(a.first());
    QCOMPARE(seen.size(), std::size_t(8));

    const auto some = run(0.3, 5);
    // At 0.3 about 300 of 1000 answers are faulted. The 220 to 380 bound allows for spread, and a
    // repeat with seed 5 must give the same list while seed 6 gives a different one.
    QVERIFY(count(some) > 220 && count(some) < 380);
    QCOMPARE(run(0.3, 5), some);
    QVERIFY(run(0.3, 6) != some);
}

void TestSimFaults::randomLateAnswerMissesTheWait() {
    FaultSettings s;
    s.randomProbability = 1.0;
    FaultInjector f(s);
    ControllerModel m;
    int late = 0;
    for (int i = 0; i < 400; ++i) {
        // Odd i sends a status read and even i sends a write. A Late fault must push the delay
        // past the model's wait for that kind of reply, and it still delivers bytes.
        const QByteArray r = i % 2 ? request(Func::ReadStatus) : command(Func::Write, 6, 5);
        const auto out = f.apply(r, m.respond(r, i * 1000));
        if (out.applied.contains(FaultKind::Late)) {
            ++late;
            QVERIFY(out.delayMs >
                    (i % 2 ? ControllerModel::StatusWaitMs : ControllerModel::EchoWaitMs));
            QVERIFY(out.bytes);
        }
    }
    QVERIFY(late > 0);
}

QTEST_GUILESS_MAIN(TestSimFaults)
#include "test_sim_faults.moc"
