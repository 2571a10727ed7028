// The real tool on its serial port against qmx920-sim answering with random faults, driven by a
// seeded operator who switches pages, reads, edits, writes, sends commands and saves and loads
// files, often while another operation still waits for the controller. It must never hang, never
// put two exchanges on the line at once, leave every confirmed write in the controller with the
// value the page showed, and keep its memory flat.
//
// Environment: QMX_SIM_DIR (the simulator's sim.log and state), QMX_SOAK_SECONDS (default 120),
// QMX_SOAK_SEED (default 1), QMX_SOAK_REPORT (a file for the figures, optional).

#include "config_commands.h"
#include "correction_panel.h"
#include "main_form.h"
#include "number_text.h"
#include "operator_commands.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "sampling_cycle.h"
#include "serial_port.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace qmx;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true; // freed memory sits in quarantine: RSS says nothing there
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// The longest an operation may take from the click to its end, queueing included. A parameter
// write whose every try fails twice over with two Retries stays well inside it.
constexpr qint64 OperationBoundMs = 60000;
// The longest the link may stay held without letting go.
constexpr qint64 HoldBoundMs = 60000;
constexpr int MaxRetriesInARow = 2;
constexpr double RssMarginMb = 4.0;

int soakSeconds() {
    return qEnvironmentVariableIsSet("QMX_SOAK_SECONDS")
               ? qEnvironmentVariableIntValue("QMX_SOAK_SECONDS")
               : 120;
}

double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

QMap<QString, int> readState(const QString &path) {
    QMap<QString, int> m;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            m.insert(QString::fromLatin1(line.left(eq)), line.mid(eq + 1).toInt());
    }
    return m;
}

// Faults by kind, from the simulator's frame log.
QMap<QString, int> faultsSeen(const QString &log) {
    QMap<QString, int> m;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : f.readAll().split('\n')) {
        int at = line.indexOf("(fault: ");
        QByteArray kinds;
        if (at >= 0)
            kinds = line.mid(at + 8, line.indexOf(')', at) - at - 8);
        else if ((at = line.indexOf("answer withheld [")) >= 0)
            kinds = line.mid(at + 17, line.indexOf(']', at) - at - 17);
        for (const QByteArray &k : kinds.split(','))
            if (!k.isEmpty())
                ++m[QString::fromLatin1(k)];
    }
    return m;
}

// Answers like a patient operator: OK to every question and notice, Retry or Cancel at random
// when a write fails (Cancel after two Retries in a row), files from a scratch folder.
class RulePrompter : public Prompter {
public:
    RulePrompter(QRandomGenerator &rng, const QString &dir) : m_rng(rng), m_dir(dir) {}

    Link *link = nullptr;
    // Called with the item and value of a write that the operator gave up on.
    std::function<void(std::uint8_t, quint16)> onCancelledWrite;
    QMap<QString, int> counts;
    QStringList unexpected;

    PromptAnswer message(PromptIcon, PromptButtons buttons, const QString &text,
                         const QString &) override {
        if (buttons == PromptButtons::RetryCancel && text == commFailText(1)) {
            ++counts[QStringLiteral("write failed")];
            if (m_retries < MaxRetriesInARow && m_rng.bounded(2) == 0) {
                ++m_retries;
                return PromptAnswer::Retry;
            }
            m_retries = 0;
            const FrameMembers &f = link->frame;
            onCancelledWrite(f.Frame_Reg_Lo, quint16(f.Frame_Val_Hi << 8 | f.Frame_Val_Lo));
            return PromptAnswer::Cancel;
        }
        m_retries = 0;
        if (buttons == PromptButtons::OkCancel && text == QStringLiteral("Really write?"))
            ++counts[QStringLiteral("write confirmed by the operator")];
        else if (buttons == PromptButtons::Ok && text == noResponseText(1))
            ++counts[QStringLiteral("no response")];
        else if (buttons == PromptButtons::Ok && text == configLoadedNotice(1))
            ++counts[QStringLiteral("configuration loaded")];
        else
            unexpected << text;
        return PromptAnswer::Ok;
    }
    QString saveFileName(const QString &) override {
        const QString name = fileName(int(m_rng.bounded(3)));
        m_saved.insert(name);
        return name;
    }
    QString openFileName(const QString &) override {
        const QString name = fileName(int(m_rng.bounded(3)));
        return m_saved.contains(name) ? name : QString();
    }
    bool anySaved() const { return !m_saved.isEmpty(); }

private:
    QString fileName(int i) const { return m_dir + QStringLiteral("/soak-%1.Qcf").arg(i); }

    QRandomGenerator &m_rng;
    QString m_dir;
    QSet<QString> m_saved;
    int m_retries = 0;
};

enum class Op { Read, Write, Correction, Command };

// The scripted operator: one action every 100 to 1000 ms, also while an operation waits. At most
// one operation of each kind is under way, so each click has exactly one end to wait for; the
// page and the correction boxes are edited only while no operation that reads them is under way,
// so a confirmed value can be held against what the page shows.
class Operator : public QObject {
public:
    Operator(MainForm &form, RulePrompter &prompter, QRandomGenerator &rng)
        : m_form(form), m_link(form.link()), m_page(form.parameterPage()), m_prompter(prompter),
          m_rng(rng) {
        m_clock.start();
        auto *read = form.findChild<ParameterRead *>();
        auto *write = form.findChild<ParameterWrite *>();
        connect(read, &ParameterRead::finished, this, [this] { done(Op::Read); });
        connect(write, &ParameterWrite::finished, this, [this] { done(Op::Write); });
        connect(form.correctionPanel(), &CorrectionPanel::finished, this,
                [this] { done(Op::Correction); });
        connect(form.operatorCommands(), &OperatorCommands::finished, this,
                [this] { done(Op::Command); });
        connect(&m_link, &Link::writeConfirmed, this, &Operator::confirmed);
        connect(&m_link, &Link::freed, this, [this] { m_lastFree = m_clock.elapsed(); });
        prompter.onCancelledWrite = [this](std::uint8_t item, quint16 value) {
            lastSent[item] = {value, false};
        };
        connect(&m_watchdog, &QTimer::timeout, this, &Operator::watch);
        m_watchdog.start(250);
    }

    void start() { schedule(); }
    void stop() { m_stopping = true; }
    bool anyPending() const { return !m_since.empty(); }

    QStringList failures;
    QMap<QString, int> actions;
    int confirmedWrites = 0;
    qint64 longestOperationMs = 0;
    // Per item, the value of the last write that went out and whether it was confirmed.
    struct Sent {
        quint16 value;
        bool confirmed;
    };
    std::map<int, Sent> lastSent;

private:
    void fail(const QString &why) {
        if (failures.size() < 20)
            failures << QStringLiteral("%1 s: %2").arg(m_clock.elapsed() / 1000.0).arg(why);
    }

    void schedule() {
        if (!m_stopping)
            QTimer::singleShot(int(m_rng.bounded(100, 1000)), this, &Operator::act);
    }

    void done(Op op) {
        const auto it = m_since.find(op);
        if (it == m_since.end()) {
            fail(QStringLiteral("operation %1 ended without being started").arg(int(op)));
            return;
        }
        longestOperationMs = std::max(longestOperationMs, m_clock.elapsed() - it->second.since);
        m_since.erase(it);
    }

    bool pending(Op op) const { return m_since.count(op) != 0; }

    void watch() {
        const qint64 now = m_clock.elapsed();
        for (auto &[op, p] : m_since)
            if (now - p.since > OperationBoundMs && !p.reported) {
                p.reported = true;
                fail(QStringLiteral("operation %1 still running after %2 ms")
                         .arg(int(op))
                         .arg(now - p.since));
            }
        if (!m_link.busy() && !m_link.hasQueued())
            m_lastFree = now;
        else if (now - m_lastFree > HoldBoundMs && !m_holdReported) {
            m_holdReported = true;
            fail(QStringLiteral("the link has not been let go for %1 ms").arg(now - m_lastFree));
        }
    }

    // The value the page (or a correction box) shows for an item, as a write would send it.
    std::optional<quint16> pageValue(int item) const {
        if (item >= CorrectionPanel::FirstItem && item < CorrectionPanel::FirstItem + 6)
            return frameValue(box(item - CorrectionPanel::FirstItem)->text());
        switch (item) {
        case PriorityItem:
            return quint16(m_page.priority());
        case AcSystemItem:
            return quint16(m_page.acIndex());
        case GenContactItem:
            return quint16(m_page.genContact());
        case MissPhaseItem:
            return quint16(m_page.check1());
        }
        for (std::size_t i = 0; i < ScrollParamCount; ++i)
            if (scrollParams[i].item == item)
                return frameValue(m_page.display(ScrollParam(i)));
        return std::nullopt;
    }

    void confirmed(std::uint8_t item, quint16 value) {
        ++confirmedWrites;
        lastSent[item] = {value, true};
        const auto shown = pageValue(item);
        if (!shown || *shown != value)
            fail(QStringLiteral("item %1 confirmed with %2 while the page shows %3")
                     .arg(item)
                     .arg(value)
                     .arg(shown ? QString::number(*shown) : QStringLiteral("nothing")));
    }

    QLineEdit *box(int phase) const {
        static const char *names[] = {"volt1a_corr", "volt1b_corr", "volt1c_corr",
                                      "volt2a_corr", "volt2b_corr", "volt2c_corr"};
        return m_form.control<QLineEdit>(QLatin1String(names[phase]));
    }

    bool click(const char *name, Op op) {
        auto *b = m_form.control<QPushButton>(QString::fromUtf8(name));
        if (!b->isEnabled())
            return false;
        m_since[op] = {m_clock.elapsed(), false};
        ++actions[QString::fromUtf8(name)];
        b->click();
        return true;
    }

    void type(QLineEdit *edit, int value) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::number(value));
        if (edit->text() != QString::number(value))
            fail(QStringLiteral("typing %1 into %2 left \"%3\"")
                     .arg(value)
                     .arg(edit->objectName(), edit->text()));
    }

    int pick(std::initializer_list<int> weights) {
        int total = 0;
        for (int w : weights)
            total += w;
        int r = int(m_rng.bounded(total));
        int i = 0;
        for (int w : weights) {
            if (r < w)
                return i;
            r -= w;
            ++i;
        }
        return i - 1;
    }

    // A load waits while a correction write is under way.
    void editPage() {
        switch (pick({4, 3, 1, 1, 1, 1, 1})) {
        case 0: {
            const auto p = ScrollParam(m_rng.bounded(int(ScrollParamCount)));
            m_page.scrollBar(p)->setValue(int(m_rng.bounded(info(p).min, info(p).max + 1)));
            ++actions[QStringLiteral("scroll bar")];
            break;
        }
        case 1:
            type(m_form.control<QLineEdit>(QStringLiteral("ABNormalⅡ_Delay")),
                 int(m_rng.bounded(info(ScrollParam::Abnormal2).min,
                                   info(ScrollParam::Abnormal2).max + 1)));
            ++actions[QStringLiteral("typed ABNormalⅡ_Delay")];
            break;
        case 2:
            m_form.control<QComboBox>(QStringLiteral("AC_Combo"))
                ->setCurrentIndex(int(m_rng.bounded(AcIndexCount)));
            ++actions[QStringLiteral("AC_Combo")];
            break;
        case 3: {
            static const char *options[] = {"Option1", "Option2", "Option3", "Option4", "Option5"};
            m_form.control<QRadioButton>(QLatin1String(options[m_rng.bounded(5)]))->click();
            ++actions[QStringLiteral("option button")];
            break;
        }
        case 4:
            m_form.control<QCheckBox>(QStringLiteral("Check1"))->click();
            ++actions[QStringLiteral("Check1")];
            break;
        case 5: {
            static const char *presets[] = {"Min_Command", "Max_Command", "Restore_Command"};
            m_form.control<QPushButton>(QLatin1String(presets[m_rng.bounded(3)]))->click();
            ++actions[QStringLiteral("preset")];
            break;
        }
        case 6:
            if (m_prompter.anySaved() && !pending(Op::Correction)) {
                m_form.control<QPushButton>(QStringLiteral("Load_Protect_Command"))->click();
                ++actions[QStringLiteral("Load_Protect_Command")];
            }
            break;
        }
    }

    void act() {
        schedule();
        if (m_stopping)
            return;
        const bool paramBusy = pending(Op::Read) || pending(Op::Write);
        if (m_form.onTestPage()) {
            // Mostly watching: sampling runs while nothing else holds the link.
            switch (pick({2, 1, 3, 2, 1, 1, 5})) {
            case 0:
                m_form.findChild<QAction *>(QStringLiteral("Menu_Set_Para"))->trigger();
                ++actions[QStringLiteral("parameter page")];
                break;
            case 1:
                m_form.control<QPushButton>(QStringLiteral("Save_Protect_Command"))->click();
                ++actions[QStringLiteral("Save_Protect_Command")];
                break;
            case 2:
                if (!pending(Op::Correction)) {
                    type(box(int(m_rng.bounded(6))), int(m_rng.bounded(180, 261)));
                    ++actions[QStringLiteral("typed correction")];
                }
                break;
            case 3:
                if (!pending(Op::Correction)) {
                    static const char *buttons[] = {"write_correct_1A", "write_correct_1B",
                                                    "write_correct_1C", "write_correct_2A",
                                                    "write_correct_2B", "write_correct_2C"};
                    click(buttons[m_rng.bounded(6)], Op::Correction);
                }
                break;
            case 4:
                if (!pending(Op::Correction))
                    click("write_correct", Op::Correction);
                break;
            case 5:
                if (!pending(Op::Command)) {
                    static const char *buttons[] = {"Shut_Button(0)", "Shut_Button(1)",
                                                    "auto_manu(0)", "auto_manu(1)"};
                    click(buttons[m_rng.bounded(4)], Op::Command);
                }
                break;
            default: // watching the page
                break;
            }
            return;
        }
        // The first visit reads, so that every run has read at least once.
        const bool neverRead = actions.value(QStringLiteral("Read_Command")) == 0;
        switch (neverRead ? 2 : pick({1, 1, 3, 3, 3})) {
        case 0:
            m_form.findChild<QAction *>(QStringLiteral("Menu_Graph_Test1"))->trigger();
            ++actions[QStringLiteral("test page")];
            break;
        case 1:
            m_form.control<QPushButton>(QStringLiteral("Save_Protect_Command"))->click();
            ++actions[QStringLiteral("Save_Protect_Command")];
            break;
        case 2:
            if (!paramBusy)
                click("Read_Command", Op::Read);
            break;
        case 3:
            if (!paramBusy) {
                if (m_rng.bounded(2) == 0)
                    editPage();
                click("Write_Command", Op::Write);
            }
            break;
        case 4:
            if (!paramBusy)
                editPage();
            break;
        }
    }

    MainForm &m_form;
    Link &m_link;
    ParameterPage &m_page;
    RulePrompter &m_prompter;
    QRandomGenerator &m_rng;
    QElapsedTimer m_clock;
    QTimer m_watchdog;
    struct Pending {
        qint64 since;
        bool reported;
    };
    std::map<Op, Pending> m_since;
    qint64 m_lastFree = 0;
    bool m_holdReported = false;
    bool m_stopping = false;
};

} // namespace

class SoakTest : public QObject {
    Q_OBJECT
private slots:
    void faultySerialLine();
};

void SoakTest::faultySerialLine() {
    const QString simDir = qEnvironmentVariable("QMX_SIM_DIR");
    QVERIFY2(!simDir.isEmpty(), "QMX_SIM_DIR names the simulator's folder");
    const int seconds = soakSeconds();
    const quint32 seed = qEnvironmentVariableIsSet("QMX_SOAK_SEED")
                             ? quint32(qEnvironmentVariableIntValue("QMX_SOAK_SEED"))
                             : 1;
    QVERIFY(seconds > 0);
    QTemporaryDir files;
    QVERIFY(files.isValid());

    QRandomGenerator rng(seed);
    RulePrompter prompter(rng, files.path());
    SerialPort port;
    MainForm form(1, true, port, prompter);
    prompter.link = &form.link();
    form.startUp();
    QVERIFY2(port.portOpen(), "the simulator is COM1");
    QCOMPARE(form.control<QComboBox>(QStringLiteral("Com_Combo"))->currentText(),
             QStringLiteral("COM1"));

    int ticks = 0;
    connect(&form.sampling(), &SamplingCycle::tickFinished, this, [&ticks] { ++ticks; });

    Operator op(form, prompter, rng);
    // Memory is compared from the end of the warm-up on: fonts, caches and the first files are in.
    const int warmUpMs = std::min(seconds * 1000 / 4, 60000);
    double rssWarm = 0, rssPeak = 0;
    QTimer rssSampler;
    connect(&rssSampler, &QTimer::timeout, this, [&] { rssPeak = std::max(rssPeak, rssMb()); });
    rssSampler.start(5000);
    QTimer::singleShot(warmUpMs, this, [&] { rssWarm = rssMb(); });
    bool over = false;
    QTimer::singleShot(seconds * 1000, this, [&] {
        op.stop();
        over = true;
    });
    op.start();
    QTRY_VERIFY_WITH_TIMEOUT(over, seconds * 1000 + 30000);

    // Let every operation end, then stop sampling and wait for the link to be free.
    QTRY_VERIFY_WITH_TIMEOUT(!op.anyPending(), int(OperationBoundMs));
    form.showParamPage();
    QTRY_VERIFY_WITH_TIMEOUT(!form.link().busy() && !form.link().hasQueued(), 10000);
    const double rssEnd = rssMb();

    const QMap<QString, int> state = readState(simDir + QStringLiteral("/state"));
    const QMap<QString, int> faults = faultsSeen(simDir + QStringLiteral("/sim.log"));
    int checked = 0, checkedCancelled = 0;
    QStringList mismatches;
    for (const auto &[item, sent] : op.lastSent) {
        const QString key = QStringLiteral("item%1").arg(item);
        if (state.value(key, -1) != int(sent.value))
            mismatches << QStringLiteral("%1: %2 %3, controller holds %4")
                              .arg(key)
                              .arg(sent.confirmed ? QStringLiteral("confirmed")
                                                  : QStringLiteral("sent last (cancelled)"))
                              .arg(sent.value)
                              .arg(state.value(key, -1));
        ++(sent.confirmed ? checked : checkedCancelled);
    }
    int faultCount = 0;
    for (int n : faults)
        faultCount += n;
    int operations = 0;
    for (int n : op.actions)
        operations += n;

    QStringList report{
        QStringLiteral("seconds=%1").arg(seconds),
        QStringLiteral("seed=%1").arg(seed),
        QStringLiteral("operations=%1").arg(operations),
        QStringLiteral("ticks=%1").arg(ticks),
        QStringLiteral("confirmed_writes=%1").arg(op.confirmedWrites),
        QStringLiteral("items_checked_confirmed=%1").arg(checked),
        QStringLiteral("items_checked_cancelled=%1").arg(checkedCancelled),
        QStringLiteral("write_failures_prompted=%1").arg(prompter.counts.value("write failed")),
        QStringLiteral("no_response_messages=%1").arg(prompter.counts.value("no response")),
        QStringLiteral("longest_operation_ms=%1").arg(op.longestOperationMs),
        QStringLiteral("interleaved=%1").arg(state.value(QStringLiteral("interleaved"), -1)),
        QStringLiteral("rss_warm_mb=%1").arg(rssWarm, 0, 'f', 1),
        QStringLiteral("rss_peak_mb=%1").arg(rssPeak, 0, 'f', 1),
        QStringLiteral("rss_end_mb=%1").arg(rssEnd, 0, 'f', 1),
        QStringLiteral("faults=%1").arg(faultCount),
    };
    for (auto it = faults.begin(); it != faults.end(); ++it)
        report << QStringLiteral("fault_%1=%2").arg(it.key()).arg(it.value());
    for (auto it = op.actions.begin(); it != op.actions.end(); ++it)
        report << QStringLiteral("action %1=%2").arg(it.key()).arg(it.value());
    for (const QString &line : report)
        qInfo().noquote() << "soak:" << line;
    if (const QString path = qEnvironmentVariable("QMX_SOAK_REPORT"); !path.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(report.join(u'\n').toUtf8() + '\n');
    }

    QVERIFY2(op.failures.isEmpty(), qPrintable(op.failures.join(u'\n')));
    QVERIFY2(prompter.unexpected.isEmpty(), qPrintable(prompter.unexpected.join(u'\n')));
    QCOMPARE(state.value(QStringLiteral("interleaved"), -1), 0);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
    // The run did what it is for: sampling, reads, and confirmed writes that were checked.
    QVERIFY(ticks > 0);
    QVERIFY(op.actions.value(QStringLiteral("Read_Command")) > 0);
    QVERIFY(checked > 0);
    QVERIFY(faultCount > 0);
    if (!Sanitized)
        QVERIFY2(rssEnd - rssWarm <= RssMarginMb,
                 qPrintable(QStringLiteral("resident memory grew from %1 MB to %2 MB")
                                .arg(rssWarm)
                                .arg(rssEnd)));
}

int main(int argc, char **argv) {
    // QtTest ends a test function after five minutes unless told otherwise; a soak runs as long
    // as it is asked to.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((soakSeconds() + 300) * 1000));
    QApplication app(argc, argv);
    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_soak.moc"
