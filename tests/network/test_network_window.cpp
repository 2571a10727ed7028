// The window with COM5 sent by the operator's port map file to a converter on the loopback
// interface (ser2net raw TCP in front of qmx920-sim's pseudo-terminal; the simulator's own raw TCP
// where ser2net is not installed): the port list and the status bar say where COM5 goes, a
// parameter read and a checked write of a value whose frame holds 0xFF go through, and when the
// converter goes away and comes back on the same address the window says so and reopens COM5.

#include "main_window.h"
#include "parameter_page.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "peers.h"
#include "port_factory.h"
#include "port_status.h"
#include "sim_state.h"
#include "test_prompter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace qmx;
using namespace peers;

namespace {

constexpr int EventTimeoutMs = 15000;

// The simulator on a pseudo-terminal of its own folder (so the window never finds it as a COM
// port of its own), the converter in front of it, and COM5 of the window's port map sent there.
struct Converter {
    QTemporaryDir dir;
    QProcess sim, peer;
    QString pty, location;
    quint16 port = 0;

    QString statePath() const { return dir.filePath(QStringLiteral("state")); }

    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("sim-data")));
        sim.setProcessEnvironment(env);
        dieWithParent(sim);
        const bool viaSer2net = !ser2net().isEmpty();
        QStringList args{"--com",   "4",         "--seed", "5",
                         "--state", statePath(), "--log",  dir.filePath(QStringLiteral("sim.log"))};
        if (!viaSer2net)
            args << "--tcp"
                 << "0";
        sim.start(QStringLiteral(QMX_SIM), args);
        QString out;
        const QRegularExpression ptyRe(QStringLiteral("controller on (\\S+)"));
        const QRegularExpression urlRe(QStringLiteral("serving (\\S+)"));
        if (!QTest::qWaitFor(
                [&] {
                    out += QString::fromUtf8(sim.readAllStandardOutput());
                    return out.contains(QStringLiteral("linked as")) &&
                           (viaSer2net || urlRe.match(out).hasMatch());
                },
                EventTimeoutMs))
            return false;
        pty = ptyRe.match(out).captured(1);
        if (viaSer2net) {
            port = freePort();
            location = startSer2net(peer, dir.path(), pty, port, false);
        } else {
            location = urlRe.match(out).captured(1);
        }
        if (location.isEmpty())
            return false;

        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("tool-data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        QDir().mkpath(dir.filePath(QStringLiteral("config/qmx920")));
        QFile map(dir.filePath(QStringLiteral("config/qmx920/ports.ini")));
        if (!map.open(QIODevice::WriteOnly))
            return false;
        map.write(QStringLiteral("COM5=%1\n").arg(location).toUtf8());
        return true;
    }
    bool viaSer2net() const { return port != 0; }
    void stopPeer() {
        peer.terminate();
        peer.waitForFinished();
    }
    bool restartPeer() { return !startSer2net(peer, dir.path(), pty, port, false).isEmpty(); }

    // Items as the simulator last wrote them down.
    std::map<int, int> items() const { return simStateItems(statePath()); }
    ~Converter() {
        for (QProcess *p : {&peer, &sim}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
};

struct Tool {
    DevicePort port;
    TestPrompter prompter;
    MainWindow form{1, true, port, prompter};

    // The operator picks COM5 from the list (this machine may have a COM1 of its own).
    Tool() {
        form.startUp();
        const int com5 =
            form.control<QComboBox>(QStringLiteral("Com_Combo"))->findText(QStringLiteral("COM5"));
        if (com5 >= 0)
            form.selectPortEntry(com5);
    }
    QLabel *label(const char *name) { return form.control<QLabel>(QString::fromUtf8(name)); }

    // Stop delay away from the simulator's 60 s first, so only a read can bring it back.
    bool read() {
        form.showParamPage();
        form.parameterPage().setPosition(ScrollParam::StopDelay, 1);
        QSignalSpy done(form.findChild<ParameterRead *>(), &ParameterRead::finished);
        QTimer::singleShot(0, form.control<QPushButton>(QStringLiteral("Read_Command")),
                           &QPushButton::click);
        return done.wait(EventTimeoutMs) && label("Stop_Delay")->text() == QStringLiteral("60");
    }
    bool write() {
        QSignalSpy done(form.findChild<ParameterWrite *>(), &ParameterWrite::finished);
        prompter.answer(PromptAnswer::Ok);
        QTimer::singleShot(0, form.control<QPushButton>(QStringLiteral("Write_Command")),
                           &QPushButton::click);
        return done.wait(EventTimeoutMs);
    }
};

} // namespace

class NetworkWindowTest : public QObject {
    Q_OBJECT
private slots:
    void mappedComPortReadsAndWritesThroughTheConverter() {
        Converter converter;
        QVERIFY(converter.start());
        Tool tool;
        QVERIFY(tool.port.isOpen());
        auto *list = tool.form.control<QComboBox>(QStringLiteral("Com_Combo"));
        QCOMPARE(list->currentText(), QStringLiteral("COM5"));
        QCOMPARE(tool.form.portStatus().state(), PortStatus::State::Open);
        // Where COM5 goes, on the port list's entry and in the status bar.
        QVERIFY2(list->itemData(list->currentIndex(), Qt::ToolTipRole)
                     .toString()
                     .contains(converter.location),
                 qPrintable(list->itemData(list->currentIndex(), Qt::ToolTipRole).toString()));
        const QString tip = tool.form.control<QWidget>(QStringLiteral("Hint_Label(5)"))->toolTip();
        QVERIFY2(tip.contains(QStringLiteral("COM5")) && tip.contains(converter.location),
                 qPrintable(tip));

        QVERIFY(tool.read());
        QVERIFY(tool.prompter.messages().isEmpty());

        // Item 9 at 255: its frame holds 0xFF, which the converter passes unchanged.
        QVERIFY(tool.form.parameterPage().setPosition(ScrollParam::OverVolt, 255));
        QVERIFY(tool.write());
        QVERIFY(tool.label("Write_Result_Label")
                    ->text()
                    .startsWith(QStringLiteral("Written and verified ")));
        QTRY_COMPARE_WITH_TIMEOUT(converter.items()[9], 255, EventTimeoutMs);
    }

    void convertersReturnReopensTheMappedPort() {
        Converter converter;
        QVERIFY(converter.start());
        if (!converter.viaSer2net())
            QSKIP("ser2net is not installed here (the set-up script installs it)");
        Tool tool;
        QVERIFY(tool.port.isOpen());

        converter.stopPeer();
        QTRY_COMPARE_WITH_TIMEOUT(tool.form.portStatus().state(), PortStatus::State::Lost,
                                  EventTimeoutMs);
        QVERIFY(!tool.port.isOpen());
        QVERIFY(!tool.form.portMessage()->isHidden());
        QVERIFY2(tool.form.portMessage()->text().startsWith(QStringLiteral("COM5 lost")),
                 qPrintable(tool.form.portMessage()->text()));

        // Back on the same address: reopened without the operator, and a read works again.
        QVERIFY(converter.restartPeer());
        QTRY_COMPARE_WITH_TIMEOUT(tool.form.portStatus().state(), PortStatus::State::Open,
                                  EventTimeoutMs);
        QVERIFY(tool.port.isOpen());
        QVERIFY(tool.form.portMessage()->isHidden());
        QVERIFY(tool.read());
    }
};

QTEST_MAIN(NetworkWindowTest)
#include "test_network_window.moc"
