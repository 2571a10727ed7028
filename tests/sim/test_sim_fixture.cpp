// A unit on a test fixture, on the unit's own clock: source states from voltages and limits,
// automatic transfer after its delays and back, close and mode commands with the switch delay,
// the generator-start output, scheduled inputs, and the fixture's command lines.

#include "controller_model.h"
#include "fixture_control.h"
#include "replies.h"
#include "sim_test_util.h"

#include <QTest>

using namespace qmx;
using qmx::sim::ControllerModel;
using qmx::sim::FixtureCommand;
using qmx::sim::FixtureInput;
using qmx::sim::SourceVoltages;

// Runs a ControllerModel in fixture mode, where voltages, delays and inputs are set directly and
// every status change is logged with its time on the model's clock. Time advances through respond
// at a given time, advanceTo, and inputs scheduled ahead. apply acts at the model's current time.
// Tests read the state either from a decoded status reply at a time or from the logged change
// list, and trace the expected times from the factory delays. The last tests parse fixture command
// lines and timed scripts and check the answers that runFixtureCommand gives. The metatype
// declarations let SourceVoltages and FixtureInput serve as data columns.
Q_DECLARE_METATYPE(qmx::sim::SourceVoltages)
Q_DECLARE_METATYPE(qmx::sim::FixtureInput)

namespace {

// Source states of the status reply.
constexpr int under = 0, normal = 1, over = 2, loss = 3;

// Each change as "AT:key=value", in order, as the control socket's changes answer lists them.
QStringList changeList(const ControllerModel &m) {
    // statusChangeText gives space-separated key=value fields. Each field becomes its own entry
    // under the change's time, so one change with two fields yields two entries with the same
    // time.
    QStringList out;
    for (const auto &c : m.statusChanges())
        for (const QString &field : statusChangeText(c).split(u' ', Qt::SkipEmptyParts))
            out << QStringLiteral("%1:%2").arg(c.atMs).arg(field);
    return out;
}

FixtureInput source1(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    // Sets only indices 0 to 2, the three phases of source I. Indices 4 to 7 belong to source II,
    // as the command-line rows show with uclose2 at index 7.
    FixtureInput in;
    in.volts[0] = a;
    in.volts[1] = b;
    in.volts[2] = c;
    return in;
}

StatusReply statusAt(ControllerModel &m, qint64 atMs) {
    // Dereferences the reply directly, so it relies on the model answering a status read.
    const auto reply = m.respond(request(Func::ReadStatus), atMs);
    const auto decoded = decodeStatus(view(*reply));
    return decoded.value;
}

} // namespace

class TestSimFixture : public QObject {
    Q_OBJECT
private slots:
    void sourceStateFollowsVoltagesAndLimits_data();
    void sourceStateFollowsVoltagesAndLimits();
    void voltagesStayAsSet();
    void transfersAfterTheAbnormalDelayAndBackAfterTheNormalDelay();
    void anAbnormalSpellShorterThanItsDelayTransfersNothing();
    void staysWhenTheOtherSourceIsAbnormalToo();
    void manualModeHoldsAndAutomaticCountsFromItsStart();
    void closeCommandsActAfterTheSwitchDelay_data();
    void closeCommandsActAfterTheSwitchDelay();
    void withoutAMainSourceTheUnitStaysWhereItIs();
    void generatorStartsAfterItsDelayAndStopsAfterTheStopDelay();
    void scheduledInputsTakeEffectAtTheirTime();
    void commandLines_data();
    void commandLines();
    void getAndChangesAnswers();
    void scripts_data();
    void scripts();
};

void TestSimFixture::sourceStateFollowsVoltagesAndLimits_data() {
    QTest::addColumn<SourceVoltages>("volts");
    QTest::addColumn<int>("acSystem"); // item 2
    QTest::addColumn<int>("phaseLossDetection");
    QTest::addColumn<int>("state");       // status byte 7, factory limits 264 and 172 V
    QTest::addColumn<int>("widestState"); // the same with the limits at 300 and 50 V
    // Limits are inclusive, so 264 and 172 are normal, and a source with one phase low and another
    // high counts as under. With the 300 and 50 V limits, 301 is over and 100 is normal.
    QTest::addRow("within the limits")
        << SourceVoltages{230, 225, 220, 0} << 1 << 0 << normal << normal;
    QTest::addRow("on the limits")
        << SourceVoltages{264, 172, 230, 230} << 1 << 0 << normal << normal;
    QTest::addRow("one phase above")
        << SourceVoltages{230, 265, 230, 230} << 1 << 0 << over << normal;
    QTest::addRow("one phase below")
        << SourceVoltages{230, 230, 171, 230} << 1 << 0 << under << normal;
    QTest::addRow("below and above: under")
        << SourceVoltages{301, 100, 230, 230} << 1 << 0 << under << over;
    // With detection on, a phase under 50 V counts as missing: 49 is missing and 50 is merely low.
    // If every phase is under 50 V the source is under, not lost. Single phase (acSystem 0) judges
    // phase A alone.
    QTest::addRow("a phase missing, detection on")
        << SourceVoltages{0, 230, 230, 230} << 1 << 1 << loss << loss;
    QTest::addRow("a phase missing, detection off")
        << SourceVoltages{0, 230, 230, 230} << 1 << 0 << under << under;
    QTest::addRow("every phase missing, detection on")
        << SourceVoltages{0, 10, 49, 230} << 1 << 1 << under << under;
    QTest::addRow("49 V is missing, 50 V is low")
        << SourceVoltages{230, 49, 50, 230} << 1 << 1 << loss << loss;
    QTest::addRow("single phase counts phase A only")
        << SourceVoltages{230, 0, 300, 0} << 0 << 1 << normal << normal;
    QTest::addRow("single phase, phase A low")
        << SourceVoltages{100, 230, 230, 230} << 0 << 1 << under << normal;
}

void TestSimFixture::sourceStateFollowsVoltagesAndLimits() {
    QFETCH(SourceVoltages, volts);
    QFETCH(int, acSystem);
    QFETCH(int, phaseLossDetection);
    QFETCH(int, state);
    QFETCH(int, widestState);
    ControllerModel m;
    m.setFixture(true);
    m.setItem(2, std::uint16_t(acSystem));
    m.setItem(19, std::uint16_t(phaseLossDetection));
    m.setVoltages(2, volts);
    QCOMPARE(int(statusAt(m, 10).state2), state);
    QCOMPARE(int(statusAt(m, 20).state1), normal); // source I untouched
    // Limits written by the tool take effect at once.
    m.respond(command(Func::Write, 9, 300), 30);
    m.respond(command(Func::Write, 10, 50), 40);
    QCOMPARE(int(statusAt(m, 50).state2), widestState);
}

void TestSimFixture::voltagesStayAsSet() {
    // Fifty reads 10 ms apart all return the set values, including the 0, unchanged.
    ControllerModel m(5);
    m.setFixture(true);
    m.setVoltages(1, {231, 0, 262, 229});
    for (int i = 0; i < 50; ++i) {
        const auto w = decodeWordFields(view(*m.respond(request(Func::ReadSource1), i * 10)),
                                        Func::ReadSource1);
        QCOMPARE(w.values, (std::vector<std::uint16_t>{231, 0, 262, 229}));
    }
}

// Factory delays: source I abnormal 5 s, switch 1 s, source I normal 10 s.
void TestSimFixture::transfersAfterTheAbnormalDelayAndBackAfterTheNormalDelay() {
    ControllerModel m;
    m.setFixture(true);
    m.advanceTo(1000);
    m.apply(source1(0, 0, 0));
    QCOMPARE(int(statusAt(m, 5999).switch1), 0); // still closed just before the delay ends
    const StatusReply between = statusAt(m, 6500);
    QVERIFY(between.switch1 != 0 && between.switch2 != 0); // both open for the switch delay
    QCOMPARE(int(statusAt(m, 7000).switch2), 0);
    m.advanceTo(20000);
    m.apply(source1(226, 224, 228));
    m.advanceTo(40000);
    QCOMPARE(changeList(m), (QStringList{"1000:source1_state=under_voltage", "6000:switch1=open",
                                         "7000:switch2=closed", "20000:source1_state=normal",
                                         "30000:switch2=open", "31000:switch1=closed"}));
}

void TestSimFixture::anAbnormalSpellShorterThanItsDelayTransfersNothing() {
    ControllerModel m;
    m.setFixture(true);
    m.advanceTo(1000);
    // Over-voltage lasts from 1000 to 5999, 4999 ms, one short of the 5 s delay, so only the two
    // state changes are logged.
    m.apply(source1(226, 300, 228));
    m.advanceTo(5999);
    m.apply(source1(226, 224, 228));
    m.advanceTo(60000);
    QCOMPARE(changeList(m),
             (QStringList{"1000:source1_state=over_voltage", "5999:source1_state=normal"}));
}

// Nowhere better to go: the unit stays closed onto its dead source, and moves the moment the
// other comes back, its abnormal delay long over.
void TestSimFixture::staysWhenTheOtherSourceIsAbnormalToo() {
    ControllerModel m;
    m.setFixture(true);
    // Source II is dead from time 0, so its change is logged at 0.
    m.setVoltages(2, {0, 0, 0, 0});
    m.advanceTo(1000);
    m.apply(source1(0, 0, 0));
    m.advanceTo(30000);
    FixtureInput back;
    back.volts[4] = back.volts[5] = back.volts[6] = 230;
    m.apply(back);
    m.advanceTo(40000);
    QCOMPARE(changeList(m),
             (QStringList{"0:source2_state=under_voltage", "1000:source1_state=under_voltage",
                          "30000:source2_state=normal", "30000:switch1=open",
                          "31000:switch2=closed", "31000:generator_start=on"}));
}

void TestSimFixture::manualModeHoldsAndAutomaticCountsFromItsStart() {
    ControllerModel m;
    m.setFixture(true);
    // Mode command 4 is echoed unchanged and logs mode=manual.
    QCOMPARE(m.respond(command(Func::Command, 4, 0), 500),
             std::optional<QByteArray>(command(Func::Command, 4, 0)));
    m.advanceTo(1000);
    m.apply(source1(0, 0, 0));
    m.advanceTo(60000);
    // At 60000 the unit in manual mode is still closed onto dead source I.
    QCOMPARE(int(statusAt(m, 60000).switch1), 0);
    // Command 3 restarts the count from 70000: 5 s gives an open at 75000, and the 1 s switch
    // delay gives the close at 76000.
    m.respond(command(Func::Command, 3, 0), 70000);
    m.advanceTo(90000);
    QCOMPARE(changeList(m),
             (QStringList{"500:mode=manual", "1000:source1_state=under_voltage",
                          "70000:mode=automatic", "75000:switch1=open", "76000:switch2=closed"}));
}

void TestSimFixture::closeCommandsActAfterTheSwitchDelay_data() {
    QTest::addColumn<int>("mode");    // command 3 or 4 first
    QTest::addColumn<int>("command"); // 0 close onto 1#, 1 close onto 2#
    QTest::addColumn<int>("switchDelay");
    QTest::addColumn<QStringList>("changes");
    QTest::addRow("manual, onto 2#, 3 s")
        << 4 << 1 << 3 << QStringList{"0:mode=manual", "1000:switch1=open", "4000:switch2=closed"};
    QTest::addRow("manual, onto 1# where it is") << 4 << 0 << 3 << QStringList{"0:mode=manual"};
    QTest::addRow("manual, onto 2#, 20 s")
        << 4 << 1 << 20
        << QStringList{"0:mode=manual", "1000:switch1=open", "21000:switch2=closed"};
    // Automatic mode goes back to its main source once that has been normal for its normal delay
    // (10 s) on the other.
    QTest::addRow("automatic, onto 2# and back")
        << 3 << 1 << 1
        << QStringList{"1000:switch1=open", "2000:switch2=closed", "12000:switch2=open",
                       "13000:switch1=closed"};
}

void TestSimFixture::closeCommandsActAfterTheSwitchDelay() {
    QFETCH(int, mode);
    QFETCH(int, command);
    QFETCH(int, switchDelay);
    QFETCH(QStringList, changes);
    ControllerModel m;
    m.setFixture(true);
    // Item 17 holds the switch delay in seconds.
    m.setItem(17, std::uint16_t(switchDelay));
    // The local int named command hides the frame builder, so :: is needed to reach it.
    m.respond(::command(Func::Command, std::uint8_t(mode), 0), 0);
    const QByteArray frame = ::command(Func::Command, std::uint8_t(command), 0);
    // The echo comes at once; the switches follow.
    QCOMPARE(m.respond(frame, 1000), std::optional<QByteArray>(frame));
    m.advanceTo(60000);
    QCOMPARE(changeList(m), changes);
}

void TestSimFixture::withoutAMainSourceTheUnitStaysWhereItIs() {
    ControllerModel m;
    m.setFixture(true);
    m.respond(command(Func::Write, 1, 1), 0); // priority: no main
    m.respond(command(Func::Command, 1, 0), 1000);
    m.advanceTo(100000);
    QCOMPARE(changeList(m),
             (QStringList{"0:main_source=none", "1000:switch1=open", "2000:switch2=closed"}));
    // It still leaves a dead source.
    FixtureInput dead;
    dead.volts[4] = 0;
    m.apply(dead);
    m.advanceTo(200000);
    QCOMPARE(changeList(m).mid(3), (QStringList{"100000:source2_state=under_voltage",
                                                "105000:switch2=open", "106000:switch1=closed"}));
}

// Start delay 30 s (function 4), stop delay 60 s (item 8).
void TestSimFixture::generatorStartsAfterItsDelayAndStopsAfterTheStopDelay() {
    ControllerModel m;
    m.setFixture(true);
    m.apply(source1(0, 0, 0));
    m.advanceTo(40000);
    m.apply(source1(230, 230, 230));
    m.advanceTo(200000);
    QCOMPARE(changeList(m), (QStringList{"0:source1_state=under_voltage", "5000:switch1=open",
                                         "6000:switch2=closed", "30000:generator_start=on",
                                         "40000:source1_state=normal", "50000:switch2=open",
                                         "51000:switch1=closed", "111000:generator_start=off"}));
}

void TestSimFixture::scheduledInputsTakeEffectAtTheirTime() {
    ControllerModel m;
    m.setFixture(true);
    FixtureInput later;
    later.delays[0] = 2; // source I's normal delay, 2 s
    // The inputs are scheduled out of time order and still take effect by time: failure at 2000,
    // open at 7000, close at 8000.
    m.schedule(9000, source1(226, 224, 228));
    m.schedule(2000, source1(0, 224, 228));
    // From 8500 source I's normal delay is 2 s, so the return after 9000 opens at 11000 and closes
    // at 12000.
    m.schedule(8500, later);
    // A status read sees what the script did up to then, at the times it did it.
    const StatusReply during = statusAt(m, 7500);
    QVERIFY(during.switch1 != 0 && during.switch2 != 0);
    QCOMPARE(int(statusAt(m, 8000).switch2), 0);
    m.advanceTo(30000);
    QCOMPARE(changeList(m), (QStringList{"2000:source1_state=under_voltage", "7000:switch1=open",
                                         "8000:switch2=closed", "9000:source1_state=normal",
                                         "11000:switch2=open", "12000:switch1=closed"}));
    // The scheduled delay stays in force, and with every step done nothing is left due.
    QCOMPARE(m.delays()[0], std::uint8_t(2));
    QVERIFY(!m.nextDueMs());
}

void TestSimFixture::commandLines_data() {
    QTest::addColumn<QString>("line");
    // kind is -1 for a refused line, and reason must appear somewhere in the error text.
    QTest::addColumn<int>("kind"); // -1: refused
    QTest::addColumn<FixtureInput>("input");
    QTest::addColumn<QString>("reason"); // part of the refusal
    FixtureInput volts;
    // ua1 maps to volts[0] and uclose2 to volts[7], and 32767 is the largest voltage accepted.
    volts.volts[0] = 0;
    volts.volts[7] = 32767;
    FixtureInput delays;
    // normal_delay1 maps to delays[0] and start_delay to delays[2], and 255 is the largest delay
    // accepted.
    delays.delays[0] = 0;
    delays.delays[2] = 255;
    // Extra spaces between and after the fields are accepted.
    QTest::addRow("set voltages") << "set ua1=0  uclose2=32767 " << int(FixtureCommand::Kind::Set)
                                  << volts << QString();
    QTest::addRow("set delays") << "set normal_delay1=0 start_delay=255"
                                << int(FixtureCommand::Kind::Set) << delays << QString();
    QTest::addRow("get") << " get" << int(FixtureCommand::Kind::Get) << FixtureInput{} << QString();
    QTest::addRow("changes") << "changes" << int(FixtureCommand::Kind::Changes) << FixtureInput{}
                             << QString();
    QTest::addRow("changes since")
        << "changes 1500" << int(FixtureCommand::Kind::Changes) << FixtureInput{} << QString();
    QTest::addRow("empty") << "  " << -1 << FixtureInput{} << "empty line";
    QTest::addRow("unknown command") << "reset" << -1 << FixtureInput{} << "unknown command";
    QTest::addRow("set nothing") << "set" << -1 << FixtureInput{} << "KEY=VALUE";
    QTest::addRow("unknown key") << "set ua3=1" << -1 << FixtureInput{} << "unknown key \"ua3\"";
    // Out-of-range numbers, text that is not a number, repeated keys, keys without a value and
    // extra words after get or changes are all refused.
    QTest::addRow("volts too high") << "set ua1=32768" << -1 << FixtureInput{} << "0 to 32767";
    QTest::addRow("volts negative") << "set ub2=-1" << -1 << FixtureInput{} << "0 to 32767";
    QTest::addRow("volts not a number") << "set ub2=230V" << -1 << FixtureInput{} << "\"230V\"";
    QTest::addRow("delay too long") << "set start_delay=256" << -1 << FixtureInput{} << "0 to 255";
    QTest::addRow("key twice") << "set ua1=1 ua1=2" << -1 << FixtureInput{} << "given twice";
    QTest::addRow("no value") << "set ua1" << -1 << FixtureInput{} << "KEY=VALUE";
    QTest::addRow("get with more") << "get ua1" << -1 << FixtureInput{} << "nothing more";
    QTest::addRow("changes since text") << "changes soon" << -1 << FixtureInput{} << "\"soon\"";
}

void TestSimFixture::commandLines() {
    QFETCH(QString, line);
    QFETCH(int, kind);
    QFETCH(FixtureInput, input);
    QFETCH(QString, reason);
    const auto parsed = sim::parseFixtureCommand(line);
    if (kind < 0) {
        QVERIFY(!parsed.command);
        QVERIFY2(parsed.error.contains(reason), qPrintable(parsed.error));
        return;
    }
    QVERIFY2(parsed.command, qPrintable(parsed.error));
    QCOMPARE(int(parsed.command->kind), kind);
    QVERIFY(parsed.command->input == input);
    // Only the "changes 1500" row has its since time checked.
    if (line.contains(u"1500"))
        QCOMPARE(parsed.command->sinceMs, qint64(1500));
}

void TestSimFixture::getAndChangesAnswers() {
    ControllerModel m;
    m.setFixture(true);
    m.advanceTo(1000);
    // Every answer begins "ok t=" and the model's current time.
    QCOMPARE(sim::runFixtureCommand(m, *sim::parseFixtureCommand(u"set ua1=300").command),
             QByteArray("ok t=1000"));
    m.advanceTo(8000);
    // ua1=300 is above the 264 limit from 1000, so by 8000 the 5 s delay and 1 s switch delay have
    // moved the unit onto source II.
    QCOMPARE(sim::runFixtureCommand(m, *sim::parseFixtureCommand(u"get").command),
             QByteArray("ok t=8000 ua1=300 ub1=224 uc1=228 uclose1=225 ua2=222 ub2=223 uc2=221 "
                        "uclose2=222 normal_delay1=10 normal_delay2=10 start_delay=30 "
                        "main_source=source_1 mode=automatic source1_state=over_voltage "
                        "source2_state=normal switch1=open switch2=closed generator_start=off "
                        "version=1.2"));
    // The since time is inclusive, so the change at exactly 6000 is listed.
    QCOMPARE(sim::runFixtureCommand(m, *sim::parseFixtureCommand(u"changes 6000").command),
             QByteArray("ok t=8000 6000:switch1=open 7000:switch2=closed"));
}

void TestSimFixture::scripts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<int>("steps");
    QTest::addRow("two steps, comments and blanks")
        << "# source I goes\n\n2.5 set ua1=0\n  20 set ua1=226 normal_delay1=1\n"
        << 0 << 2;
    // errorLine counts from 1 and includes comment and blank lines. A line with no time, with only
    // a time, or with a read is refused.
    QTest::addRow("no time") << "set ua1=0\n" << 1 << 0;
    QTest::addRow("negative time") << "# x\n-1 set ua1=0\n" << 2 << 0;
    // An error anywhere leaves no steps, even when earlier lines were valid.
    QTest::addRow("a wrong key") << "1 set ua1=0\n2 set ux=1\n" << 2 << 0;
    QTest::addRow("a read") << "1 get\n" << 1 << 0;
    QTest::addRow("time alone") << "3\n" << 1 << 0;
}

void TestSimFixture::scripts() {
    QFETCH(QString, text);
    QFETCH(int, errorLine);
    QFETCH(int, steps);
    const auto script = sim::parseFixtureScript(text);
    QCOMPARE(script.errorLine, errorLine);
    QCOMPARE(int(script.steps.size()), steps);
    QCOMPARE(script.error.isEmpty(), errorLine == 0);
    if (steps == 2) {
        // 2.5 s becomes 2500 ms and 20 becomes 20000. The second step's delay of 1 is checked
        // through the optional delays[0].
        QCOMPARE(script.steps[0].first, qint64(2500));
        FixtureInput first;
        first.volts[0] = 0;
        QVERIFY(script.steps[0].second == first);
        QCOMPARE(script.steps[1].first, qint64(20000));
        QCOMPARE(script.steps[1].second.delays[0], std::optional<std::uint8_t>(1));
    }
}

QTEST_GUILESS_MAIN(TestSimFixture)
#include "test_sim_fixture.moc"
