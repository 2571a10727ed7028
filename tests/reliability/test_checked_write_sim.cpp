// The checked write of the real tool, on its own serial port, against qmx920-sim on a
// pseudo-terminal: a normal controller gives the completion and a backup of what it held, one that
// keeps less than it echoes gives the message naming the item, one that stops answering after
// the last echo gives "not verified", and a write after a file load keeps the controller's items 1
// and 3.

#include "config_commands.h"
#include "item_words.h"
#include "link_helpers.h"
#include "main_window.h"
#include "parameter_write.h"
#include "serial_port.h"
#include "sim_state.h"
#include "test_prompter.h"
#include "texts.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qmx;

namespace {

constexpr int EventTimeoutMs = 15000;

// qmx920-sim as COM1 of a private port map (and backup folder), which this process uses too.
struct Sim {
    QTemporaryDir dir;
    QProcess process;

    QString link() const { return dir.path() + QStringLiteral("/qmx920/ports/COM1"); }
    QString statePath() const { return dir.path() + QStringLiteral("/state"); }

    bool start(const QStringList &options) {
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        process.setStandardOutputFile(dir.path() + QStringLiteral("/sim.out"));
        process.setStandardErrorFile(dir.path() + QStringLiteral("/sim.out"));
        process.start(QStringLiteral(QMX_SIM_PATH),
                      QStringList{QStringLiteral("--com"), QStringLiteral("1"),
                                  QStringLiteral("--log"), dir.path() + QStringLiteral("/sim.log"),
                                  QStringLiteral("--state"), statePath()} +
                          options);
        return process.waitForStarted() &&
               QTest::qWaitFor([this] { return QFileInfo(link()).isSymLink(); }, EventTimeoutMs);
    }
    // Items 1 to 19 as the simulator last wrote them down.
    std::map<int, int> items() const { return simStateItems(statePath()); }
    void signal(int sig) { ::kill(pid_t(process.processId()), sig); }
    ~Sim() {
        signal(SIGCONT);
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
        qunsetenv("XDG_DATA_HOME");
    }
};

struct Tool {
    SerialPort port;
    TestPrompter prompter;
    MainWindow form{1, true, port, prompter};

    Tool() {
        form.startUp();
        form.showParamPage();
    }
    // `then`: the answers to the questions after the write's own.
    bool write(const QList<PromptAnswer> &then = {}) {
        QSignalSpy done(form.findChild<ParameterWrite *>(), &ParameterWrite::finished);
        prompter.answer(PromptAnswer::Ok);
        for (const PromptAnswer a : then)
            prompter.answer(a);
        QTimer::singleShot(0, form.control<QPushButton>(QStringLiteral("Write_Command")),
                           &QPushButton::click);
        return done.wait(EventTimeoutMs);
    }
    QLabel *note() { return form.control<QLabel>(QStringLiteral("Write_Result_Label")); }
};

// The factory values as a file, loaded onto the page: the page then holds nothing read from the
// controller, so items 1 and 3 must come from it.
bool loadFactoryFile(Tool &tool, const QTemporaryDir &files) {
    const QString file = files.filePath(QStringLiteral("other.Qcf"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000"
            "000\r\n");
    f.close();
    return tool.form.findChild<ConfigCommands *>()->loadFrom(file);
}

} // namespace

Q_DECLARE_METATYPE(qmx::PromptAnswer)

class CheckedWriteSimTest : public QObject {
    Q_OBJECT
private slots:
    void normalControllerCompletesWithABackupOfWhatItHeld() {
        Sim sim;
        QVERIFY(sim.start({}));
        Tool tool;
        QVERIFY(tool.port.isOpen());
        // Something the write changes, so that the backup shows the controller as it was.
        QVERIFY(promptedWrite(tool.form.link(), tool.prompter, 9, 250));
        QTRY_COMPARE(sim.items()[9], 250);
        std::map<int, int> before = sim.items();
        before.erase(4); // items the tool neither writes nor reads
        before.erase(5);
        tool.prompter.clear();

        QVERIFY(tool.write());
        QVERIFY2(tool.prompter.messages().size() == 1,
                 qPrintable(tool.prompter.messages().last().text));
        QVERIFY(!tool.note()->isHidden());
        QVERIFY(tool.note()->text().startsWith(QStringLiteral("Written and verified ")));
        QTRY_COMPARE(sim.items()[9], 264);

        const auto list = tool.form.writeContext().store.list();
        QCOMPARE(list.size(), 1);
        QVERIFY(list.first().path.startsWith(sim.dir.path() + QStringLiteral("/qmx920/backups/")));
        const auto b = tool.form.writeContext().store.load(list.first().path, nullptr);
        QVERIFY(b);
        std::map<int, int> held;
        for (const auto &[item, value] : b->values.items)
            held[item] = value;
        QCOMPARE(held, before);
    }

    void controllerKeepingLessIsNamed() {
        Sim sim;
        QVERIFY(sim.start({QStringLiteral("--store-offset"), QStringLiteral("9:-5")}));
        Tool tool;
        QVERIFY(tool.write());
        QCOMPARE(tool.prompter.messages().size(), 2);
        QCOMPARE(tool.prompter.messages().last().text,
                 QStringLiteral("The controller holds other values than were sent:\nover "
                                "voltage: sent 264 V, the controller holds 259 V"));
        QCOMPARE(tool.prompter.messages().last().icon, PromptIcon::Exclamation);
        QVERIFY2(tool.note()->text().startsWith(QStringLiteral("Read-back differs ")),
                 qPrintable(tool.note()->text()));
        QVERIFY(!tool.note()->isHidden());
        QCOMPARE(sim.items()[9], 259);
    }

    // The simulator stops (SIGSTOP) as soon as the last item's echo is in: the read-back goes
    // unanswered.
    void silentReadBackIsNotVerified() {
        Sim sim;
        QVERIFY(sim.start({}));
        Tool tool;
        connect(&tool.form.link(), &Link::wire, this, [&sim](const WireEvent &e) {
            if (!e.sent && e.fate == RxFate::Taken && e.bytes.size() == 8 &&
                quint8(e.bytes[3]) == MissPhaseItem)
                sim.signal(SIGSTOP);
        });
        QVERIFY(tool.write());
        QCOMPARE(tool.prompter.messages().size(), 2);
        QCOMPARE(tool.prompter.messages().last().text,
                 QStringLiteral("Every item was written and confirmed by the controller, but the "
                                "read-back after the write got no usable answer: written, not "
                                "verified."));
        // The page keeps saying so once the message is gone.
        QVERIFY(!tool.note()->isHidden());
        QVERIFY2(tool.note()->text().startsWith(QStringLiteral("Written, not verified ")),
                 qPrintable(tool.note()->text()));
    }

    // Every echo comes back damaged (a lost echo): the first item goes out, the controller keeps
    // it, and the operator cancels at Retry/Cancel. The end names it as sent but not confirmed,
    // reads back what the controller holds now, and offers the restore.
    void lostEchoEndsWithWhatTheControllerHoldsNow() {
        Sim sim;
        QVERIFY(sim.start({QStringLiteral("--corrupt-echo")}));
        Tool tool;
        QVERIFY(tool.write()); // Retry/Cancel and the restore offer are cancelled
        const auto &m = tool.prompter.messages();
        QCOMPARE(m.size(), 3);
        QCOMPARE(m.at(1).text, text(Text::CommFail, Language::English));
        const QString end = m.last().text;
        QVERIFY2(
            end.startsWith(
                QStringLiteral(
                    "The write was cancelled at Priority Select. Written and confirmed by the "
                    "controller: none. Sent but not confirmed: Priority Select. Not sent: AC "
                    "System, Gens start state, 1# abnormal delay, 2# abnormal delay, generator "
                    "stop delay, over voltage, under voltage, Switch delay, Over Close Delay, "
                    "Miss Phase. The controller holds now: Priority Select: %1.")
                    .arg(
                        itemValueText(PriorityItem, sim.items()[PriorityItem], Language::English))),
            qPrintable(end));
        QVERIFY2(end.contains(QStringLiteral("Write the backup taken before this write")),
                 qPrintable(end));
        QVERIFY(!tool.note()->isHidden());
        QVERIFY2(tool.note()->text().startsWith(QStringLiteral("Write ended early ")) &&
                     tool.note()->text().endsWith(
                         QStringLiteral(": 0 items confirmed, 1 unconfirmed, 10 not sent")),
                 qPrintable(tool.note()->text()));
    }

    // The simulator is killed as the frame of the under-voltage limit goes out: that item was
    // sent, the later ones were not, and with the port gone nothing more is read or offered.
    void simulatorStoppedMidWriteSaysWhatWentOut() {
        Sim sim;
        QVERIFY(sim.start({}));
        Tool tool;
        connect(&tool.form.link(), &Link::wire, this, [&sim](const WireEvent &e) {
            if (e.sent && e.bytes.size() == 8 && quint8(e.bytes[1]) == quint8(Func::Write) &&
                quint8(e.bytes[3]) == 10)
                sim.signal(SIGKILL);
        });
        QVERIFY(tool.write());
        const auto &m = tool.prompter.messages();
        QCOMPARE(m.size(), 2);
        QCOMPARE(m.last().text,
                 QStringLiteral(
                     "The serial port failed; the write stopped. Written and confirmed by the "
                     "controller: Priority Select, AC System, Gens start state, 1# abnormal "
                     "delay, 2# abnormal delay, generator stop delay, over voltage. Sent but not "
                     "confirmed: under voltage. Not sent: Switch delay, Over Close Delay, Miss "
                     "Phase."));
        QCOMPARE(m.last().buttons, PromptButtons::Ok);
    }

    void writeAfterAFileLoadKeepsItems1And3() {
        Sim sim;
        QVERIFY(sim.start({}));
        Tool tool;
        // The controller's own priority (2# main) and contact (normally open).
        QVERIFY(promptedWrite(tool.form.link(), tool.prompter, PriorityItem, 2));
        QVERIFY(promptedWrite(tool.form.link(), tool.prompter, GenContactItem, 0));
        QTemporaryDir files;
        QVERIFY(loadFactoryFile(tool, files));
        tool.prompter.clear();
        QVERIFY(tool.write());
        QCOMPARE(tool.prompter.messages().size(), 1);
        QTRY_COMPARE(sim.items()[PriorityItem], 2);
        QCOMPARE(sim.items()[GenContactItem], 0);
        QCOMPARE(sim.items()[8], 60);
    }

    // A blank unit (every field 0xFF) holds no valid items 1 and 3: after a file load the write
    // offers their factory values; Cancel sends nothing, OK writes the file with them.
    void blankUnitAsksForItems1And3_data() {
        QTest::addColumn<PromptAnswer>("answer");
        QTest::addRow("cancel") << PromptAnswer::Cancel;
        QTest::addRow("factory values") << PromptAnswer::Ok;
    }
    void blankUnitAsksForItems1And3() {
        QFETCH(PromptAnswer, answer);
        Sim sim;
        QVERIFY(sim.start({QStringLiteral("--blank")}));
        QTRY_COMPARE(sim.items()[MissPhaseItem], 0xFFFF);
        Tool tool;
        QTemporaryDir files;
        QVERIFY(loadFactoryFile(tool, files));
        tool.prompter.clear();
        QVERIFY(tool.write({answer}));
        QVERIFY(tool.prompter.messages().size() >= 2);
        QVERIFY2(tool.prompter.messages().at(1).text.contains(QStringLiteral("factory values")),
                 qPrintable(tool.prompter.messages().at(1).text));
        if (answer == PromptAnswer::Cancel) {
            QCOMPARE(tool.prompter.messages().size(), 2);
            QCOMPARE(sim.items()[9], 0xFFFF);
            QCOMPARE(sim.items()[PriorityItem], 0xFFFF);
            return;
        }
        // A new unit's values: the factory priority and the contact the page opens with.
        QTRY_COMPARE(sim.items()[PriorityItem], 3);
        QCOMPARE(sim.items()[GenContactItem], 1);
        QCOMPARE(sim.items()[9], 264);
    }
};

QTEST_MAIN(CheckedWriteSimTest)
#include "test_checked_write_sim.moc"
