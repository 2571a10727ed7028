// End to end: the real serial port and link against qmx920-sim on a pseudo-terminal, which the
// test fixture started and mapped as COM<QMX_SIM_COM> under this test's XDG_DATA_HOME.

#include "link.h"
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
    int m_com = 0;
    SerialPort *m_port = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
    Link *m_link = nullptr;
};

void TestSimPty::initTestCase() {
    m_com = qEnvironmentVariableIntValue("QMX_SIM_COM");
    QVERIFY2(m_com > 0, "QMX_SIM_COM is not set: run this test through ctest");
    const QFileInfo link(portLinksDir() + QStringLiteral("/COM%1").arg(m_com));
    QVERIFY2(link.isSymLink(), qPrintable(link.filePath() + " is missing"));
    QCOMPARE(deviceForCom(m_com), link.symLinkTarget());
}

void TestSimPty::init() {
    m_port = new SerialPort;
    m_prompter = new ScriptedPrompter;
    m_link = new Link(*m_port, *m_prompter, 1);
    m_port->setCommPort(m_com);
    m_port->setPortOpen(true);
    m_port->setSettings(QStringLiteral("9600,n,8,2"));
}

void TestSimPty::cleanup() {
    delete m_link;
    delete m_prompter;
    delete m_port;
}

void TestSimPty::writeConfirmedInOneTry() {
    QVERIFY(m_link->Send_Com_String(QStringLiteral("220"), 11));
    QVERIFY(m_link->Send_Com_String(QStringLiteral("241"), 12));
    QVERIFY(m_prompter->asked.isEmpty());
    QTRY_COMPARE(readState().value(QStringLiteral("item12")), QStringLiteral("241"));
    QCOMPARE(readState().value(QStringLiteral("item11")), QStringLiteral("220"));
}

void TestSimPty::readOfFunction10Accepted() {
    m_link->discardInput();
    m_link->sendBytes(request(Func::ReadSource1));
    m_link->armReplyTimer(Link::DataWaitMs);
    m_link->waitReplyTimer();
    QCOMPARE(m_port->inBufferCount(), 14);
    const QByteArray reply = m_link->takeInput();
    const auto w = decodeWordFields(view(reply), Func::ReadSource1);
    QCOMPARE(w.check, ReplyCheck::Accepted);
    QCOMPARE(w.values.size(), std::size_t(4));
    for (auto v : w.values)
        QVERIFY(v >= 200 && v <= 240);
}

void TestSimPty::commandCarriedOut() {
    m_link->frame = {1, 13, 0, 4, 0, 0};
    m_link->Rx_OK = false;
    m_link->Send_Sub();
    QVERIFY(m_link->Rx_OK);
    QTRY_COMPARE(readState().value(QStringLiteral("mode")), QStringLiteral("1"));

    m_link->frame = {1, 13, 0, 3, 0, 0};
    m_link->Rx_OK = false;
    m_link->Send_Sub();
    QVERIFY(m_link->Rx_OK);
    QTRY_COMPARE(readState().value(QStringLiteral("mode")), QStringLiteral("0"));
}

void TestSimPty::portReopensOnTheSameLink() {
    m_port->setPortOpen(false);
    m_port->setPortOpen(true);
    m_port->setSettings(QStringLiteral("9600,n,8,2"));
    QVERIFY(m_link->Send_Com_String(QStringLiteral("5"), 6));
}

void TestSimPty::noExchangeOverlapped() {
    QCOMPARE(readState().value(QStringLiteral("interleaved")), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestSimPty)
#include "test_sim_pty.moc"
