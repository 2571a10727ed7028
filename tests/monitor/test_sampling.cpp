/*
 * Drives the sampling cycle of the monitor form against a simulated controller (MonitorRig's
 * model, peer and in-memory port). The tests check the order and timing of each tick's polls and
 * which readings reach the boxes and labels. They also check how malformed, foreign and late
 * replies are turned away, and that lamps are painted before a tick goes on. A scripted peer
 * replaces chosen answers with frames built by reply(), while requests are matched byte for byte
 * against req(). A second test object maps status bytes to lamp colours, and a custom main runs
 * both objects under one QApplication.
 */
#include "controls.h"
#include "lamp_colours.h"
#include "monitor_rig.h"
#include "readings_view.h"
#include "sampling_cycle.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;

namespace {
// Copies requestFrame's bytes into a QByteArray so it can be compared with the frames the port
// recorded.
QByteArray req(Func f) {
    const auto a = requestFrame(f);
    return QByteArray(reinterpret_cast<const char *>(a.data()), qsizetype(a.size()));
}

// A data reply to `f` carrying `data` from byte 4, with a correct CRC unless told otherwise.
QByteArray reply(Func f, const QByteArray &data, int lengthDelta = 0, bool goodCrc = true,
                 std::uint8_t address = ControllerAddress) {
    // The length comes from replyLength(f) plus lengthDelta, so −1 and +1 build frames one byte
    // short or long. Bytes 2 and 3 stay zero.
    const int n = int(replyLength(f)) + lengthDelta;
    QByteArray r(n, '\0');
    r[0] = char(address);
    r[1] = char(f);
    // In a 14-byte reply the eight data bytes fill positions 4..11 and the CRC fills 12 and 13.
    // With lengthDelta −1 the CRC overwrites the last data byte; with +1 a zero byte sits before
    // it.
    r.replace(4, data.size(), data);
    r.truncate(n);
    const auto *p = reinterpret_cast<const std::uint8_t *>(r.constData());
    // The CRC covers every byte but the last two and is stored high byte first.
    const Crc c = crcOf(std::span(p, std::size_t(n - 2)));
    r[n - 2] = char(c.hi);
    // Flipping the lowest bit of the low byte leaves a frame that is right in every way except its
    // CRC.
    r[n - 1] = char(goodCrc ? c.lo : c.lo ^ 0x01);
    return r;
}

// The fill colour of each lamp at its latest paint event.
class PaintRecorder : public QObject {
public:
    // Filters every lamp it is given, so it must be built before the form is shown to catch the
    // first paints.
    explicit PaintRecorder(const QList<QWidget *> &lamps) {
        for (QWidget *l : lamps)
            l->installEventFilter(this);
    }
    QColor last(QWidget *lamp) const { return m_last.value(lamp); }

protected:
    // Records the lamp's colour when the paint event arrives. Returning false lets the paint go
    // ahead unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            auto *w = static_cast<QWidget *>(watched);
            m_last[w] = lampColour(w);
        }
        return false;
    }

private:
    // value() on a lamp never painted returns a default QColor, which is invalid. The test waits
    // for that to change before it starts.
    QHash<QWidget *, QColor> m_last;
};

// Matches only a request byte-identical to the one req() builds for f.
bool isRequest(const QByteArray &frame, Func f) {
    return frame == req(f);
}

// The controller answers requests of function f with `answer`, and everything else as usual.
void answerRequest(MonitorRig &rig, Func f, const QByteArray &answer) {
    // Assigning the script replaces any earlier one, so a rig answers one scripted function at a
    // time.
    rig.peer.script = [f, answer](const QByteArray &frame) -> std::optional<QByteArray> {
        if (isRequest(frame, f))
            return answer;
        return std::nullopt;
    };
}

QStringList texts(MonitorRig &rig, const QStringList &names) {
    QStringList out;
    for (const QString &n : names) {
        QWidget *w = rig.w(n);
        // Labels give their text; any other widget is read as a QLineEdit.
        if (auto *l = qobject_cast<QLabel *>(w))
            out << l->text();
        else
            out << qobject_cast<QLineEdit *>(w)->text();
    }
    return out;
}

// Four readings per source, in the order their replies fill them.
const QStringList Source1{"Us1_Label(0)", "Us1_Label(1)", "Us1_Label(2)", "Ut1_Label(1)"};
const QStringList Source2{"Us2_Label(0)", "Us2_Label(1)", "Us2_Label(2)", "Ut2_Label(1)"};
const QStringList Delays{"Normal1_Delay", "Normal2_Delay", "Start_Delay"};
const QStringList Corrections{"volt1a_corr", "volt1b_corr", "volt1c_corr",
                              "volt2a_corr", "volt2b_corr", "volt2c_corr"};
} // namespace

class SamplingTest : public QObject {
    Q_OBJECT
private slots:
    // The first tick polls five times, including the one-off corrections read. Once that read has
    // succeeded, later ticks poll four times.
    void tickPollsInOrderAndReadsCorrectionsOnce() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        QCOMPARE(s.correctionsLoaded(), false);
        s.onTimer();
        QCOMPARE(rig.sentFrames(),
                 (QList<QByteArray>{req(Func::ReadSource1), req(Func::ReadSource2),
                                    req(Func::ReadDelays), req(Func::ReadCorrections),
                                    req(Func::ReadStatus)}));
        QCOMPARE(s.correctionsLoaded(), true);
        rig.port.clearSent();
        s.onTimer();
        QCOMPARE(rig.sentFrames(),
                 (QList<QByteArray>{req(Func::ReadSource1), req(Func::ReadSource2),
                                    req(Func::ReadDelays), req(Func::ReadStatus)}));
        // The waits of the second tick: 400, 400, 400, 200 and the closing 200 ms.
        const auto &sent = rig.port.sent();
        // Gaps of at least 395 ms stand for the 400 ms waits after the first and third requests.
        QVERIFY(sent[1].atMs - sent[0].atMs >= 395);
        QVERIFY(sent[3].atMs - sent[2].atMs >= 395);
    }

    void showsWhatTheControllerServes() {
        MonitorRig rig;
        // The readings include 0, 1 and 32767, so the edges of the range show up as plain numbers.
        rig.model.setVoltages(1, {220, 219, 221, 300});
        rig.model.setVoltages(2, {0, 1, 32767, 231});
        rig.model.setDelays({10, 10, 30});
        for (int i = 0; i < 5; ++i)
            rig.model.setItem(11 + i, std::uint16_t(200 + i));
        rig.model.setItem(16, 1000); // longer than an operator may type, shown whole
        auto st = rig.model.status();
        st.version = 12;
        rig.model.setStatus(st);
        rig.form->sampling().onTimer();
        QCOMPARE(texts(rig, Source1), (QStringList{"220", "219", "221", "300"}));
        QCOMPARE(texts(rig, Source2), (QStringList{"0", "1", "32767", "231"}));
        QCOMPARE(texts(rig, Delays), (QStringList{"10", "10", "30"}));
        QCOMPARE(texts(rig, Corrections), (QStringList{"200", "201", "202", "203", "204", "1000"}));
        // Version byte 12 is shown as 1.2.
        QCOMPARE(rig.w<QLabel>("Label73")->text(), QStringLiteral("1.2"));
    }

    void versionFormat_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("shown");
        // The byte is shown divided by ten with one decimal, so 5 gives 0.5 and 255 gives 25.5.
        QTest::addRow("0") << 0 << "0.0";
        QTest::addRow("5") << 5 << "0.5";
        QTest::addRow("10") << 10 << "1.0";
        QTest::addRow("255") << 255 << "25.5";
    }
    void versionFormat() {
        QFETCH(int, byte);
        QFETCH(QString, shown);
        MonitorRig rig;
        rig.form->sampling().skipCorrections();
        auto st = rig.model.status();
        st.version = std::uint8_t(byte);
        rig.model.setStatus(st);
        rig.form->sampling().onTimer();
        QCOMPARE(rig.w<QLabel>("Label73")->text(), shown);
    }

    // Answers to function 10 that must change nothing, with the receive lamp as it should be.
    void rejectedSourceReplies_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("rxdGreen");
        // Every row carries the same eight data bytes; only the length, CRC, function or address
        // varies.
        const QByteArray data = QByteArray::fromHex("00DC00DB00DD012C");
        // A frame of the wrong length is never accepted, so the receive lamp does not turn green.
        QTest::addRow("13 bytes") << reply(Func::ReadSource1, data, -1) << false;
        QTest::addRow("15 bytes") << reply(Func::ReadSource1, data, +1) << false;
        // A frame of the right length is taken off the line, so the lamp turns green, but a bad
        // CRC keeps it off the screen.
        QTest::addRow("wrong CRC") << reply(Func::ReadSource1, data, 0, false) << true;
        // Right length and CRC, but the answer to another request: taken off the line, not shown.
        QTest::addRow("function 11") << reply(Func::ReadSource2, data) << true;
        QTest::addRow("function 12")
            << reply(Func::ReadStatus, QByteArray::fromHex("030001020000010C")) << true;
        // A frame addressed from 2 instead of ControllerAddress is turned away the same way.
        QTest::addRow("address 2") << reply(Func::ReadSource1, data, 0, true, 2) << true;
    }
    void rejectedSourceReplies() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, rxdGreen);
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        s.skipCorrections();
        answerRequest(rig, Func::ReadSource1, answer);
        QWidget *rxd = rig.w("RXD_Lamp");
        QList<QColor> rxdAfterFirstWait;
        int painted = 0;
        // Counts the receive lamp's paints across the tick and keeps only the colour of the third.
        connect(&rig.form->readingsView(), &ReadingsView::lampPainted, this,
                [&](QWidget *lamp, const QColor &c) {
                    // The third paint of the receive lamp is the verdict on the first reply.
                    if (lamp == rxd && ++painted == 3)
                        rxdAfterFirstWait << c;
                });
        s.onTimer();
        // In every row the source-1 boxes keep their start value of 0.
        QCOMPARE(texts(rig, Source1), (QStringList{"0", "0", "0", "0"}));
        // If the third paint never came, value(0) is an invalid colour, which does not equal
        // Green.
        QCOMPARE(rxdAfterFirstWait.value(0) == lamp::Green, rxdGreen);
        // The tick goes on with the other polls.
        QCOMPARE(rig.sentFrames().size(), 4);
    }

    // The status request's wait takes no other 14-byte reply: the lamps and the version stay.
    void statusWaitShowsNoSourceReply() {
        MonitorRig rig;
        rig.form->sampling().skipCorrections();
        // The status request is answered with a correct source-1 frame of the same length.
        answerRequest(rig, Func::ReadStatus,
                      reply(Func::ReadSource1, QByteArray::fromHex("00DC00DB00DD012C")));
        // Gathers the version label and the colour name of each status lamp, so any change to them
        // shows up in the comparison.
        auto shown = [&] {
            QStringList out{rig.w<QLabel>("Label73")->text()};
            for (const auto &name : statusLampNames)
                out << lampColour(rig.w(qname(name))).name();
            return out;
        };
        const QStringList before = shown(); // no status reply yet: the circles in design grey
        rig.form->sampling().onTimer();
        QCOMPARE(shown(), before);
    }

    // A controller that answers every request 450 ms late, past the 400 ms wait: each answer
    // lands in the wait of the next request, with that request's length (functions 10, 11 and 12
    // all answer 14 bytes) and a good CRC. None may be shown as the next request's reading.
    void lateAnswersAreNeverShownAsAnotherReading() {
        MonitorRig rig;
        rig.model.setVoltages(1, {220, 219, 221, 300});
        rig.model.setVoltages(2, {230, 231, 232, 310});
        SamplingCycle &s = rig.form->sampling();
        // The first tick is answered in time and sets the values that the late ticks must leave
        // unchanged.
        s.onTimer(); // answered in time: the page shows the controller's readings
        const QStringList readings = Source1 + Source2 + Delays + QStringList{"Label73"};
        const QStringList shown = texts(rig, readings);
        QCOMPARE(shown.mid(0, 8),
                 (QStringList{"220", "219", "221", "300", "230", "231", "232", "310"}));

        // A 450 ms delay runs past the 400 ms wait, so each answer arrives during the next
        // request's wait.
        rig.peer.delayMs = 450;
        // The model's own answer, or an empty one when it has none. Other tests use an empty
        // answer for silence.
        rig.peer.script = [&](const QByteArray &f) -> std::optional<QByteArray> {
            return rig.model.respond(f).value_or(QByteArray());
        };
        int lateAnswers = 0;
        // Counts received frames that the link marks as late.
        connect(&rig.form->link(), &Link::wire, this,
                [&](const WireEvent &e) { lateAnswers += !e.sent && e.fate == RxFate::Late; });
        // Each of the three late ticks must leave every reading, the delays and the version as the
        // in-time tick left them.
        for (int tick = 0; tick < 3; ++tick) {
            s.onTimer();
            QCOMPARE(texts(rig, readings), shown);
        }
        // The case happened: late answers of the right length were taken off the line, as the
        // answers of their own requests.
        QVERIFY(lateAnswers > 0);
    }

    void failedCorrectionReadIsAskedAgain() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        bool spoil = true;
        rig.peer.script = [&](const QByteArray &f) -> std::optional<QByteArray> {
            // Only the corrections reply is spoiled, by a bad CRC. All other requests get the
            // model's normal answers.
            if (spoil && isRequest(f, Func::ReadCorrections))
                return reply(Func::ReadCorrections, QByteArray::fromHex("00C8"), 0, false);
            return std::nullopt;
        };
        s.onTimer();
        // A failed corrections read leaves the flag clear, so the next tick asks again.
        QCOMPARE(s.correctionsLoaded(), false);
        // The first correction box keeps the 220 it showed before the spoiled reply.
        QCOMPARE(texts(rig, Corrections).first(), QStringLiteral("220"));
        spoil = false;
        rig.port.clearSent();
        s.onTimer();
        QVERIFY(rig.sentFrames().contains(req(Func::ReadCorrections)));
        QCOMPARE(s.correctionsLoaded(), true);
    }

    void fieldOf0x8000EndsTheTick() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        s.skipCorrections();
        // The second field of the reply is 0x8000.
        answerRequest(rig, Func::ReadSource1,
                      reply(Func::ReadSource1, QByteArray::fromHex("00DC800000DD012C")));
        s.onTimer();
        // The field before 0x8000 is shown and the rest stay at 0.
        QCOMPARE(texts(rig, Source1), (QStringList{"220", "0", "0", "0"}));
        // No request follows the one whose reply held 0x8000.
        QCOMPARE(rig.sentFrames(), QList<QByteArray>{req(Func::ReadSource1)});
    }

    // The reply is the corrections' reading all the same: every box shows what the unit holds,
    // the field no item takes as it is (marked by the view), none keeps the start value.
    void correctionFieldOf0x8000StillCountsAsRead() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        answerRequest(
            rig, Func::ReadCorrections,
            reply(Func::ReadCorrections, QByteArray::fromHex("00C800C98000012C012D012E")));
        s.onTimer();
        QCOMPARE(s.correctionsLoaded(), true);
        // The 0x8000 field is shown as 32768 in the third box instead of being dropped.
        QCOMPARE(texts(rig, Corrections),
                 (QStringList{"200", "201", "32768", "300", "301", "302"}));
        // The view marks box 2 as HeldOutOfRange, while box 3 next to it is marked Read.
        QCOMPARE(rig.form->readingsView().corrections().source(2),
                 CorrectionBoxes::Source::HeldOutOfRange);
        QCOMPARE(rig.form->readingsView().corrections().source(3), CorrectionBoxes::Source::Read);
        QCOMPARE(rig.sentFrames().last(), req(Func::ReadCorrections)); // no status poll
        rig.port.clearSent();
        s.onTimer();
        // The reply still counts as read, so the next tick does not ask for corrections again.
        QVERIFY(!rig.sentFrames().contains(req(Func::ReadCorrections)));
    }

    void silentControllerKeepsValuesAndBlinksTxd() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        s.skipCorrections();
        s.onTimer();
        const QStringList before = texts(rig, Source1);
        // An empty answer stands for a controller that stays silent.
        rig.peer.script = [](const QByteArray &) {
            return std::optional<QByteArray>(QByteArray());
        };
        QWidget *txd = rig.w("TXD_Lamp");
        int greens = 0;
        connect(&rig.form->readingsView(), &ReadingsView::lampPainted, this,
                [&](QWidget *lamp, const QColor &c) { greens += lamp == txd && c == lamp::Green; });
        s.onTimer();
        QCOMPARE(texts(rig, Source1), before);
        // One green flash for each of the four requests of a tick without the corrections poll,
        // and the lamp ends up white.
        QCOMPARE(greens, 4);
        QCOMPARE(lampColour(txd), lamp::White);
    }

    // Every lamp change of a tick is on the screen before the tick goes on, so before the link's
    // next wait: when the change is reported, the lamp's latest paint already shows its colour.
    void lampChangesArePaintedBeforeTheTickGoesOn() {
        MonitorRig rig;
        QWidget *txd = rig.w("TXD_Lamp");
        QWidget *rxd = rig.w("RXD_Lamp");
        // The two link lamps plus every status lamp.
        QList<QWidget *> lamps{txd, rxd};
        for (const auto &name : statusLampNames)
            lamps << rig.w(qname(name));
        // Built before show() so the very first paints are already recorded.
        PaintRecorder paints(lamps);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.form));
        for (QWidget *l : lamps) // the first paint of every lamp
            QTRY_VERIFY(paints.last(l).isValid());
        QStringList late;
        QMap<QWidget *, QSet<QRgb>> reported;
        connect(&rig.form->readingsView(), &ReadingsView::lampPainted, this,
                [&](QWidget *lamp, const QColor &c) {
                    reported[lamp] << c.rgb();
                    // If the lamp's last recorded paint differs from the colour just reported, the
                    // change was not yet on screen when the tick moved on.
                    if (paints.last(lamp) != c)
                        late << QStringLiteral("%1 %2 (last painted %3)")
                                    .arg(lamp->objectName(), c.name(), paints.last(lamp).name());
                });
        rig.form->sampling().onTimer();
        QVERIFY2(late.isEmpty(), qPrintable(late.join(QStringLiteral("; "))));
        // Both link lamps went green and back to white during the tick.
        for (QWidget *l : {txd, rxd})
            QCOMPARE(reported.value(l), (QSet<QRgb>{lamp::Green.rgb(), lamp::White.rgb()}));
        // Every lamp in the list was reported at least once during the tick.
        QCOMPARE(reported.size(), lamps.size()); // the status reply set every status lamp
    }

    void noPortEndsTicksSilently() {
        MonitorRig rig;
        // Closing the port makes the tick stop before any frame is sent.
        rig.port.close();
        rig.form->sampling().onTimer();
        QVERIFY(rig.port.sent().isEmpty());
        // The operator is not prompted, and the link is left free.
        QVERIFY(rig.prompter.messages().isEmpty());
        QVERIFY(!rig.form->link().busy());
    }

    // While the port is lent elsewhere no tick starts, whoever resumes; the last word before the
    // release decides whether the ticks run after it.
    void heldTicksWaitForTheRelease_data() {
        QTest::addColumn<bool>("runningBefore");
        QTest::addColumn<QStringList>("whileHeld");
        QTest::addColumn<bool>("runningAfter");
        // Each row gives the running state before hold(), the calls made while held, and the state
        // expected after release().
        QTest::addRow("running, left alone") << true << QStringList{} << true;
        QTest::addRow("running, paused while held") << true << QStringList{"pause"} << false;
        QTest::addRow("paused, resumed while held") << false << QStringList{"resume"} << true;
        QTest::addRow("paused, resumed then paused")
            << false << QStringList{"resume", "pause"} << false;
        QTest::addRow("paused, left alone") << false << QStringList{} << false;
    }
    void heldTicksWaitForTheRelease() {
        QFETCH(bool, runningBefore);
        QFETCH(QStringList, whileHeld);
        QFETCH(bool, runningAfter);
        MemoryPort port;
        Link link(port);
        // A bare cycle on an in-memory link, without the form, is enough for the hold logic.
        SamplingCycle s(link);
        if (runningBefore)
            s.resume();
        // While held, the cycle never ticks, whether it was running or paused before.
        s.hold();
        QVERIFY(s.held());
        QVERIFY(!s.ticking());
        for (const QString &call : whileHeld) {
            if (call == u"resume")
                s.resume();
            else
                s.pause();
            QVERIFY(!s.ticking());
        }
        // What a caller that pauses and resumes around its own work sees meanwhile.
        QCOMPARE(s.isRunning(), runningAfter);
        // After release, ticking follows the last resume or pause, or the state before the hold if
        // neither was called.
        s.release();
        QVERIFY(!s.held());
        QCOMPARE(s.ticking(), runningAfter);
        QCOMPARE(s.isRunning(), runningAfter);
    }

    void timerRunsTicksThatNeverOverlap() {
        MonitorRig rig;
        SamplingCycle &s = rig.form->sampling();
        rig.form->sampling().resume();
        // Runs the real timer and waits up to 3 s for each of two finished ticks.
        QSignalSpy finished(&s, &SamplingCycle::tickFinished);
        QVERIFY(finished.wait(3000));
        QVERIFY(finished.wait(3000));
        rig.form->sampling().pause();
        // The model counts no interleaved exchanges, so the second tick never started inside the
        // first.
        QCOMPARE(rig.model.interleavedCount(), 0);
    }
};

class LampTableTest : public QObject {
    Q_OBJECT
private slots:
    void table_data() {
        QTest::addColumn<QByteArray>("status"); // bytes 4..10
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<QColor>("colour");
        // The normal status; each other row changes one byte of it and names a lamp and the colour
        // that change must give.
        const QByteArray normal = QByteArray::fromHex("03000101000001");
        QTest::addRow("source I main") << normal << "Shape5" << lamp::Green;
        QTest::addRow("main byte 1: no main I")
            << QByteArray::fromHex("01000101000001") << "Shape5" << lamp::White;
        QTest::addRow("main byte 1: no main II")
            << QByteArray::fromHex("01000101000001") << "Shape6" << lamp::White;
        QTest::addRow("source II main")
            << QByteArray::fromHex("02000101000001") << "Shape6" << lamp::Green;
        QTest::addRow("mode 7 manual")
            << QByteArray::fromHex("03070101000001") << "Shape8" << lamp::Green;
        QTest::addRow("mode 7 not auto")
            << QByteArray::fromHex("03070101000001") << "Shape7" << lamp::White;
        QTest::addRow("auto") << normal << "Shape7" << lamp::Green;
        QTest::addRow("I over") << QByteArray::fromHex("03000201000001") << "Shape13" << lamp::Red;
        QTest::addRow("I under") << QByteArray::fromHex("03000001000001") << "Shape14" << lamp::Red;
        QTest::addRow("I normal") << normal << "Shape2" << lamp::Green;
        QTest::addRow("I loss") << QByteArray::fromHex("03000301000001") << "Shape1" << lamp::Red;
        for (const char *n : {"Shape13", "Shape14", "Shape1"})
            QTest::addRow("I state 4: %s", n)
                << QByteArray::fromHex("03000401000001") << n << lamp::White;
        QTest::addRow("I state 4: normal off")
            << QByteArray::fromHex("03000401000001") << "Shape2" << lamp::OffGrey;
        QTest::addRow("II over") << QByteArray::fromHex("03000102000001") << "Shape20" << lamp::Red;
        QTest::addRow("II under") << QByteArray::fromHex("03000100000001") << "Shape21"
                                  << lamp::Red;
        QTest::addRow("II normal") << normal << "Shape3" << lamp::Green;
        QTest::addRow("II loss") << QByteArray::fromHex("03000103000001") << "Shape4" << lamp::Red;
        QTest::addRow("II loss: normal off")
            << QByteArray::fromHex("03000103000001") << "Shape3" << lamp::OffGrey;
        QTest::addRow("both closed I")
            << QByteArray::fromHex("03000101000001") << "Load1(0)" << lamp::Green;
        QTest::addRow("both closed II")
            << QByteArray::fromHex("03000101000001") << "Load2(1)" << lamp::Green;
        QTest::addRow("I open") << QByteArray::fromHex("03000101010001") << "Load1(0)"
                                << lamp::OffGrey;
        QTest::addRow("generator on") << normal << "Shape19" << lamp::Green;
        QTest::addRow("generator byte 2")
            << QByteArray::fromHex("03000101000002") << "Shape19" << lamp::White;
    }
    void table() {
        QFETCH(QByteArray, status);
        QFETCH(QString, lamp);
        QFETCH(QColor, colour);
        StatusReply s;
        auto b = [&](int i) { return std::uint8_t(status[i]); };
        // The seven status bytes plus version 12 as the eighth field.
        s = {b(0), b(1), b(2), b(3), b(4), b(5), b(6), 12};
        const auto lamps = statusLampColours(transferStatus(s));
        QStringList order;
        for (const auto &l : lamps) {
            order << qname(l.name);
            if (qname(l.name) == lamp)
                QCOMPARE(l.colour, colour);
        }
        QVERIFY(order.contains(lamp));
        // statusLampColours returns the fifteen lamps in this fixed order, whatever the bytes.
        QCOMPARE(order, (QStringList{"Shape5", "Shape6", "Shape7", "Shape8", "Shape13", "Shape14",
                                     "Shape2", "Shape1", "Shape20", "Shape21", "Shape3", "Shape4",
                                     "Load1(0)", "Load2(1)", "Shape19"}));
    }

    void circlesAreDesignGreyUntilTheFirstReply() {
        MonitorRig rig;
        // The eight circle lamps start in design grey; the other lamps start white.
        const QStringList circles{"Shape5", "Shape6", "Shape7",   "Shape8",
                                  "Shape2", "Shape3", "Load1(0)", "Load2(1)"};
        for (const QString &n : circles)
            QCOMPARE(lampColour(rig.w(n)), lamp::DesignGrey);
        for (const char *n : {"Shape13", "Shape19", "TXD_Lamp", "RXD_Lamp"})
            QCOMPARE(lampColour(rig.w(n)), lamp::White);
        auto st = rig.model.status();
        st.state1 = 0;  // source I not normal
        st.switch2 = 1; // switch II open
        rig.model.setStatus(st);
        rig.form->sampling().skipCorrections();
        rig.form->sampling().onTimer();
        QCOMPARE(lampColour(rig.w("Shape2")), lamp::OffGrey);
        QCOMPARE(lampColour(rig.w("Load2(1)")), lamp::OffGrey);
        QCOMPARE(lampColour(rig.w("Shape14")), lamp::Red);
    }
};

int main(int argc, char **argv) {
    // The widgets need a QApplication, so main is written by hand to run both test objects.
    QApplication app(argc, argv);
    int rc = 0;
    {
        // Each test object lives in its own scope and is destroyed before the next runs. OR-ing
        // the return codes makes any failure give a non-zero exit.
        SamplingTest t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    {
        LampTableTest t;
        rc |= QTest::qExec(&t, argc, argv);
    }
    return rc;
}
#include "test_sampling.moc"
