#pragma once
// The controller link: the shared frame members, CRC register and reply timer, the confirmed
// command exchange (Send_Sub, Send_Com_String), the waits, and the guard that keeps exchanges
// apart.

#include "byte_view.h"
#include "crc.h"
#include "frame.h"
#include "port.h"
#include "prompter.h"

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcWire)

namespace qmx {

class Link : public QObject {
    Q_OBJECT
public:
    // Reply-timer intervals, one per kind of wait.
    static constexpr int EchoWaitMs = 500;
    static constexpr int DataWaitMs = 400;
    static constexpr int StatusWaitMs = 200;
    static constexpr int CommandPauseMs = 1500;
    static constexpr int TriesPerSeries = 3;

    Link(Port &port, Prompter &prompter, std::uint8_t langFlag, QObject *parent = nullptr);

    Port &port() { return m_port; }
    Prompter &prompter() { return m_prompter; }
    std::uint8_t langFlag() const { return m_langFlag; }

    // The shared members of the protocol.
    FrameMembers frame;
    Crc crc;
    bool Rx_Timeout = false;
    bool Rx_OK = false;
    QTimer Rxd_Timer;

    // Reply timer: disable, set the interval, enable, then clear Rx_Timeout.
    void armReplyTimer(int ms);
    // Yields to the event loop (without spinning) until the reply timer has ticked.
    void waitReplyTimer();
    // Yields until done() holds or the reply timer has ticked; true when done() held.
    bool waitUntil(const std::function<bool()> &done);
    void processEventsOnce();

    // Fills the frame members and the CRC register with a read request; returns its six bytes.
    QByteArray buildRequest(Func f);

    // Port operations with the wire trace; they throw PortError as the port does.
    void sendBytes(const QByteArray &bytes);
    QByteArray takeInput();
    void discardInput();

    // One confirmed exchange of the command frame held in `frame`; the outcome is in Rx_OK.
    void Send_Sub();
    // Writes the number in Str1 to the item with function 2: three tries, then Retry/Cancel.
    // A value outside 0..32767 is refused with a message before anything is sent.
    bool Send_Com_String(const QString &Str1, std::uint8_t Addressed);

    // One exchange at a time, for the whole program: an operation holds the link from its first
    // frame to its last wait. A sampling tick that finds it held is dropped; an operator's
    // operation is queued and runs from the main loop as soon as the holder lets go.
    bool busy() const { return m_busy; }
    bool hasQueued() const { return !m_queue.empty(); }
    // Runs op now if the link is free, else queues it; a key already queued is not added twice.
    void runExclusive(const QString &key, std::function<void()> op);
    // Runs op only if the link is free and nothing is queued; returns whether it ran.
    bool tryRunExclusive(const std::function<void()> &op);

    // The program is ending: waits return at once and no queued operation runs.
    void shutdown();
    bool isShutDown() const { return m_shutdown; }

signals:
    void replyTimerTicked();
    void shuttingDown();
    void freed();
    // Send_Com_String's write of value to item was echoed exactly: the controller holds it.
    void writeConfirmed(std::uint8_t item, quint16 value);

private:
    void onReplyTimer();
    void runHeld(const std::function<void()> &op);
    void runNextQueued();
    QString rangeMessage(const QString &text) const;

    struct Queued {
        QString key;
        std::function<void()> op;
    };

    Port &m_port;
    Prompter &m_prompter;
    std::uint8_t m_langFlag;
    std::deque<Queued> m_queue;
    bool m_busy = false;
    bool m_shutdown = false;
};

// Message texts of the link, chosen by the language flag.
QString commFailText(std::uint8_t langFlag);
QString commFailTitle(std::uint8_t langFlag);

} // namespace qmx
