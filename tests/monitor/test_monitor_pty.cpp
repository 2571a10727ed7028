// The real tool against qmx920-sim on a pseudo-terminal: what the test page shows after start is
// what the simulator served, as its frame log records it.

#include "controls.h"
#include "lamp_colours.h"
#include "main_window.h"
#include "sampling_cycle.h"
#include "serial_port.h"
#include "test_prompter.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qmx;

namespace {
// The last answer of the simulator to a read function, from its frame log.
QByteArray lastServed(const QString &log, std::uint8_t function) {
    // Returns an empty array when the log cannot be opened or holds no matching answer, which
    // fails the check after the reads below.
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray last;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Only lines with at least three space-separated fields whose second field is "TX" are
        // kept; every field after that is taken as hex bytes of one frame.
        if (parts.size() < 3 || parts[1] != "TX")
            continue;
        const QByteArray bytes = QByteArray::fromHex(parts.mid(2).join());
        // A frame counts only if its length equals the reply length for that function and byte 1
        // is the function. Later matches overwrite earlier ones, so the last answer in the log
        // wins.
        if (bytes.size() == int(replyLength(Func(function))) && std::uint8_t(bytes[1]) == function)
            last = bytes;
    }
    return last;
}
int word(const QByteArray &r, int at) {
    // Big-endian 16-bit word at offset `at`: bytes 0x00 0xE6 give 230.
    return std::uint8_t(r[at]) << 8 | std::uint8_t(r[at + 1]);
}
} // namespace

class MonitorPtyTest : public QObject {
    Q_OBJECT
private slots:
    void testPageShowsWhatTheSimulatorServes() {
        // When QMX_SIM_DIR is unset, the path becomes "/sim.log".
        const QString log = qEnvironmentVariable("QMX_SIM_DIR") + "/sim.log";
        SerialPort port;
        TestPrompter prompter;
        MainWindow form(1, true, port, prompter);
        form.startUp();
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(form.findChild<QComboBox *>("Com_Combo")->currentText(), QStringLiteral("COM1"));
        QVERIFY(port.isOpen());
        SamplingCycle &s = form.sampling();
        QSignalSpy ticks(&s, &SamplingCycle::tickFinished);
        // Waits up to 10 s for at least two finished sampling ticks before the log is read.
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 10000);
        form.sampling().pause();
        // If an exchange is still running after the pause, its tick is waited out, so the log's
        // last answers are the ones the page shows.
        if (form.link().busy())
            QVERIFY(ticks.wait(5000));

        const QByteArray v1 = lastServed(log, 10), v2 = lastServed(log, 11);
        const QByteArray d = lastServed(log, 4), c = lastServed(log, 5), st = lastServed(log, 12);
        QVERIFY(!v1.isEmpty() && !v2.isEmpty() && !d.isEmpty() && !c.isEmpty() && !st.isEmpty());
        // Any named widget that is not a QLabel is taken to be a QLineEdit.
        auto text = [&](const char *name) {
            QWidget *w = form.findChild<QWidget *>(name);
            if (auto *l = qobject_cast<QLabel *>(w))
                return l->text();
            return qobject_cast<QLineEdit *>(w)->text();
        };
        const char *source1[] = {"Us1_Label(0)", "Us1_Label(1)", "Us1_Label(2)", "Ut1_Label(1)"};
        const char *source2[] = {"Us2_Label(0)", "Us2_Label(1)", "Us2_Label(2)", "Ut2_Label(1)"};
        for (int i = 0; i < 4; ++i) {
            // Four words from byte 4 on: i = 0 reads bytes 4 and 5, i = 3 reads bytes 10 and 11.
            QCOMPARE(text(source1[i]), QString::number(word(v1, 4 + 2 * i)));
            QCOMPARE(text(source2[i]), QString::number(word(v2, 4 + 2 * i)));
        }
        QCOMPARE(text("Normal1_Delay"), QString::number(std::uint8_t(d[4])));
        QCOMPARE(text("Start_Delay"), QString::number(std::uint8_t(d[6])));
        QCOMPARE(text("volt2c_corr"), QString::number(word(c, 14)));
        // Byte 11 is shown in tenths with one decimal: 123 gives "12.3".
        QCOMPARE(text("Label73"), QString::number(std::uint8_t(st[11]) / 10.0, 'f', 1));
        StatusReply sr{std::uint8_t(st[4]),  std::uint8_t(st[5]), std::uint8_t(st[6]),
                       std::uint8_t(st[7]),  std::uint8_t(st[8]), std::uint8_t(st[9]),
                       std::uint8_t(st[10]), std::uint8_t(st[11])};
        // Each lamp's colour must equal the one derived from the served status bytes 4 to 11.
        for (const LampColour &l : statusLampColours(transferStatus(sr)))
            QCOMPARE(lampColour(form.findChild<QWidget *>(qname(l.name))), l.colour);
    }
};

QTEST_MAIN(MonitorPtyTest)
#include "test_monitor_pty.moc"
