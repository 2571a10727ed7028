// The real tool on its serial port against qmx920-sim answering with random faults, driven by a
// seeded operator who switches pages, reads, edits, writes, sends commands and saves and loads
// files, often while another operation still waits for the controller. The operator also types
// what operators really type (blank-prefixed and full-width text, out-of-range values) and edits
// boxes while a write runs. The tool must never hang, never put two exchanges on the line at once
// (judged from its own record of its exchanges; the simulator's count is reported beside it),
// send every value exactly as the page showed it when its turn came (or refuse it with a message
// naming the box), show every reading exactly as the simulator served it for that very request,
// leave every confirmed write in the controller, and keep its memory flat.
//
// Environment: QMX_SIM_DIR (the simulator's sim.log and state), QMX_SOAK_SECONDS (default 120),
// QMX_SOAK_SEED (default 1), QMX_SOAK_REPORT (a file for the figures, optional),
// QMX_SOAK_LATE_CONTROLLER (set when the simulator answers every request after the tool's wait:
// then no reading may be shown at all, and no fault is injected to be counted).

#include "common_texts.h"
#include "correction_boxes.h"
#include "correction_panel.h"
#include "frame.h"
#include "frame_description.h"
#include "item_words.h"
#include "main_window.h"
#include "operator_commands.h"
#include "overlap_watch.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "readings_view.h"
#include "replies.h"
#include "sampling_cycle.h"
#include "serial_port.h"
#include "texts.h"
#include "write_plan.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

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

    // Called when the operator gives up on the write that went out last.
    std::function<void()> onCancelledWrite;
    // Called when the operator has the backup written back after a write that ended early.
    std::function<void()> onRestore;
    // Whether a refusal that names this box is what the operator's typing asked for.
    std::function<bool(const QString &name)> refusalExpected;
    // Whether a correction box refused for showing no value to write does show none.
    std::function<bool(const QString &message)> unsendableShown;
    QMap<QString, int> counts;
    QStringList unexpected;

    PromptAnswer message(PromptIcon, PromptButtons buttons, const QString &message,
                         const QString &) override {
        const Language en = Language::English;
        if (buttons == PromptButtons::RetryCancel && message == text(Text::CommFail, en)) {
            ++counts[QStringLiteral("write failed")];
            if (m_retries < MaxRetriesInARow && m_rng.bounded(2) == 0) {
                ++m_retries;
                return PromptAnswer::Retry;
            }
            m_retries = 0;
            onCancelledWrite();
            return PromptAnswer::Cancel;
        }
        m_retries = 0;
        static const QRegularExpression refusal(QStringLiteral("^Cannot write: (.+) holds \""));
        static const QRegularExpression saveRefusal(
            QStringLiteral("^Cannot save the configuration: (.+) holds \""));
        const QString offer = text(Text::RestoreOffer, en).section(u'(', 0, 0);
        if (buttons == PromptButtons::OkCancel && message == text(Text::WriteConfirm, en)) {
            ++counts[QStringLiteral("write confirmed by the operator")];
        } else if (buttons == PromptButtons::OkCancel &&
                   (message == text(Text::WriteWithoutBackup, en) ||
                    message.endsWith(u'\n' + text(Text::WriteWithoutBackupAsk, en)))) {
            // No backup (a fault hit the read before the write): sometimes the operator goes on.
            ++counts[QStringLiteral("asked to write without a backup")];
            if (m_rng.bounded(2) == 0) {
                ++counts[QStringLiteral("wrote without a backup")];
                return PromptAnswer::Ok;
            }
            return PromptAnswer::Cancel;
        } else if (buttons == PromptButtons::OkCancel &&
                   message.contains(text(Text::NewUnitWriteOffer, en).section(u':', 0, 0))) {
            // Items 1 and 3 unread after a write without a backup: never guessed here.
            ++counts[QStringLiteral("write kept from guessing items 1 and 3")];
            return PromptAnswer::Cancel;
        } else if (buttons == PromptButtons::Ok &&
                   message.startsWith(text(Text::RestoreIncomplete, en))) {
            // A fault hit the write-back of a backup too: said as such, not as the write's end.
            ++counts[QStringLiteral("backup not put back completely")];
        } else if (buttons == PromptButtons::Ok && message == text(Text::WriteNotVerified, en)) {
            ++counts[QStringLiteral("written, not verified")];
        } else if (buttons == PromptButtons::Ok && (message == text(Text::RestoreVerified, en) ||
                                                    message == text(Text::RestoreUnchecked, en))) {
            ++counts[QStringLiteral("backup written back")];
        } else if (message.contains(text(Text::WrittenAndNot, en).section(u':', 0, 0)) &&
                   !message.startsWith(QStringLiteral("Cannot write:"))) {
            // An early end: what was written and what not, with the offer of the backup when
            // there is one. The operator takes it now and then.
            ++counts[QStringLiteral("write ended early")];
            if (buttons == PromptButtons::OkCancel && message.contains(offer) &&
                m_rng.bounded(3) == 0) {
                ++counts[QStringLiteral("backup write-back chosen")];
                onRestore();
                return PromptAnswer::Ok;
            }
            return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
        } else if (buttons == PromptButtons::Ok && message == text(Text::NoResponse, en)) {
            ++counts[QStringLiteral("no response")];
        } else if (message.startsWith(
                       text(Text::ReadValuesOutOfRange, en).section(QStringLiteral("%1"), 0, 0))) {
            // The simulator's overflow fault: a 16-bit value of 32768 or more in a reply. The
            // offer of a new unit's values in its place is declined: the page stays as it was.
            ++counts[QStringLiteral("read refused a value")];
            return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
        } else if (const auto m = refusal.match(message);
                   m.hasMatch() && refusalExpected(m.captured(1))) {
            const bool midway = message.contains(text(Text::WriteStoppedHere, en));
            ++counts[midway ? QStringLiteral("write stopped at a box typed wrong meanwhile")
                            : QStringLiteral("write refused before sending")];
            // Midway, with the offer of the backup: declined, the page's values stay expected.
            return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Cancel;
        } else if (const auto saved = saveRefusal.match(message);
                   buttons == PromptButtons::Ok && saved.hasMatch() &&
                   refusalExpected(saved.captured(1))) {
            // A box the operator typed wrong (full-width digits, out of range) is not saved.
            ++counts[QStringLiteral("save refused a box typed wrong")];
        } else if (buttons == PromptButtons::Ok && message == text(Text::ConfigLoaded, en)) {
            ++counts[QStringLiteral("configuration loaded")];
        } else if (buttons == PromptButtons::Ok && unsendableShown(message)) {
            // Its reading failed on the faulty line, or came before the port went: never sent.
            ++counts[QStringLiteral("correction write refused: box not read")];
        } else {
            unexpected << message;
        }
        return PromptAnswer::Ok;
    }
    QString saveFileName(const QString &, const QString &) override {
        const QString name = fileName(int(m_rng.bounded(3)));
        m_saved.insert(name);
        return name;
    }
    QString openFileName(const QString &) override {
        const QString name = fileName(int(m_rng.bounded(3)));
        // Only a file a save really wrote: a save refused for a box typed wrong writes none.
        return m_saved.contains(name) && QFileInfo::exists(name) ? name : QString();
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

// What the simulator put on the line for each data reply, from its frame log, in order.
struct Served {
    int atMs; // milliseconds since midnight, as the log stamps it
    QByteArray bytes;
};
QList<Served> servedReplies(const QString &log) {
    QList<Served> out;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3 || parts[1] != "TX")
            continue;
        QByteArray hex;
        for (int i = 2; i < parts.size() && !parts[i].startsWith('('); ++i)
            hex += parts[i];
        const QTime at = QTime::fromString(QString::fromLatin1(parts[0]), u"HH:mm:ss.zzz");
        if (at.isValid())
            out.append({at.msecsSinceStartOfDay(), QByteArray::fromHex(hex)});
    }
    return out;
}

// One reading the test page showed: the function it answered, the values as shown, and the reply
// the link took for that function last, by its own record.
struct Shown {
    int atMs;
    Func function;
    std::vector<int> values;
    QByteArray reply;
};

// The values a served reply gives for its function, as the decoders read them; nullopt when the
// reply cannot be shown at all.
std::optional<std::vector<int>> valuesOf(Func f, const QByteArray &bytes) {
    const auto span = std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                std::size_t(bytes.size()));
    if (f == Func::ReadDelays) {
        const auto d = decodeDelays(span);
        if (!d.ok())
            return std::nullopt;
        return std::vector<int>{d.value.normal1, d.value.normal2, d.value.start};
    }
    if (f == Func::ReadStatus) {
        const auto st = decodeStatus(span);
        if (!st.ok())
            return std::nullopt;
        const StatusReply &v = st.value;
        return std::vector<int>{v.mainSource, v.mode,    v.state1,   v.state2,
                                v.switch1,    v.switch2, v.genStart, v.version};
    }
    const WordFields w = decodeWordFields(span, f);
    if (w.check != ReplyCheck::Accepted)
        return std::nullopt;
    return std::vector<int>(w.values.begin(), w.values.end());
}

// Every reading shown must be the reply the link took for its very request, by the tool's own
// record (never a late answer to another request, never a damaged one), and that reply must be
// one the simulator served, in the order it served them. No clock of the simulator is compared
// with the tool's: a loaded machine delays one process's time stamps against the other's.
QStringList readingsNotServed(const QList<Shown> &shown, const QList<Served> &served) {
    QStringList wrong;
    std::map<int, qsizetype> from; // per function: where in the served replies the last was found
    for (const Shown &r : shown) {
        const int f = int(r.function);
        qsizetype at = -1;
        for (qsizetype i = from[f]; i < served.size() && at < 0; ++i)
            if (served[i].bytes == r.reply)
                at = i;
        const auto expected = r.reply.isEmpty() ? std::nullopt : valuesOf(r.function, r.reply);
        if (at >= 0 && expected && *expected == r.values) {
            from[f] = at;
            continue;
        }
        QStringList v;
        for (int x : r.values)
            v << QString::number(x);
        wrong << QStringLiteral("function %1 shown as [%2] at %3 ms; the reply taken: %4 (%5)")
                     .arg(f)
                     .arg(v.join(u','))
                     .arg(r.atMs)
                     .arg(r.reply.isEmpty() ? QStringLiteral("none")
                                            : QString::fromLatin1(r.reply.toHex(' ')))
                     .arg(at < 0 ? QStringLiteral("not served by the simulator in this order")
                                 : QStringLiteral("values differ"));
    }
    return wrong;
}

// The scripted operator: one action every 100 to 1000 ms, also while an operation waits. At most
// one operation of each kind is under way, so each click has exactly one end to wait for. While a
// write runs, the operator edits only boxes whose items went out at least one frame before or
// come at least two frames later, so each value a write takes is known: what the page shows when
// the item's turn comes.
class Operator : public QObject {
public:
    Operator(MainWindow &form, RulePrompter &prompter, QRandomGenerator &rng,
             const QString &statePath)
        : m_form(form), m_link(form.link()), m_page(form.parameterPage()), m_prompter(prompter),
          m_rng(rng), m_statePath(statePath) {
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
        connect(&m_link, &Link::wire, this, [this](const WireEvent &e) {
            if (pending(Op::Write) || pending(Op::Correction))
                m_wireThisOp.append(e);
            // The reply the link took for a read, by function: what a reading shown came from.
            if (!e.sent && e.fate == RxFate::Taken && e.request.size() == 6)
                m_lastTaken[quint8(e.request[1])] = e.bytes;
            if (e.sent && e.bytes.size() == 8 && e.bytes[1] == char(Func::Write)) {
                m_lastWrite = {quint8(e.bytes[3]),
                               quint16(quint8(e.bytes[4]) << 8 | quint8(e.bytes[5]))};
                m_sentThisOp.insert(quint8(e.bytes[3]));
            }
        });
        SamplingCycle &s = form.sampling();
        connect(&s, &SamplingCycle::sourceRead, this,
                [this](int source, const std::vector<std::uint16_t> &v) {
                    note(source == 1 ? Func::ReadSource1 : Func::ReadSource2, {v.begin(), v.end()});
                });
        connect(&s, &SamplingCycle::correctionsRead, this,
                [this](const std::vector<std::uint16_t> &v) {
                    note(Func::ReadCorrections, {v.begin(), v.end()});
                });
        connect(&s, &SamplingCycle::delaysRead, this, [this](const DelaysReply &d) {
            note(Func::ReadDelays, {d.normal1, d.normal2, d.start});
        });
        connect(&s, &SamplingCycle::statusRead, this, [this](const StatusReply &v) {
            note(Func::ReadStatus, {v.mainSource, v.mode, v.state1, v.state2, v.switch1, v.switch2,
                                    v.genStart, v.version});
        });
        prompter.onCancelledWrite = [this] {
            lastSent[m_lastWrite.first] = {m_lastWrite.second, false};
        };
        prompter.onRestore = [this] {
            // The write's own backup, taken as it began, is the newest.
            const auto list = m_form.writeContext().store.list();
            const auto b = list.isEmpty()
                               ? std::nullopt
                               : m_form.writeContext().store.load(list.first().path, nullptr);
            if (!b) {
                fail(QStringLiteral("a write-back was offered without a backup on disk"));
                return;
            }
            m_restoring = b->values;
        };
        prompter.refusalExpected = [this](const QString &name) { return typedWrong(name); };
        prompter.unsendableShown = [this](const QString &message) {
            if (!message.endsWith(text(CommonText::NothingSent, Language::English)))
                return false;
            const CorrectionBoxes &boxes = m_form.readingsView().corrections();
            for (int phase = 0; phase < CorrectionCount; ++phase)
                if (const QString why = boxes.whyNotSendable(phase);
                    !why.isEmpty() && message.startsWith(why))
                    return true;
            return false;
        };
        connect(&m_watchdog, &QTimer::timeout, this, &Operator::watch);
        m_watchdog.start(250);
    }

    void start() { schedule(); }
    void stop() { m_stopping = true; }
    bool anyPending() const { return !m_since.empty(); }

    QStringList failures;
    QMap<QString, int> actions;
    QList<Shown> shown;
    int confirmedWrites = 0;
    int verifiedWrites = 0;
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

    void note(Func f, std::vector<int> values) {
        shown.append({QTime::currentTime().msecsSinceStartOfDay(), f, std::move(values),
                      m_lastTaken[int(f)]});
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
        if (op == Op::Write || op == Op::Correction)
            checkOutcome(op);
        for (auto it = m_sentThisOp.begin(); it != m_sentThisOp.end();) {
            const bool correction = *it >= FirstCorrectionItem && *it < FirstCorrectionItem + 6;
            if ((op == Op::Correction) == correction && (op == Op::Write || op == Op::Correction))
                it = m_sentThisOp.erase(it);
            else
                ++it;
        }
    }

    bool pending(Op op) const { return m_since.count(op) != 0; }

    // A write is reported complete only when its read-back was answered, and answered with what
    // the controller holds: every read after the last item frame taken whole with its CRC, and
    // the simulator holding each value confirmed.
    void checkOutcome(Op op) {
        const auto *note =
            m_form.control<QLabel>(op == Op::Write ? QStringLiteral("Write_Result_Label")
                                                   : QStringLiteral("Correction_Result_Label"));
        const bool verified =
            !note->isHidden() && note->text().startsWith(QStringLiteral("Written and verified"));
        const QList<WireEvent> wire = std::exchange(m_wireThisOp, {});
        const auto confirmedHere = std::exchange(m_confirmedThisOp, {});
        m_restoring.reset();
        if (!verified)
            return;
        ++verifiedWrites;
        qsizetype last = -1;
        for (qsizetype i = 0; i < wire.size(); ++i)
            if (wire[i].sent && wire[i].bytes.size() == 8)
                last = i;
        int reads = 0;
        std::optional<std::uint8_t> waiting;
        for (qsizetype i = last + 1; i < wire.size(); ++i) {
            const WireEvent &e = wire[i];
            if (e.sent) {
                if (waiting)
                    fail(QStringLiteral("verified although function %1 of the read-back got no "
                                        "reply it took")
                             .arg(*waiting));
                waiting = quint8(e.bytes[1]);
                ++reads;
            } else if (reads == 0) {
                // The last item's echo, or what came after it and was dropped before the first
                // read.
            } else if (!waiting || e.fate != RxFate::Taken ||
                       checkReply(byteSpan(e.bytes), Func(*waiting)) != ReplyCheck::Accepted) {
                fail(QStringLiteral("verified although the read-back received %1 (%2)")
                         .arg(QString::fromLatin1(e.bytes.toHex(' ')),
                              outcomeText(e.fate, Language::English)));
            } else {
                waiting.reset();
            }
        }
        if (waiting || last < 0 || reads != (op == Op::Write ? 2 : 1))
            fail(QStringLiteral("verified with %1 read-back requests, the last unanswered: %2")
                     .arg(reads)
                     .arg(waiting.has_value()));
        const QMap<QString, int> state = readState(m_statePath);
        for (const auto &[item, value] : confirmedHere)
            if (state.value(QStringLiteral("item%1").arg(item), -1) != value)
                fail(QStringLiteral("verified, but the controller holds %1 for item %2, not %3")
                         .arg(state.value(QStringLiteral("item%1").arg(item), -1))
                         .arg(item)
                         .arg(value));
    }

    // What the controller holds now of an item the tool has never read back: the last value
    // sent to it, or its value at the simulator's start.
    quint16 controllerValue(int item) const {
        if (const auto it = lastSent.find(item); it != lastSent.end())
            return it->second.value;
        return item == PriorityItem ? 3 : 1; // I main, normally closed
    }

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

    QLineEdit *box(int phase) const {
        static const char *names[] = {"volt1a_corr", "volt1b_corr", "volt1c_corr",
                                      "volt2a_corr", "volt2b_corr", "volt2c_corr"};
        return m_form.control<QLineEdit>(QLatin1String(names[phase]));
    }
    QLineEdit *abnormal2() const {
        return m_form.control<QLineEdit>(QStringLiteral("ABNormalⅡ_Delay"));
    }

    // The value a box holds as the operator meant it: what was typed into it (nullopt for text
    // that is no value of its item), or, once the program has set it, its plain number.
    std::optional<quint16> meant(QLineEdit *edit) const {
        const auto it = m_typed.find(edit);
        if (it != m_typed.end() && it->second.text == edit->text())
            return it->second.value;
        bool ok = false;
        const int v = edit->text().toInt(&ok);
        return ok ? std::optional<quint16>(quint16(v)) : std::nullopt;
    }

    // The value the page (or a correction box) shows for an item, as the operator meant it.
    std::optional<quint16> pageValue(int item) const {
        if (item >= FirstCorrectionItem && item < FirstCorrectionItem + 6)
            return meant(box(item - FirstCorrectionItem));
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
        if (item == info(ScrollParam::Abnormal2).item)
            return meant(abnormal2());
        if (const auto p = scrollParamOf(std::uint8_t(item)))
            return quint16(m_page.display(*p).toInt());
        return std::nullopt;
    }

    // A refusal names a box: it is expected when the operator left wrong text there.
    bool typedWrong(const QString &name) const {
        for (int i = 0; i < 6; ++i)
            if (itemName(std::uint8_t(FirstCorrectionItem + i), Language::English) == name)
                return !meant(box(i));
        return itemName(info(ScrollParam::Abnormal2).item, Language::English) == name &&
               !meant(abnormal2());
    }

    void confirmed(std::uint8_t item, quint16 value) {
        ++confirmedWrites;
        // What the item had to carry: the backup's value while it is written back; for items 1
        // and 3 not read from this controller, what the controller held; else the page's.
        std::optional<quint16> expected;
        QString source = QStringLiteral("the page shows");
        if (m_restoring) {
            const auto it = m_restoring->items.find(item);
            expected =
                it == m_restoring->items.end() ? std::nullopt : std::optional<quint16>(it->second);
            source = QStringLiteral("the backup holds");
        } else if (pending(Op::Write) &&
                   std::count(hiddenItems().begin(), hiddenItems().end(), item)) {
            expected = controllerValue(item);
            source = QStringLiteral("the controller held");
        } else {
            expected = pageValue(item);
        }
        lastSent[item] = {value, true};
        m_confirmedThisOp[item] = value;
        if (!expected || *expected != value)
            fail(QStringLiteral("item %1 confirmed with %2 while %3 %4")
                     .arg(item)
                     .arg(value)
                     .arg(source)
                     .arg(expected ? QString::number(*expected) : QStringLiteral("nothing")));
    }

    bool click(const char *name, Op op) {
        auto *b = m_form.control<QPushButton>(QString::fromUtf8(name));
        if (!b->isEnabled())
            return false;
        m_since[op] = {m_clock.elapsed(), false};
        if (op == Op::Write) {
            // A note left by an earlier write must not pass for this one's.
            m_form.control<QLabel>(QStringLiteral("Write_Result_Label"))->hide();
        }
        if (op == Op::Correction)
            m_form.control<QLabel>(QStringLiteral("Correction_Result_Label"))->hide();
        ++actions[QString::fromUtf8(name)];
        b->click();
        return true;
    }

    // Types a value from lo..hi as operators do: mostly plain digits, sometimes after a blank of
    // an input method, sometimes in full-width digits or outside what the box's item takes
    // (validLo..validHi). Correction boxes take three typed characters, so longer texts arrive
    // there as a paste would.
    void typeValue(QLineEdit *edit, int lo, int hi, int validLo, int validHi) {
        const int value = int(m_rng.bounded(lo, hi + 1));
        QString text = QString::number(value);
        std::optional<quint16> meantValue = quint16(value);
        switch (pick({6, 2, 1, 1})) {
        case 1: {
            static const char16_t blanks[] = {u'\u3000', u'\u00A0', u'\u2003', u' '};
            text.prepend(QChar(blanks[m_rng.bounded(4)]));
            ++actions[QStringLiteral("typed after a blank")];
            break;
        }
        case 2:
            for (QChar &c : text)
                c = QChar(c.unicode() - u'0' + 0xFF10);
            meantValue = std::nullopt;
            ++actions[QStringLiteral("typed full-width digits")];
            break;
        case 3:
            text = QString::number(m_rng.bounded(2) ? validHi + 1 + int(m_rng.bounded(50))
                                                    : validLo - 1);
            meantValue = std::nullopt;
            ++actions[QStringLiteral("typed out of range")];
            break;
        default:
            break;
        }
        if (edit->validator() && text.size() > 3) {
            edit->setText(text);
        } else {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
            for (QChar c : text) {
                if (c.unicode() < 128) {
                    QTest::keyClick(edit, char(c.unicode()));
                } else {
                    // What a Chinese input method hands the box.
                    QInputMethodEvent commit;
                    commit.setCommitString(QString(c));
                    QApplication::sendEvent(edit, &commit);
                }
            }
        }
        if (edit->text() != text)
            fail(QStringLiteral("typing \"%1\" into %2 left \"%3\"")
                     .arg(text, edit->objectName(), edit->text()));
        m_typed[edit] = {edit->text(), meantValue};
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

    // Whether the running write may have this item's box edited now: it went out before the last
    // frame, or comes at least two frames after it.
    bool editableDuringWrite(int item, const std::vector<int> &order) const {
        const auto at = std::find(order.begin(), order.end(), item);
        if (at == order.end())
            return true;
        int last = -1;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (m_sentThisOp.contains(order[i]))
                last = int(i);
        const int idx = int(at - order.begin());
        return idx < last || idx >= last + 2;
    }

    // An edit in the middle of a running write.
    void editDuringWrite() {
        if (pending(Op::Write)) {
            std::vector<int> order;
            for (int i = 0; i < WriteStepCount; ++i)
                order.push_back(writeItemAt(i));
            if (m_rng.bounded(2) == 0) {
                if (editableDuringWrite(info(ScrollParam::Abnormal2).item, order)) {
                    typeValue(abnormal2(), info(ScrollParam::Abnormal2).min,
                              info(ScrollParam::Abnormal2).max, info(ScrollParam::Abnormal2).min,
                              info(ScrollParam::Abnormal2).max);
                    ++actions[QStringLiteral("edited during a parameter write")];
                }
            } else {
                const auto p = ScrollParam(m_rng.bounded(int(ScrollParamCount)));
                if (editableDuringWrite(info(p).item, order)) {
                    m_page.scrollBar(p)->setValue(int(m_rng.bounded(info(p).min, info(p).max + 1)));
                    ++actions[QStringLiteral("scrolled during a parameter write")];
                }
            }
        }
        if (pending(Op::Correction)) {
            std::vector<int> order;
            for (int i = 0; i < 6; ++i)
                order.push_back(FirstCorrectionItem + i);
            const int phase = int(m_rng.bounded(6));
            // A single write takes its box twice (before and after the question): its own box is
            // left alone while it runs.
            if (editableDuringWrite(FirstCorrectionItem + phase, order) &&
                !(m_singleCorrection && *m_singleCorrection == phase)) {
                typeValue(box(phase), 180, 260, 0, itemInfo(FirstCorrectionItem).max);
                ++actions[QStringLiteral("edited during a correction write")];
            }
        }
    }

    void editPage() {
        switch (pick({4, 3, 1, 1, 1, 1, 1})) {
        case 0: {
            const auto p = ScrollParam(m_rng.bounded(int(ScrollParamCount)));
            m_page.scrollBar(p)->setValue(int(m_rng.bounded(info(p).min, info(p).max + 1)));
            ++actions[QStringLiteral("scroll bar")];
            break;
        }
        case 1:
            typeValue(abnormal2(), info(ScrollParam::Abnormal2).min,
                      info(ScrollParam::Abnormal2).max, info(ScrollParam::Abnormal2).min,
                      info(ScrollParam::Abnormal2).max);
            ++actions[QStringLiteral("typed ABNormalⅡ_Delay")];
            break;
        case 2:
            m_form.control<QComboBox>(QStringLiteral("AC_Combo"))
                ->setCurrentIndex(int(m_rng.bounded(itemInfo(AcSystemItem).max + 1)));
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
            if (m_prompter.anySaved()) {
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
        if ((pending(Op::Write) || pending(Op::Correction)) && m_rng.bounded(3) == 0) {
            editDuringWrite();
            return;
        }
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
                    typeValue(box(int(m_rng.bounded(6))), 180, 260, 0,
                              itemInfo(FirstCorrectionItem).max);
                    ++actions[QStringLiteral("typed correction")];
                }
                break;
            case 3:
                if (!pending(Op::Correction)) {
                    static const char *buttons[] = {"write_correct_1A", "write_correct_1B",
                                                    "write_correct_1C", "write_correct_2A",
                                                    "write_correct_2B", "write_correct_2C"};
                    const int phase = int(m_rng.bounded(6));
                    // A box that shows no value to write is refused whole (the write of all six
                    // shows that): here the operator types one first, as the refusal asks.
                    if (!m_form.readingsView().corrections().whyNotSendable(phase).isEmpty()) {
                        typeValue(box(phase), 180, 260, 0, itemInfo(FirstCorrectionItem).max);
                        ++actions[QStringLiteral("typed correction the box had none of")];
                    }
                    m_singleCorrection = phase;
                    click(buttons[phase], Op::Correction);
                }
                break;
            case 4:
                if (!pending(Op::Correction)) {
                    m_singleCorrection.reset();
                    click("write_correct", Op::Correction);
                }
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

    MainWindow &m_form;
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
    struct Typed {
        QString text;
        std::optional<quint16> value;
    };
    std::map<const QLineEdit *, Typed> m_typed;
    std::pair<std::uint8_t, quint16> m_lastWrite{0, 0};
    QSet<int> m_sentThisOp; // items of the running write already on the line
    std::optional<int> m_singleCorrection;
    QString m_statePath;
    std::optional<ControllerValues> m_restoring; // the backup being written back
    QList<WireEvent> m_wireThisOp;               // of the running write
    std::map<int, QByteArray> m_lastTaken;       // by function
    std::map<int, quint16> m_confirmedThisOp;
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
    MainWindow form(1, true, port, prompter);
    form.startUp();
    QVERIFY2(port.isOpen(), "the simulator is COM1");
    QCOMPARE(form.control<QComboBox>(QStringLiteral("Com_Combo"))->currentText(),
             QStringLiteral("COM1"));

    int ticks = 0;
    connect(&form.sampling(), &SamplingCycle::tickFinished, this, [&ticks] { ++ticks; });
    // Two exchanges at once, judged from the tool's own record of its exchanges.
    const OverlapWatch overlaps(form.link());

    Operator op(form, prompter, rng, simDir + QStringLiteral("/state"));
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
    const QStringList notServed =
        readingsNotServed(op.shown, servedReplies(simDir + QStringLiteral("/sim.log")));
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
        QStringLiteral("readings_checked=%1").arg(op.shown.size()),
        QStringLiteral("readings_not_served=%1").arg(notServed.size()),
        QStringLiteral("confirmed_writes=%1").arg(op.confirmedWrites),
        QStringLiteral("writes_verified=%1").arg(op.verifiedWrites),
        QStringLiteral("writes_not_verified=%1")
            .arg(prompter.counts.value("written, not verified")),
        QStringLiteral("writes_ended_early=%1").arg(prompter.counts.value("write ended early")),
        QStringLiteral("backups_written_back=%1").arg(prompter.counts.value("backup written back")),
        QStringLiteral("asked_to_write_without_backup=%1")
            .arg(prompter.counts.value("asked to write without a backup")),
        QStringLiteral("writes_kept_from_guessing_items_1_and_3=%1")
            .arg(prompter.counts.value("write kept from guessing items 1 and 3")),
        QStringLiteral("items_checked_confirmed=%1").arg(checked),
        QStringLiteral("items_checked_cancelled=%1").arg(checkedCancelled),
        QStringLiteral("write_failures_prompted=%1").arg(prompter.counts.value("write failed")),
        QStringLiteral("no_response_messages=%1").arg(prompter.counts.value("no response")),
        QStringLiteral("reads_refused_a_value=%1")
            .arg(prompter.counts.value("read refused a value")),
        QStringLiteral("writes_refused_before_sending=%1")
            .arg(prompter.counts.value("write refused before sending")),
        QStringLiteral("writes_stopped_at_a_box_typed_wrong=%1")
            .arg(prompter.counts.value("write stopped at a box typed wrong meanwhile")),
        QStringLiteral("longest_operation_ms=%1").arg(op.longestOperationMs),
        QStringLiteral("overlapping_exchanges=%1").arg(overlaps.overlaps()),
        // The simulator's view, by its own arrival clock, which a busy machine delays: a second
        // opinion that is reported, not judged.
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
    QVERIFY2(overlaps.overlaps() == 0, qPrintable(overlaps.found().mid(0, 10).join(u'\n')));
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
    QVERIFY2(notServed.isEmpty(), qPrintable(notServed.mid(0, 10).join(u'\n')));
    // The run did what it is for: sampling, reads, and confirmed writes that were checked.
    QVERIFY(ticks > 0);
    // A controller that always answers after the wait has nothing the tool may show: every reply
    // comes in the wait of another request.
    const bool lateController = qEnvironmentVariableIsSet("QMX_SOAK_LATE_CONTROLLER");
    QVERIFY(lateController ? op.shown.isEmpty() : !op.shown.isEmpty());
    QVERIFY(op.actions.value(QStringLiteral("Read_Command")) > 0);
    QVERIFY(checked > 0);
    QVERIFY(lateController || faultCount > 0);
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
