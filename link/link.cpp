/*
 * Carries out the confirmed command exchange with the controller over a Port and serializes every
 * operation that uses it. Send_Sub builds the eight-byte command frame from the shared `frame`
 * members, clears stale input, sends it and waits in a nested event loop for an eight-byte echo,
 * leaving the verdict in Rx_OK. Send_Com_String checks the value text, fills `frame`, and repeats
 * Send_Sub in series of three tries with a Retry/Cancel prompt between series. runExclusive,
 * runHeld and runNextQueued keep one operation at a time through m_busy and a FIFO queue. shutdown
 * sets a flag that ends every wait, send and queued run.
 */
#include "link.h"

#include "number_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTime>

// The default level is warnings, so the TX/RX traces below appear only when debug output is
// enabled for this category.
Q_LOGGING_CATEGORY(lcWire, "qmx920.link", QtWarningMsg)

namespace qmx {

namespace {
// Uppercase hex pairs separated by spaces, e.g. bytes 0x01 0xab give "01 AB".
QString hex(const QByteArray &b) {
    return QString::fromLatin1(b.toHex(' ')).toUpper();
}
QString stamp() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}
} // namespace

QString commFailText(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("通讯失败！") : QStringLiteral("Communication fail！");
}

QString commFailTitle(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("写入错误") : QStringLiteral("Write error");
}

Link::Link(Port &port, Prompter &prompter, std::uint8_t langFlag, QObject *parent)
    : QObject(parent), m_port(port), m_prompter(prompter), m_langFlag(langFlag) {
    Rxd_Timer.setObjectName(QStringLiteral("Rxd_Timer"));
    Rxd_Timer.setSingleShot(true);
    Rxd_Timer.setTimerType(Qt::PreciseTimer);
    Rxd_Timer.setInterval(EchoWaitMs);
    connect(&Rxd_Timer, &QTimer::timeout, this, &Link::onReplyTimer);
}

// Sets the flag first, then signals, so that a nested wait loop quits and finds Rx_Timeout already
// true when it checks again.
void Link::onReplyTimer() {
    Rx_Timeout = true;
    Rxd_Timer.stop();
    emit replyTimerTicked();
}

// Rx_Timeout is cleared only after the restart, so a true left over from the previous wait cannot
// end the new wait at once.
void Link::armReplyTimer(int ms) {
    Rxd_Timer.stop();
    Rxd_Timer.setInterval(ms);
    Rxd_Timer.start();
    Rx_Timeout = false;
}

// Rx_Timeout is tested before done(), so a wait whose timer has ticked returns false even if the
// awaited bytes are also in. With an empty done, port bytes are not connected and only the timer
// or shutdown wakes the loop.
bool Link::waitUntil(const std::function<bool()> &done) {
    while (!m_shutdown) {
        if (Rx_Timeout)
            return false;
        if (done && done())
            return true;
        // Sleep in a nested loop until something that can change the answer happens: the reply
        // timer's tick, bytes from the port, or the end of the program. Other events run meanwhile.
        QEventLoop loop;
        connect(this, &Link::replyTimerTicked, &loop, &QEventLoop::quit);
        connect(this, &Link::shuttingDown, &loop, &QEventLoop::quit);
        if (done)
            connect(&m_port, &Port::bytesArrived, &loop, &QEventLoop::quit);
        if (loop.exec() < 0)
            m_shutdown = true; // the application is quitting: no loop will run again
    }
    return false;
}

void Link::waitReplyTimer() {
    waitUntil({});
}

void Link::processEventsOnce() {
    QCoreApplication::processEvents();
}

// Refusing to send after shutdown stops an operation that is still running at its next frame;
// runHeld catches what escapes.
void Link::sendBytes(const QByteArray &bytes) {
    if (m_shutdown)
        throw PortError("program ending");
    m_port.output(bytes);
    qCDebug(lcWire).noquote() << stamp() << "TX" << hex(bytes);
}

QByteArray Link::takeInput() {
    QByteArray b = m_port.input();
    qCDebug(lcWire).noquote() << stamp() << "RX" << hex(b);
    return b;
}

// Only address, function and register are set; the value members keep whatever they held. The CRC
// register takes bytes 4 and 5, the checksum of the six-byte request.
QByteArray Link::buildRequest(Func f) {
    frame.Frame_Addr = ControllerAddress;
    frame.Frame_Func = static_cast<std::uint8_t>(f);
    frame.Frame_Reg_Hi = 0;
    frame.Frame_Reg_Lo = 0;
    const auto request = requestFrame(f);
    crc.Crc_Hi = request[4];
    crc.Crc_Lo = request[5];
    return toByteArray(request);
}

void Link::discardInput() {
    m_port.setInBufferCount(0);
}

// Rx_OK is never cleared here, so callers clear it before each call; an echo that never completes
// leaves their false in place. Input is discarded and pending events run before sending, so stale
// bytes cannot count toward the eight the echo needs.
void Link::Send_Sub() {
    const auto bytes = commandFrame(frame);
    crc.Crc_Hi = bytes[6];
    crc.Crc_Lo = bytes[7];
    Rxd_Timer.stop();
    discardInput();
    processEventsOnce();
    const QByteArray sent = toByteArray(bytes);
    sendBytes(sent);
    armReplyTimer(EchoWaitMs);
    // The echo wait ends as soon as the eighth byte is in; the reply timer keeps running so
    // that callers can wait for its tick as a settling pause.
    const bool complete = waitUntil([this] { return m_port.inBufferCount() == 8; });
    if (complete) {
        const QByteArray echo = takeInput();
        Rx_OK = echoMatches(bytes, byteSpan(echo));
        if (!Rx_OK)
            return;
    }
    if (!m_shutdown)
        takeInput(); // whatever else came is discarded
}

QString Link::rangeMessage(const QString &text) const {
    return m_langFlag == 0
               ? QStringLiteral("数值“%1”无效：只能写入0到32767之间的整数。未发送任何数据。")
                     .arg(text)
               : QStringLiteral("The value \"%1\" cannot be written: only whole numbers from 0 "
                                "to 32767 can be sent. Nothing was sent.")
                     .arg(text);
}

// The value is checked before `frame` is touched: "12.5" rounds half to even to 12, while "40000"
// or "-1" shows the range message and sends nothing. A value of 1000 goes out as high byte 0x03,
// low byte 0xE8. Each try clears input and Rx_OK; after three failed tries Retry starts another
// series of three, and any other answer discards input and returns false.
bool Link::Send_Com_String(const QString &Str1, std::uint8_t Addressed) {
    const auto value = frameValue(Str1);
    if (!value) {
        m_prompter.message(PromptIcon::Information, PromptButtons::Ok, rangeMessage(Str1),
                           m_langFlag == 0 ? QStringLiteral("写入错误")
                                           : QStringLiteral("Write error"));
        return false;
    }
    frame.Frame_Addr = ControllerAddress;
    frame.Frame_Func = static_cast<std::uint8_t>(Func::Write);
    frame.Frame_Reg_Hi = 0;
    frame.Frame_Reg_Lo = Addressed;
    frame.Frame_Val_Hi = static_cast<std::uint8_t>(*value >> 8);
    frame.Frame_Val_Lo = static_cast<std::uint8_t>(*value & 0xFF);
    for (;;) {
        for (int i = 0; i < TriesPerSeries; ++i) {
            if (m_shutdown)
                return false;
            discardInput();
            Rx_OK = false;
            Send_Sub();
            if (Rx_OK) {
                emit writeConfirmed(Addressed, *value);
                return true;
            }
        }
        const PromptAnswer a =
            m_prompter.message(PromptIcon::Exclamation, PromptButtons::RetryCancel,
                               commFailText(m_langFlag), commFailTitle(m_langFlag));
        if (a != PromptAnswer::Retry) {
            discardInput();
            return false;
        }
    }
}

// The next queued operation is started through a zero-delay timer, so it runs from the main loop
// after this call has returned rather than nested inside the one that just finished.
void Link::runHeld(const std::function<void()> &op) {
    m_busy = true;
    try {
        op();
    } catch (const std::exception &e) {
        // Operations handle their own port faults; nothing may cross the event loop.
        qCWarning(lcWire) << "operation ended by" << e.what();
    }
    m_busy = false;
    emit freed();
    if (!m_queue.empty() && !m_shutdown)
        QTimer::singleShot(0, this, &Link::runNextQueued);
}

// Checked again because, between the timer's arming and its firing, another operation may have
// taken the link or the program may be ending.
void Link::runNextQueued() {
    if (m_busy || m_queue.empty() || m_shutdown)
        return;
    Queued q = std::move(m_queue.front());
    m_queue.pop_front();
    runHeld(q.op);
}

// Runs at once only when nothing is queued, so queued operations keep their order. A key is
// compared only with queued entries: two clicks on one button during a busy exchange queue one
// run, but the operation that is currently running does not block its own key.
void Link::runExclusive(const QString &key, std::function<void()> op) {
    if (m_shutdown)
        return;
    if (!m_busy && m_queue.empty()) {
        runHeld(op);
        return;
    }
    for (const Queued &q : m_queue)
        if (q.key == key)
            return;
    m_queue.push_back({key, std::move(op)});
}

// Never queues: a caller that finds the link held simply loses this turn.
bool Link::tryRunExclusive(const std::function<void()> &op) {
    if (m_busy || !m_queue.empty() || m_shutdown)
        return false;
    runHeld(op);
    return true;
}

// The signal makes any nested wait loop quit; it then sees m_shutdown and returns false.
void Link::shutdown() {
    m_shutdown = true;
    m_queue.clear();
    Rxd_Timer.stop();
    emit shuttingDown();
}

} // namespace qmx
