// End to end: the real serial port and link against qmx920-sim on a pseudo-terminal, which the
// test fixture started and mapped as COM<QMX_SIM_COM> under this test's XDG_DATA_HOME.

#include "link.h"
#include "link_helpers.h"
#include "port_map.h"
#include "replies.h"
#include "scripted_prompter.h"
#include "serial_port.h"
#include "sim_test_util.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace qmx;

namespace {

// Parses the simulator's state file, named by QMX_SIM_STATE, as key=value lines. A line with no
// '=', or one that starts with '=', is skipped. A missing file gives an empty map, so value()
// returns an empty string and a QTRY_COMPARE keeps polling until its timeout.
QMap<QString, QString> readState() {
    QMap<QString, QString> state;
    QFile f(qEnvironmentVariable("QMX_SIM_STATE"));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QByteArray &line : f.readAll().split('\n'))
            if (const int eq = line.indexOf('='); eq > 0)
                state.insert(QString::fromLatin1(line.left(eq)),
                             QString::fromLatin1(line.mid(eq + 1)));
    return state;
}

} // namespace

class TestSimPty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writeConfirmedInOneTry();
    void readOfFunction10Accepted();
    void commandCarriedOut();
    void portReopensOnTheSameLink();
    void noExchangeOverlapped();

private:
    // Writes one item through this test's link and prompter. The prompter keeps every question it
    // is asked in asked.
    bool write(std::uint8_t item, quint16 value) {
        return promptedWrite(*m_link, *m_prompter, item, value);
    }

    int m_com = 0;
    SerialPort *m_port = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
    Link *m_link = nullptr;
};

// Stops the whole run unless QMX_SIM_COM is set, the COM link exists under portLinksDir, and
// deviceForCom resolves that number to the link's own target.
void TestSimPty::initTestCase() {
    m_com = qEnvironmentVariableIntValue("QMX_SIM_COM");
    QVERIFY2(m_com > 0, "QMX_SIM_COM is not set: run this test through ctest");
    const QFileInfo link(portLinksDir() + QStringLiteral("/COM%1").arg(m_com));
    QVERIFY2(link.isSymLink(), qPrintable(link.filePath() + " is missing"));
    QCOMPARE(deviceForCom(m_com), link.symLinkTarget());
}

// Each test gets a fresh port, prompter and link, with the port already open on the simulator's
// COM number.
void TestSimPty::init() {
    m_port = new SerialPort;
    m_prompter = new ScriptedPrompter;
    m_link = new Link(*m_port);
    m_port->open(PortDevice::com(m_com), ControllerLine);
}

// The link was built over the port, so it is deleted before the port.
void TestSimPty::cleanup() {
    delete m_link;
    delete m_prompter;
    delete m_port;
}

void TestSimPty::writeConfirmedInOneTry() {
    QVERIFY(write(11, 220));
    QVERIFY(write(12, 241));
    QVERIFY(m_prompter->asked.isEmpty());
    // The state file is polled until the later write shows in it; the earlier write is then
    // checked only once.
    QTRY_COMPARE(readState().value(QStringLiteral("item12")), QStringLiteral("241"));
    QCOMPARE(readState().value(QStringLiteral("item11")), QStringLiteral("220"));
}

void TestSimPty::readOfFunction10Accepted() {
    const ReadResult read = m_link->read(Func::ReadSource1, Link::DataWaitMs);
    QCOMPARE(read.received, 14);
    const auto w = decodeWordFields(view(read.reply), Func::ReadSource1);
    QCOMPARE(w.check, ReplyCheck::Accepted);
    QCOMPARE(w.values.size(), std::size_t(4));
    for (auto v : w.values)
        QVERIFY(v >= 200 && v <= 240);
}

void TestSimPty::commandCarriedOut() {
    QCOMPARE(m_link->command(commandFrame(Func::Command, 4, 0)), EchoResult::Confirmed);
    QTRY_COMPARE(readState().value(QStringLiteral("mode")), QStringLiteral("1"));

    QCOMPARE(m_link->command(commandFrame(Func::Command, 3, 0)), EchoResult::Confirmed);
    QTRY_COMPARE(readState().value(QStringLiteral("mode")), QStringLiteral("0"));
}

// The same Link object must still write after its port is closed and opened again.
void TestSimPty::portReopensOnTheSameLink() {
    m_port->close();
    m_port->open(PortDevice::com(m_com), ControllerLine);
    QVERIFY(write(6, 5));
}

// QtTest runs private slots in the order they are declared, so this runs after every exchange
// above and reads the simulator's interleaved key.
void TestSimPty::noExchangeOverlapped() {
    QCOMPARE(readState().value(QStringLiteral("interleaved")), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestSimPty)
#include "test_sim_pty.moc"
