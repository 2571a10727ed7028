// The simulator's line is pulled while the tool waits for an answer, and plugged in again a few
// seconds later: the tool must survive without spinning, end what was running as it does for a
// port failure, say the loss plainly, reopen the port when it is back, and work again when the
// operator chooses the port again too.

#include "diagnostics_tools.h"
#include "lamp_colours.h"
#include "main_window.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "port_selection.h"
#include "port_status.h"
#include "read_check.h"
#include "readings_view.h"
#include "replies.h"
#include "sampling_cycle.h"
#include "serial_port.h"
#include "test_prompter.h"
#include "texts.h"
#include "wire_log.h"

#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/resource.h>

using namespace qmx;

namespace {

constexpr int EventTimeoutMs = 15000;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// qmx920-sim as COM1 of a private port map, which this process then uses too.
struct PulledSim {
    QTemporaryDir dir;
    QProcess process;

    QString link() const { return dir.path() + QStringLiteral("/qmx920/ports/COM1"); }
    bool linked() const { return QFileInfo(link()).isSymLink(); }

    bool start(int unplugAfterMs, int replugAfterMs) {
        return run({QStringLiteral("--unplug-after"), QString::number(unplugAfterMs),
                    QStringLiteral("--replug-after"), QString::number(replugAfterMs)});
    }
    // Starts a simulator with these options under the same link; one started before must have
    // been stopped.
    bool run(const QStringList &options) {
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        process.setStandardOutputFile(dir.path() + QStringLiteral("/sim.out"), QIODevice::Append);
        process.setStandardErrorFile(dir.path() + QStringLiteral("/sim.out"), QIODevice::Append);
        process.start(QStringLiteral(QMX_SIM_PATH),
                      QStringList{QStringLiteral("--com"), QStringLiteral("1"),
                                  QStringLiteral("--log"),
                                  dir.path() + QStringLiteral("/sim.log")} +
                          options);
        return process.waitForStarted();
    }
    // Stops the simulator: its line and its link go with it.
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    ~PulledSim() { stop(); }
};

// The window on the simulator's COM1, started up with the port open; the simulator pulls its
// line unplugAfterMs after it starts and plugs it in again replugAfterMs later.
struct PulledBench {
    PulledSim sim;
    SerialPort port;
    TestPrompter prompter;
    std::unique_ptr<MainWindow> form;

    bool start(int unplugAfterMs, int replugAfterMs) {
        if (!sim.start(unplugAfterMs, replugAfterMs) ||
            !QTest::qWaitFor([this] { return sim.linked(); }, EventTimeoutMs))
            return false;
        form = std::make_unique<MainWindow>(1, true, port, prompter);
        form->startUp();
        return port.isOpen();
    }
};

// The window started on the simulator's COM1, on the parameter page, with nothing under way.
void startOnTheParameterPage(MainWindow &form, const SerialPort &port) {
    form.startUp();
    QVERIFY(port.isOpen());
    form.showParamPage();
    QTRY_VERIFY_WITH_TIMEOUT(!form.link().busy(), EventTimeoutMs);
}

QLabel *label(MainWindow &form, const char *name) {
    return form.control<QLabel>(QString::fromUtf8(name));
}

} // namespace

class UnplugTest : public QObject {
    Q_OBJECT
private slots:
    void samplingSurvivesAPulledLine();
    void parameterReadEndsWithItsNoReplyMessage();
    void lampsFollowTheFirstStatusReplyAfterTheLineReturns();
    void aSwappedUnitGetsNoneOfTheOldUnitsValues();

private:
    // After the replug: the operator picks COM1 again, sampling shows values and a read works.
    void worksAgainAfterChoosingThePort(MainWindow &form, SerialPort &port, TestPrompter &prompter);
};

void UnplugTest::worksAgainAfterChoosingThePort(MainWindow &form, SerialPort &port,
                                                TestPrompter &prompter) {
    const auto before = prompter.messages().size();
    form.showTestPage();
    form.selectPortEntry(0);
    QTRY_VERIFY_WITH_TIMEOUT(port.isOpen(), EventTimeoutMs);
    QCOMPARE(form.portStatus().state(), PortStatus::State::Open);
    QLabel *volts = label(form, "Us1_Label(0)");
    volts->setText(QStringLiteral("-"));
    QTRY_VERIFY_WITH_TIMEOUT(volts->text().toInt() >= 200, EventTimeoutMs);

    auto *read = form.findChild<ParameterRead *>();
    QSignalSpy readDone(read, &ParameterRead::finished);
    form.showParamPage();
    // The simulator holds the factory stop delay of 60 s; the page is set away from it first.
    form.parameterPage().scrollBar(ScrollParam::StopDelay)->setValue(1);
    QCOMPARE(label(form, "Stop_Delay")->text(), QStringLiteral("1"));
    form.control<QPushButton>(QStringLiteral("Read_Command"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(readDone.size(), 1, EventTimeoutMs);
    QCOMPARE(label(form, "Stop_Delay")->text(), QStringLiteral("60"));
    QCOMPARE(prompter.messages().size(), before);
}

void UnplugTest::samplingSurvivesAPulledLine() {
    PulledBench b;
    QVERIFY(b.start(3000, 3000));
    MainWindow &form = *b.form;
    QSignalSpy ticks(&form.sampling(), &SamplingCycle::tickFinished);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 1, EventTimeoutMs);

    // Sampling never pauses, so the pull falls into one of its waits.
    QTRY_VERIFY_WITH_TIMEOUT(!b.sim.linked(), EventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!b.port.isOpen(), 3000);
    // Said plainly while it lasts: the status bar's message, the old readings greyed, the loss
    // in the bus monitor's record as the end of the request that was waiting.
    QCOMPARE(form.portStatus().state(), PortStatus::State::Lost);
    QVERIFY(!form.portMessage()->isHidden());
    QVERIFY2(form.portMessage()->text().startsWith(QStringLiteral("COM1 lost")),
             qPrintable(form.portMessage()->text()));
    QVERIFY(!label(form, "Us1_Label(0)")->isEnabled());
    // One sentence on the status bar, in its tooltips and on the parameter page's tooltip.
    QCOMPARE(form.control<QWidget>(QStringLiteral("Hint_Label(5)"))->toolTip(),
             form.portMessage()->text());
    QCOMPARE(form.control<QWidget>(QStringLiteral("Port_State_Label"))->toolTip(),
             form.portMessage()->text());
    const WireLog &wire = form.findChild<DiagnosticsTools *>()->wireLog();
    std::optional<WireEvent> lost;
    for (qsizetype i = wire.frames().firstIndex(); i <= wire.frames().lastIndex(); ++i)
        if (wire.frames().at(i).fate == RxFate::PortLost && !wire.frames().at(i).sent)
            lost = wire.frames().at(i);
    QVERIFY(lost);
    QVERIFY(!lost->request.isEmpty());
    // The loss is the outcome of the request whose wait it ended; one that falls between two
    // exchanges (its request already answered) ends no request and is in no counter.
    bool requestAnswered = false;
    for (qsizetype i = wire.frames().firstIndex(); i <= wire.frames().lastIndex(); ++i) {
        const WireEvent &e = wire.frames().at(i);
        if (!e.sent && e.fate != RxFate::PortLost && e.request == lost->request &&
            e.requestAtMs == lost->requestAtMs)
            requestAnswered = true;
    }
    int lostCounted = 0;
    for (const auto &[code, c] : wire.counters().functions) {
        lostCounted += c.portLost;
        QCOMPARE(c.sent, c.outcomes() + c.inFlight);
    }
    QCOMPARE(lostCounted, requestAnswered ? 0 : 1);
    const double cpuAtClose = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const auto ticksAtClose = ticks.size();
    QTRY_VERIFY_WITH_TIMEOUT(b.sim.linked(), EventTimeoutMs);
    const double share = (cpuSeconds() - cpuAtClose) / (double(wall.elapsed()) / 1000.0);
    qInfo("CPU while the line was pulled: %.1f %% of one core over %lld ms", share * 100,
          wall.elapsed());
    QVERIFY2(share < 0.25, "the tool spins on the dead port");
    QVERIFY2(ticks.size() > ticksAtClose, "sampling went on, its ticks ending at once");
    QVERIFY2(b.prompter.messages().isEmpty(), "sampling ends silently on a port failure");

    // The device is back under the same COM1: the port reopens without the operator, and the
    // page shows fresh readings.
    QTRY_VERIFY_WITH_TIMEOUT(b.port.isOpen(), EventTimeoutMs);
    QCOMPARE(form.portStatus().state(), PortStatus::State::Open);
    QVERIFY(form.portMessage()->isHidden());
    QLabel *volts = label(form, "Us1_Label(0)");
    QVERIFY(volts->isEnabled());
    volts->setText(QStringLiteral("-"));
    QTRY_VERIFY_WITH_TIMEOUT(volts->text().toInt() >= 200, EventTimeoutMs);
    QVERIFY(b.prompter.messages().isEmpty());
    // Every reply taken since is stamped when it came, after its request and within its wait:
    // nothing that came on the old line lends it an earlier time.
    int takenSince = 0;
    for (qsizetype i = wire.frames().firstIndex(); i <= wire.frames().lastIndex(); ++i) {
        const WireEvent &e = wire.frames().at(i);
        if (e.sent || e.fate != RxFate::Taken || e.requestAtMs <= lost->atMs)
            continue;
        ++takenSince;
        QVERIFY2(e.roundTripMs() && *e.roundTripMs() <= Link::EchoWaitMs,
                 qPrintable(QStringLiteral("request at %1 ms, reply stamped %2 ms")
                                .arg(e.requestAtMs)
                                .arg(e.arrivedAtMs)));
    }
    QVERIFY(takenSince > 0);

    worksAgainAfterChoosingThePort(form, b.port, b.prompter);
}

void UnplugTest::parameterReadEndsWithItsNoReplyMessage() {
    PulledBench b;
    QVERIFY(b.start(2500, 2000));
    MainWindow &form = *b.form;
    form.showParamPage();
    QTRY_VERIFY_WITH_TIMEOUT(!form.link().busy(), EventTimeoutMs);

    // Reads back to back while the port is open, so the pull falls into one of them.
    auto *readButton = form.control<QPushButton>(QStringLiteral("Read_Command"));
    auto *writeButton = form.control<QPushButton>(QStringLiteral("Write_Command"));
    auto *read = form.findChild<ParameterRead *>();
    QSignalSpy readDone(read, &ParameterRead::finished);
    QMetaObject::Connection again = connect(read, &ParameterRead::finished, this, [&] {
        if (b.port.isOpen())
            QTimer::singleShot(0, readButton, &QPushButton::click);
    });
    readButton->click();

    QTRY_VERIFY_WITH_TIMEOUT(!b.sim.linked(), EventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!b.port.isOpen(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(readButton->isEnabled(), 3000);
    disconnect(again);
    QVERIFY(readDone.size() >= 1);
    QCOMPARE(b.prompter.messages().size(), 1);
    QCOMPARE(b.prompter.messages().first().text, text(Text::NoResponse, Language::English));
    QCOMPARE(b.prompter.messages().first().title, text(Text::NoResponseTitle, Language::English));
    QVERIFY(writeButton->isEnabled());
    QVERIFY(!form.link().busy());

    QTRY_VERIFY_WITH_TIMEOUT(b.sim.linked(), EventTimeoutMs);
    worksAgainAfterChoosingThePort(form, b.port, b.prompter);
}

// The status lamps go grey when the line goes, and take the colours of the first valid status
// reply after it returns, before the next frame goes out: judged on the link's own clock, so
// that a loaded machine cannot make a late lamp look right or a right one look late.
void UnplugTest::lampsFollowTheFirstStatusReplyAfterTheLineReturns() {
    PulledBench b;
    QVERIFY(b.start(2500, 2000));
    MainWindow &form = *b.form;
    Link &link = form.link();

    struct Seen {
        qint64 atMs;       // on the link's clock, when the tool saw it
        bool sent = false; // a frame went out
        bool lost = false; // the port went away
        QByteArray status; // a status reply taken
        QWidget *lamp = nullptr;
        QColor colour;
    };
    QList<Seen> seen;
    QSet<QWidget *> statusLamps;
    for (QWidget *lamp : form.views().testPage.statusLamps)
        statusLamps.insert(lamp);
    connect(&link, &Link::wire, this, [&](const WireEvent &e) {
        Seen s{link.nowMs()};
        s.sent = e.sent;
        s.lost = !e.sent && e.fate == RxFate::PortLost;
        if (!e.sent && e.fate == RxFate::Taken && e.request.size() > 1 &&
            quint8(e.request[1]) == quint8(Func::ReadStatus))
            s.status = e.bytes;
        seen << s;
    });
    connect(&form.readingsView(), &ReadingsView::lampPainted, this,
            [&](QWidget *lamp, const QColor &colour) {
                if (statusLamps.contains(lamp))
                    seen << Seen{link.nowMs(), false, false, {}, lamp, colour};
            });
    const auto statusAfter = [&](qsizetype from) {
        for (qsizetype i = from; i < seen.size(); ++i)
            if (!seen[i].status.isEmpty())
                return i;
        return qsizetype(-1);
    };
    const auto lostAt = [&] {
        for (qsizetype i = 0; i < seen.size(); ++i)
            if (seen[i].lost)
                return i;
        return qsizetype(-1);
    };
    const auto statusRepliesAfterLoss = [&] {
        int n = 0;
        for (qsizetype i = lostAt(); i >= 0 && i < seen.size(); ++i)
            n += !seen[i].status.isEmpty();
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lostAt() >= 0, EventTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(b.port.isOpen(), EventTimeoutMs);
    // Three status replies after the return.
    QTRY_VERIFY_WITH_TIMEOUT(statusRepliesAfterLoss() >= 3, EventTimeoutMs);

    const qsizetype loss = lostAt();
    const qsizetype first = statusAfter(loss);
    // Grey from the loss until that reply: nothing claims a state no reply gave.
    bool greyed = false;
    for (qsizetype i = loss; i < first; ++i)
        if (seen[i].lamp) {
            QCOMPARE(seen[i].colour, lamp::DesignGrey);
            greyed = true;
        }
    QVERIFY2(greyed, "the lamps were not greyed when the line went");
    // Every lamp takes the reply's colour before the next frame goes out.
    const auto decoded = decodeStatus(byteSpan(seen[first].status));
    QVERIFY(decoded.ok());
    const auto colours = statusLampColours(transferStatus(decoded.value));
    const auto &lamps = form.views().testPage.statusLamps;
    qsizetype next = first + 1;
    while (next < seen.size() && !seen[next].sent)
        ++next;
    QVERIFY(next < seen.size());
    for (std::size_t n = 0; n < StatusLampCount; ++n) {
        bool shown = false;
        for (qsizetype i = first + 1; i < next; ++i)
            shown = shown || (seen[i].lamp == lamps[n] && seen[i].colour == colours[n].colour);
        QVERIFY2(shown, qPrintable(QStringLiteral("lamp %1 not painted before the next frame, "
                                                  "%2 ms after the reply")
                                       .arg(lamps[n]->objectName())
                                       .arg(seen[next].atMs - seen[first].atMs)));
    }
    qInfo("status lamps lit %lld ms after the first valid status reply past the return, "
          "%lld ms after the loss",
          seen[next - 1].atMs - seen[first].atMs, seen[first].atMs - seen[loss].atMs);
    // And they stay lit: no grey again while the line stays.
    for (qsizetype i = first; i < seen.size(); ++i)
        if (seen[i].lamp)
            QVERIFY(seen[i].colour != lamp::DesignGrey);
}

// A unit swap on the bench: one unit read, its line pulled, a blank unit plugged in under the same
// port. The window reopens the port by itself; a write then takes items 1 and 3 from its own
// backup read of the unit on the line, which holds nothing valid for them, and asks: no frame
// carries the first unit's values.
void UnplugTest::aSwappedUnitGetsNoneOfTheOldUnitsValues() {
    PulledSim sim;
    QVERIFY(sim.run({}));
    QTRY_VERIFY_WITH_TIMEOUT(sim.linked(), EventTimeoutMs);
    {
        // The first unit holds priority 2 (2# main) and generator contact 0 (open).
        SerialPort setUp;
        openingSequence(setUp, 1);
        Link link(setUp);
        QCOMPARE(link.command(commandFrame(Func::Write, PriorityItem, 2)), EchoResult::Confirmed);
        QCOMPARE(link.command(commandFrame(Func::Write, GenContactItem, 0)), EchoResult::Confirmed);
        setUp.close();
    }

    SerialPort port;
    TestPrompter prompter;
    MainWindow form(1, true, port, prompter);
    startOnTheParameterPage(form, port);
    QSignalSpy readDone(form.findChild<ParameterRead *>(), &ParameterRead::finished);
    form.control<QPushButton>(QStringLiteral("Read_Command"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(readDone.size(), 1, EventTimeoutMs);
    QCOMPARE(form.parameterPage().priority(), Priority::Source2);
    QCOMPARE(form.parameterPage().genContact(), GenContact::NormallyOpen);

    sim.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), EventTimeoutMs);
    QVERIFY(sim.run({QStringLiteral("--blank")}));
    QTRY_VERIFY_WITH_TIMEOUT(port.isOpen(), EventTimeoutMs);

    QList<QByteArray> itemFrames;
    connect(&form.link(), &Link::wire, this, [&itemFrames](const WireEvent &e) {
        if (e.sent && e.bytes.size() == qsizetype(CommandFrameLength) &&
            e.bytes.at(1) == char(Func::Write))
            itemFrames << e.bytes;
    });
    QSignalSpy writeDone(form.findChild<ParameterWrite *>(), &ParameterWrite::finished);
    prompter.clear();
    prompter.answer(PromptAnswer::Ok); // "Really write?"
    prompter.answer(PromptAnswer::Ok); // a new unit's values for what the blank one lacks
    form.control<QPushButton>(QStringLiteral("Write_Command"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(writeDone.size(), 1, 2 * EventTimeoutMs);

    QCOMPARE(itemFrames.size(), 11);
    for (const QByteArray &frame : std::as_const(itemFrames)) {
        QVERIFY2(frame != toByteArray(commandFrame(Func::Write, PriorityItem, 2)),
                 "the old unit's priority went out");
        QVERIFY2(frame != toByteArray(commandFrame(Func::Write, GenContactItem, 0)),
                 "the old unit's generator contact went out");
    }
    QCOMPARE(itemFrames.at(0), toByteArray(commandFrame(Func::Write, PriorityItem, 3)));
    QCOMPARE(itemFrames.at(2), toByteArray(commandFrame(Func::Write, GenContactItem, 1)));
    QCOMPARE(prompter.messages().size(), 2);
    const QString offer = prompter.messages().last().text;
    QVERIFY2(offer.contains(QStringLiteral("Priority Select: 255 (takes 1 to 3)")) &&
                 offer.contains(QStringLiteral("Gens start state: 255 (takes 0 to 1)")) &&
                 offer.contains(QStringLiteral("Priority Select: 3 (1# main)")) &&
                 offer.contains(QStringLiteral("Gens start state: 1 (close)")),
             qPrintable(offer));
    QVERIFY(form.control<QLabel>(QStringLiteral("Write_Result_Label"))
                ->text()
                .startsWith(QStringLiteral("Written and verified")));
}

QTEST_MAIN(UnplugTest)
#include "test_unplug.moc"
