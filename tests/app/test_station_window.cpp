// The test station against four units on test fixtures (simulators on pseudo-terminals as COM1
// to COM4, voltages set through their control sockets, a CTest fixture): the plan shown or
// refused before anything runs, the ports with their states, scanned serials, the verdicts and
// marks of a pass, a failed limit, a marginal value and a unit that stops answering, prompts
// answered in any order, an abort, the records, and the main window's sampling held while the
// station has its port. The layout with eight units runs on simulated units in memory.

#include "app_rig.h"
#include "memory_unit.h"
#include "pdf_text.h"
#include "plan_words.h"
#include "port_status.h"
#include "record_store.h"
#include "sampling_cycle.h"
#include "station_tile.h"
#include "station_window.h"
#include "texts.h"
#include "unit_recording.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <memory>

using namespace qmx;

namespace {

const Language En = Language::English;

// Software version, an operator's question, and source I against limits with a margin.
constexpr char PlanText[] = R"(name: Station check
version: 3
steps:
  - name: Software version
    check: {version: "1.2"}
  - name: Lamp check
    prompt: "Is lamp 2# Normal lit?"
  - name: Source I voltages
    measure:
      samples: 2
      limits:
        ua1: {min: 207, max: 253, marginal: 5}
        ub1: [207, 253]
)";

QString simDir(int com) {
    return qEnvironmentVariable("QMX_STATION_SIM_DIR") + QStringLiteral("/com%1").arg(com);
}

// One command to the unit's fixture through its control socket; its answer's first word.
QByteArray fixture(int com, const QByteArray &command) {
    QLocalSocket socket;
    socket.connectToServer(simDir(com) + QStringLiteral("/control.sock"));
    if (!socket.waitForConnected(3000))
        return "not connected";
    socket.write(command + '\n');
    if (!socket.waitForBytesWritten(3000))
        return "not written";
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(3000))
            return "no answer";
    return socket.readLine().split(' ').value(0).trimmed();
}

// The unit's simulator stopped where it is (frames go in, nothing answers) until resumed.
class Silenced {
public:
    explicit Silenced(int com) {
        QFile f(simDir(com) + QStringLiteral("/sim.pid"));
        if (f.open(QIODevice::ReadOnly))
            m_pid = f.readAll().trimmed().toLongLong();
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGSTOP);
    }
    ~Silenced() { resume(); }
    Silenced(const Silenced &) = delete;
    Silenced &operator=(const Silenced &) = delete;
    bool stopped() const { return m_pid > 0; }
    void resume() {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGCONT);
        m_pid = 0;
    }

private:
    qint64 m_pid = 0;
};

QString freshSerial(const QString &tag) {
    return QStringLiteral("%1-%2").arg(tag, QUuid::createUuid().toString(QUuid::Id128).left(8));
}

QString labelText(QWidget *parent, const char *name) {
    auto *l = parent->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

// What keeps the tiles from fitting the window: a scroll bar, a tile cut by the window or
// squeezed below what its contents need. Empty when they fit.
QString notFitting(StationWindow *window) {
    auto *scroll = window->findChild<QScrollArea *>(QStringLiteral("Station_Tiles_Scroll"));
    if (scroll->verticalScrollBar()->isVisible() || scroll->horizontalScrollBar()->isVisible())
        return QStringLiteral("scroll bars");
    const QRect room(QPoint(0, 0), scroll->viewport()->size());
    for (StationTile *t : window->tiles()) {
        const QRect at(t->mapTo(scroll->viewport(), QPoint(0, 0)), t->size());
        if (!room.contains(at))
            return QStringLiteral("%1 at %2,%3 %4x%5 outside %6x%7")
                .arg(t->port())
                .arg(at.x())
                .arg(at.y())
                .arg(at.width())
                .arg(at.height())
                .arg(room.width())
                .arg(room.height());
        if (t->height() < t->minimumSizeHint().height() ||
            t->width() < t->minimumSizeHint().width())
            return QStringLiteral("%1 squeezed to %2x%3 below %4x%5")
                .arg(t->port())
                .arg(t->width())
                .arg(t->height())
                .arg(t->minimumSizeHint().width())
                .arg(t->minimumSizeHint().height());
    }
    return {};
}

// A tile's rows: quantity, value, limits, mark.
QList<QStringList> rows(StationTile *tile) {
    auto *t = tile->findChild<QTableWidget *>(QStringLiteral("Station_Measurements"));
    QList<QStringList> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c)
            row << (t->item(r, c) ? t->item(r, c)->text() : QString());
        out << row;
    }
    return out;
}

QStringList rowOf(StationTile *tile, const QString &quantity) {
    for (const QStringList &row : rows(tile))
        if (row.value(0) == quantity)
            return row;
    return {};
}

QPushButton *button(QWidget *parent, const char *name) {
    return parent->findChild<QPushButton *>(QLatin1String(name));
}

struct StationRig {
    QTemporaryDir dir;
    FormRig main{1, false, {1}, false};
    QSettings windows{dir.filePath(QStringLiteral("windows.ini")), QSettings::IniFormat};
    QSettings station{dir.filePath(QStringLiteral("station.ini")), QSettings::IniFormat};
    StationTool *tool = nullptr;
    StationWindow *window = nullptr;

    // open: how the units' ports open (the simulators on the pseudo-terminals by default).
    explicit StationRig(std::function<std::unique_ptr<Port>(int)> open = {}) {
        Recorder::Options o;
        o.localPath = dir.filePath(QStringLiteral("records.sqlite"));
        main.form->recording().setOptions(o);
        tool = main.form->findChild<StationTool *>();
        if (!tool)
            qFatal("no station tool");
        tool->setSettings(&windows, &station);
        if (open)
            tool->setPortOpener(std::move(open));
        main.form->findChild<QAction *>(QStringLiteral("Station_Menu"))->trigger();
        window = tool->window();
        if (!window)
            qFatal("no station window");
        main.prompter.clear();
    }
    ~StationRig() {
        if (window)
            window->stopAndRecord();
    }

    QString writePlan(const QByteArray &yaml, const QString &name = QStringLiteral("eol.yaml")) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(yaml);
        return f.fileName();
    }
    // Ticks the ports and scans each unit's serial as a scanner types it, Enter at its end.
    void scan(const QList<std::pair<int, QString>> &units) {
        for (const auto &[com, serial] : units) {
            window->tickPort(com, true);
            QLineEdit *box = window->tile(com)->serialBox();
            box->setText(serial);
        }
    }
    std::vector<UnitRecord> records(const QString &serial) {
        if (!main.form->recording().flush(10000))
            return {};
        StoreProblem why;
        auto store = RecordStore::openLocal(dir.filePath(QStringLiteral("records.sqlite")), &why);
        RecordFilter f;
        f.serial = serial;
        f.kind = RecordKind::Test;
        std::vector<UnitRecord> out;
        if (store)
            for (FoundRecord &found :
                 store->page(f, std::nullopt, 100, &why).value_or(std::vector<FoundRecord>{}))
                out.push_back(std::move(found.record));
        return out;
    }
};

} // namespace

class StationWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        for (int com = 1; com <= 4; ++com)
            QCOMPARE(fixture(com, "set ua1=230 ub1=230 uc1=230"), QByteArray("ok"));
    }

    // The plan's name, version and steps show before anything runs; a refused plan says where
    // and why, and nothing can start.
    void thePlanIsShownOrRefused() {
        StationRig rig;
        const QString good = rig.writePlan(PlanText);
        QVERIFY(rig.window->loadPlan(good));
        QCOMPARE(labelText(rig.window, "Station_Plan_Label"),
                 QStringLiteral("Station check, version 3, 3 steps"));
        auto *steps = rig.window->findChild<QListWidget *>(QStringLiteral("Station_Steps_List"));
        QCOMPARE(steps->count(), 3);
        QCOMPARE(steps->item(1)->text(), QStringLiteral("2. Lamp check (prompt)"));

        const QString bad = rig.writePlan("name: Broken\nversion: 1\nsteps:\n"
                                          "  - name: Lamp\n    prompt: Lit?\n    colour: red\n",
                                          QStringLiteral("broken.yaml"));
        QVERIFY(!rig.window->loadPlan(bad));
        QVERIFY(!rig.window->plan());
        const QString refusal = labelText(rig.window, "Station_Plan_Refusal_Label");
        QVERIFY2(refusal.contains(QStringLiteral("broken.yaml:6:5:")), qPrintable(refusal));
        QVERIFY2(refusal.contains(QStringLiteral("\"colour\"")), qPrintable(refusal));
        QCOMPARE(steps->count(), 0);

        rig.scan({{2, QStringLiteral("SN-A")}});
        QVERIFY(!rig.window->start());
        QCOMPARE(rig.main.prompter.messages().size(), 1);
        QCOMPARE(rig.main.prompter.messages().first().text, text(Text::StationNeedsPlan, En));
        QVERIFY(!rig.window->running());
    }

    // Every port of the list with its state; one with nothing behind it cannot be ticked.
    void portsShowTheirStates() {
        const QString ports =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/qmx920/ports");
        QTemporaryDir gone;
        const QString link = ports + QStringLiteral("/COM9");
        QFile::remove(link);
        QVERIFY(QFile::link(gone.filePath(QStringLiteral("unplugged")), link));
        const auto unlink = qScopeGuard([&link] { QFile::remove(link); });

        StationRig rig;
        auto *list = rig.window->findChild<QListWidget *>(QStringLiteral("Station_Ports_List"));
        const auto line = [list](int com) -> QListWidgetItem * {
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(Qt::UserRole).toInt() == com)
                    return list->item(i);
            return nullptr;
        };
        QVERIFY(line(1) && line(2) && line(9));
        QVERIFY2(line(1)->text().startsWith(QStringLiteral("COM1  the main window's port")),
                 qPrintable(line(1)->text()));
        QVERIFY2(line(2)->text().startsWith(QStringLiteral("COM2  ready  /dev/pts/")),
                 qPrintable(line(2)->text()));
        QVERIFY2(line(9)->text().startsWith(QStringLiteral("COM9  not connected")),
                 qPrintable(line(9)->text()));
        QVERIFY(!line(9)->flags().testFlag(Qt::ItemIsEnabled));
        rig.window->tickPort(9, true);
        QVERIFY(!rig.window->tile(9));
        line(2)->setCheckState(Qt::Checked);
        QVERIFY(rig.window->tile(2));
        line(2)->setCheckState(Qt::Unchecked);
        QVERIFY(!rig.window->tile(2));
    }

    // A scanner's Enter moves to the next unit's box, and from the last to Start; a serial given
    // twice or holding a control character is refused where it was typed, and Start names the
    // units still without one.
    void serialsAreScannedAndChecked() {
        StationRig rig;
        QVERIFY(rig.window->loadPlan(rig.writePlan(PlanText)));
        for (int com : {2, 3, 4})
            rig.window->tickPort(com, true);
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window));
        QLineEdit *second = rig.window->tile(2)->serialBox();
        QLineEdit *third = rig.window->tile(3)->serialBox();
        QLineEdit *fourth = rig.window->tile(4)->serialBox();
        second->setFocus();
        QTest::keyClicks(second, QStringLiteral("SN-100"));
        QTest::keyClick(second, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), third);
        QTest::keyClicks(third, QStringLiteral("SN-100"));
        QTest::keyClick(third, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), third);
        QCOMPARE(labelText(rig.window->tile(3), "Station_Serial_Note"),
                 text(Text::StationSerialTwice, En).arg("SN-100", "COM2", "COM3"));
        third->setText(QStringLiteral("SN-101"));
        QTest::keyClick(third, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), fourth);
        QTest::keyClick(fourth, Qt::Key_Return); // an empty box moves on too
        QCOMPARE(QApplication::focusWidget(), button(rig.window, "Station_Start_Command"));
        // Nothing has started on the way.
        QVERIFY(!rig.window->running());

        fourth->setText(QStringLiteral("SN\t102"));
        QVERIFY(!rig.window->start());
        QVERIFY2(rig.main.prompter.messages().last().text.startsWith(QStringLiteral("COM4: ")),
                 qPrintable(rig.main.prompter.messages().last().text));
        fourth->clear();
        QVERIFY(!rig.window->start());
        QCOMPARE(rig.main.prompter.messages().last().text,
                 text(Text::StationSerialMissing, En).arg(QStringLiteral("COM4")));
        QCOMPARE(QApplication::focusWidget(), fourth);
        QVERIFY(!rig.window->running());
    }

    // Four units at once: a pass, a limit failed, a marginal value, and a unit that stops
    // answering; their prompts answered in an order of the test's choosing, none holding
    // another; each recorded; the main window's port (COM1) lent and its sampling held meanwhile.
    void fourUnitsWithTheirOutcomes() {
        QCOMPARE(fixture(1, "set ua1=230 ub1=231"), QByteArray("ok"));
        QCOMPARE(fixture(2, "set ua1=190 ub1=230"), QByteArray("ok"));
        QCOMPARE(fixture(3, "set ua1=250 ub1=230"), QByteArray("ok"));
        QCOMPARE(fixture(4, "set ua1=230 ub1=230"), QByteArray("ok"));
        StationRig rig;
        SamplingCycle &sampling = rig.main.form->sampling();
        sampling.resume();
        QVERIFY(rig.window->loadPlan(rig.writePlan(PlanText)));
        const QStringList serials{freshSerial("PASS"), freshSerial("FAIL"), freshSerial("MARG"),
                                  freshSerial("MUTE")};
        rig.scan({{1, serials[0]}, {2, serials[1]}, {3, serials[2]}, {4, serials[3]}});
        QSignalSpy ended(rig.window, &StationWindow::batchEnded);
        QVERIFY(rig.window->start());

        // The main window lets its port go and holds its sampling while the units run.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.main.port.isOpen(), 10000);
        QVERIFY(sampling.held());
        QVERIFY(!sampling.ticking());
        QVERIFY(!rig.main.w<QComboBox>(QStringLiteral("Com_Combo"))->isEnabled());
        QCOMPARE(rig.main.w<QLabel>(QStringLiteral("Port_Message_Label"))->text(),
                 text(Text::PortLentStatus, En).arg(QStringLiteral("COM1")));
        const qsizetype sentBefore = rig.main.port.sent().size();

        StationTile *pass = rig.window->tile(1), *fail = rig.window->tile(2),
                    *marginal = rig.window->tile(3), *mute = rig.window->tile(4);
        for (StationTile *t : {pass, fail, marginal, mute})
            QTRY_VERIFY_WITH_TIMEOUT(t->asking(), 20000);
        QCOMPARE(labelText(mute, "Station_Question_Label"),
                 QStringLiteral("Is lamp 2# Normal lit?"));
        Silenced mute4(4);
        QVERIFY(mute4.stopped());

        // One unit answered runs to its end while the others still wait for theirs.
        button(marginal, "Station_Yes_Command")->click();
        QTRY_VERIFY_WITH_TIMEOUT(marginal->verdict().has_value(), 20000);
        QVERIFY(pass->asking() && fail->asking() && mute->asking());
        button(mute, "Station_Yes_Command")->click();
        button(fail, "Station_Yes_Command")->click();
        button(pass, "Station_Yes_Command")->click();
        QVERIFY(ended.wait(60000));
        mute4.resume();

        QCOMPARE(labelText(pass, "Station_Verdict_Label"), QStringLiteral("PASS"));
        QCOMPARE(labelText(fail, "Station_Verdict_Label"), QStringLiteral("FAIL"));
        QCOMPARE(labelText(marginal, "Station_Verdict_Label"), QStringLiteral("PASS"));
        QCOMPARE(labelText(mute, "Station_Verdict_Label"), QStringLiteral("ERROR"));
        QCOMPARE(rowOf(pass, "ua1"),
                 (QStringList{"ua1", "230 V", "207 V to 253 V, marginal within 5 V of a limit",
                              "✓ pass"}));
        QCOMPARE(rowOf(fail, "ua1"),
                 (QStringList{"ua1", "190 V", "207 V to 253 V, marginal within 5 V of a limit",
                              "✗ fail"}));
        QCOMPARE(rowOf(marginal, "ua1").value(3), QStringLiteral("! marginal"));
        QCOMPARE(rowOf(mute, "ua1").mid(1),
                 (QStringList{"no reading", "207 V to 253 V, marginal within 5 V of a limit",
                              "✗ error"}));
        QCOMPARE(rowOf(pass, "Lamp check").value(3), QStringLiteral("✓ pass"));
        QCOMPARE(labelText(fail, "Station_Detail_Label"),
                 QStringLiteral("Step 3, \"Source I voltages\": fail, outside its limits"));
        QCOMPARE(labelText(marginal, "Station_Detail_Label"), QStringLiteral("Marginal: ua1"));
        QCOMPARE(labelText(mute, "Station_Detail_Label"),
                 QStringLiteral("Step 3, \"Source I voltages\": error, no reading"));
        QCOMPARE(labelText(pass, "Station_Detail_Label"), QString());
        QCOMPARE(
            fail->findChild<QLabel *>(QStringLiteral("Station_Verdict_Label"))->accessibleName(),
            QStringLiteral("Verdict of COM2: FAIL"));
        QCOMPARE(rig.window->summary(), QStringLiteral("2 passed, 1 failed, 1 in error"));
        QCOMPARE(labelText(rig.window, "Station_Summary_Label"), rig.window->summary());

        // Each unit's run is one test record under its own serial and port.
        const QStringList results{"passed", "failed", "passed", "error"};
        for (int i = 0; i < 4; ++i) {
            const std::vector<UnitRecord> kept = rig.records(serials[i]);
            QCOMPARE(kept.size(), std::size_t(1));
            QCOMPARE(recordResultName(kept[0].result), results[i]);
            QCOMPARE(kept[0].port, QStringLiteral("COM%1").arg(i + 1));
            QVERIFY(kept[0].test);
            QCOMPARE(kept[0].test->steps.size(), std::size_t(3));
            QTRY_COMPARE(labelText(rig.window->tile(i + 1), "Station_Record_Label"),
                         text(Text::StationRecorded, En).arg(kept[0].id));
        }

        // The port came back to the main window, which samples on as before.
        QTRY_VERIFY_WITH_TIMEOUT(rig.main.port.isOpen(), 10000);
        QVERIFY(!sampling.held());
        QVERIFY(sampling.ticking());
        QVERIFY(rig.main.w<QComboBox>(QStringLiteral("Com_Combo"))->isEnabled());
        QVERIFY(rig.main.w<QLabel>(QStringLiteral("Port_Message_Label"))->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(rig.main.port.sent().size() > sentBefore, 10000);
    }

    // An abort ends its unit where it is, recorded as ended early with the step named; the other
    // unit runs on. The next batch keeps the plan and ports and clears the serials.
    void abortOneUnitThenTheNextBatch() {
        StationRig rig;
        QVERIFY(rig.window->loadPlan(rig.writePlan(PlanText)));
        const QString kept = freshSerial("KEPT"), stopped = freshSerial("STOP");
        rig.scan({{2, stopped}, {3, kept}});
        QSignalSpy ended(rig.window, &StationWindow::batchEnded);
        QVERIFY(rig.window->start());
        QVERIFY(rig.main.port.isOpen()); // COM1 is not the station's
        StationTile *a = rig.window->tile(2), *b = rig.window->tile(3);
        QTRY_VERIFY_WITH_TIMEOUT(a->asking() && b->asking(), 20000);
        button(a, "Station_Abort_Command")->click();
        QTRY_VERIFY_WITH_TIMEOUT(a->verdict().has_value(), 10000);
        QCOMPARE(labelText(a, "Station_Verdict_Label"), QStringLiteral("ENDED EARLY"));
        QCOMPARE(labelText(a, "Station_Detail_Label"),
                 QStringLiteral("Step 2, \"Lamp check\": ended early, stopped"));
        QVERIFY(!a->asking());
        QVERIFY(b->asking());
        button(b, "Station_Yes_Command")->click();
        QVERIFY(ended.wait(30000));
        QCOMPARE(rig.window->summary(), QStringLiteral("1 passed, 1 ended early"));
        QCOMPARE(recordResultName(rig.records(stopped).at(0).result),
                 QStringLiteral("ended_early"));
        QCOMPARE(recordResultName(rig.records(kept).at(0).result), QStringLiteral("passed"));

        button(rig.window, "Station_Next_Units_Command")->click();
        QVERIFY(rig.window->plan());
        QCOMPARE(rig.window->tickedPorts(), (std::vector<int>{2, 3}));
        QCOMPARE(a->serialBox()->text(), QString());
        QCOMPARE(b->serialBox()->text(), QString());
        QVERIFY(!b->verdict());
        QVERIFY(button(rig.window, "Station_Start_Command")->isEnabled());
        QVERIFY(rig.window->summary().isEmpty());
    }

    // A certificates folder that cannot be used is refused and nothing changes; one chosen is
    // remembered, and each kept unit's certificate is written into it under its serial, date and
    // verdict, the tile saying where. A tile's "Certificate…" writes its unit's where asked.
    void certificatesOfKeptUnits() {
        StationRig rig;
        QVERIFY(rig.window->loadPlan(rig.writePlan(PlanText)));
        auto *chooseFolder = button(rig.window, "Station_Certificates_Folder_Command");
        rig.main.prompter.answerFile(rig.writePlan("not a folder", QStringLiteral("file")));
        chooseFolder->click();
        QCOMPARE(rig.main.prompter.messages().size(), 1);
        QVERIFY(rig.window->certificatesFolder().isEmpty());
        QCOMPARE(labelText(rig.window, "Station_Certificates_Folder_Label"),
                 QStringLiteral("No certificates folder: certificates are not written by "
                                "themselves."));

        const QString folder = rig.dir.filePath(QStringLiteral("certificates"));
        rig.main.prompter.answerFile(folder);
        chooseFolder->click();
        QCOMPARE(rig.window->certificatesFolder(), folder);
        QCOMPARE(labelText(rig.window, "Station_Certificates_Folder_Label"),
                 QStringLiteral("Certificates go to: %1").arg(QDir::toNativeSeparators(folder)));
        QCOMPARE(rig.station.value(QStringLiteral("station/certificates")).toString(), folder);

        const QString passed = freshSerial("CERT"), stopped = freshSerial("CEND");
        // COM3's unit passes as the fixtures are left; COM2's is stopped.
        rig.scan({{2, stopped}, {3, passed}});
        QSignalSpy ended(rig.window, &StationWindow::batchEnded);
        QVERIFY(rig.window->start());
        StationTile *a = rig.window->tile(3), *b = rig.window->tile(2);
        QTRY_VERIFY_WITH_TIMEOUT(a->asking() && b->asking(), 20000);
        QVERIFY(!button(a, "Station_Certificate_Command")->isEnabled());
        button(b, "Station_Abort_Command")->click();
        button(a, "Station_Yes_Command")->click();
        QVERIFY(ended.wait(30000));

        const QString day = QDate::currentDate().toString(Qt::ISODate);
        const std::pair<StationTile *, QString> expected[] = {
            {a, QStringLiteral("%1-%2-PASS.pdf").arg(passed, day)},
            {b, QStringLiteral("%1-%2-ENDED-EARLY.pdf").arg(stopped, day)}};
        QStringList names;
        for (const auto &[tile, name] : expected) {
            const QString path = QDir(folder).filePath(name);
            QTRY_COMPARE_WITH_TIMEOUT(
                labelText(tile, "Station_Certificate_Label"),
                QStringLiteral("Certificate: %1").arg(QDir::toNativeSeparators(path)), 30000);
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            QCOMPARE(f.read(5), QByteArray("%PDF-"));
            names << name;
        }
        names.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), names);
        QFile first(QDir(folder).filePath(expected[0].second));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(test::pdfText(first.readAll()).contains(passed));

        // The tile's own button: the file the dialog answers.
        auto *certificate = button(a, "Station_Certificate_Command");
        QVERIFY(certificate->isEnabled());
        const QString chosen = rig.dir.filePath(QStringLiteral("chosen.pdf"));
        rig.main.prompter.answerFile(chosen);
        certificate->click();
        QCOMPARE(rig.main.prompter.suggestedNames().last(), expected[0].second);
        QTRY_COMPARE_WITH_TIMEOUT(
            labelText(a, "Station_Certificate_Label"),
            QStringLiteral("Certificate: %1").arg(QDir::toNativeSeparators(chosen)), 30000);
        QFile saved(chosen);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray pdf = saved.readAll();
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(test::pdfText(pdf).contains(passed));
        QVERIFY(certificate->isEnabled());
    }

    // Eight units (simulated in memory) fit a 1280x1024 screen, four a 1024x768 one, whole and
    // without scrolling: while each waits for its operator, and at the end.
    void unitsFitTheScreen_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("units");
        QTest::addRow("1280x1024, eight units") << QSize(1280, 1024) << 8;
        QTest::addRow("1024x768, four units") << QSize(1024, 768) << 4;
    }
    void unitsFitTheScreen() {
        QFETCH(QSize, screen);
        QFETCH(int, units);
        // COM5 to COM8 lead somewhere that is there; their units answer from memory.
        const QString ports =
            qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/qmx920/ports");
        QStringList links;
        const auto unlink = qScopeGuard([&links] {
            for (const QString &l : links)
                QFile::remove(l);
        });
        for (int com = 5; com <= units; ++com) {
            links << ports + QStringLiteral("/COM%1").arg(com);
            QFile::remove(links.last());
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), links.last()));
        }
        StationRig rig([](int) { return sim::memoryUnitPort(); });
        // The window's frame and title bar take about 30 pixels of the screen's height.
        rig.window->resize(screen.width(), screen.height() - 30);
        QVERIFY(rig.window->loadPlan(rig.writePlan(PlanText)));
        QList<std::pair<int, QString>> serials;
        for (int com = 1; com <= units; ++com)
            serials.append({com, QStringLiteral("SN-FIT-%1").arg(com)});
        rig.scan(serials);
        QCOMPARE(int(rig.window->tiles().size()), units);
        QTRY_COMPARE(notFitting(rig.window), QString());
        QSignalSpy ended(rig.window, &StationWindow::batchEnded);
        QVERIFY(rig.window->start());
        for (StationTile *t : rig.window->tiles())
            QTRY_VERIFY_WITH_TIMEOUT(t->asking(), 20000);
        QTRY_COMPARE(notFitting(rig.window), QString());
        for (StationTile *t : rig.window->tiles())
            button(t, "Station_Yes_Command")->click();
        QVERIFY(ended.wait(30000));
        QTRY_COMPARE(notFitting(rig.window), QString());
        QCOMPARE(rig.window->summary(), QStringLiteral("%1 passed").arg(units));
    }

    // Closing while units run asks first; a yes stops them, records them as ended early and
    // closes the window once they have ended.
    void closingWhileUnitsRun() {
        StationRig rig;
        QVERIFY(rig.window->loadPlan(rig.writePlan(PlanText)));
        const QString serial = freshSerial("CLOSE");
        rig.scan({{2, serial}});
        QVERIFY(rig.window->start());
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->tile(2)->asking(), 20000);
        QPointer<StationWindow> window = rig.window;
        QVERIFY(!window->close()); // the question cancelled
        QVERIFY(window->isVisible());
        QVERIFY(window->running());
        rig.main.prompter.answer(PromptAnswer::Ok);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
        rig.window = nullptr;
        const std::vector<UnitRecord> records = rig.records(serial);
        QCOMPARE(records.size(), std::size_t(1));
        QCOMPARE(recordResultName(records[0].result), QStringLiteral("ended_early"));
        QCOMPARE(rig.main.prompter.messages().size(), 2);
    }
};

QTEST_MAIN(StationWindowTest)
#include "test_station_window.moc"
