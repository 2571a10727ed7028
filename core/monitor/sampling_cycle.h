#pragma once
// The sampling cycle of the test page: each tick of its timer polls the controller
// (functions 10, 11, 4, 5 until the corrections are read, 12) and reports what came back as typed
// readings. No widgets: the test page's view shows the readings, a program without windows may
// print them.

#include "link.h"
#include "replies.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace qmx {

// The status bar's transmit and receive lamps, which follow every exchange of a tick.
enum class LinkLamp { Txd, Rxd };

class SamplingCycle : public QObject {
    Q_OBJECT
public:
    // Graph_Sample_Timer's interval.
    static constexpr int IntervalMs = 1000;

    // Paused until resume(): nothing is polled before the caller says so.
    explicit SamplingCycle(Link &link, QObject *parent = nullptr);

    // The ticks start one interval from now (again from now when they run already).
    void resume();
    // No further tick starts; a tick that runs goes on to its end.
    void pause();
    // Resumed and not paused since: the ticks run, or will once a hold ends.
    bool isRunning() const { return m_wanted; }
    // The timer runs ticks now.
    bool ticking() const { return m_timer.isActive(); }
    // While the port is lent to a link of another's (the test station), no tick starts, whoever
    // resumes: resume() and pause() only note whether the ticks should run, and release() starts
    // them again when they should.
    void hold();
    void release();
    bool held() const { return m_held; }
    int intervalMs() const { return m_timer.interval(); }

    // Corr_Loaded: false until the correction values have been read, and again after each
    // successful correction write, which calls reloadCorrections so that the next tick reads
    // them, and after each change of the port's connection (another unit may answer).
    bool correctionsLoaded() const { return m_correctionsLoaded; }
    void reloadCorrections() { m_correctionsLoaded = false; }
    // The corrections are known already (a test or a bench that starts past the first read):
    // the ticks no longer ask for them.
    void skipCorrections() { m_correctionsLoaded = true; }

    // One tick, as the timer runs it: dropped when another exchange holds the link.
    void onTimer();
    int ticksRun() const { return m_ticksRun; }

signals:
    void tickStarted();
    void tickFinished();
    // Every step of the two link lamps, in order: green while sending or when a reply is taken.
    void linkLampChanged(LinkLamp lamp, bool green);
    // Source 1 or 2: phases A, B, C and the closing voltage, in volts. Fewer than four when a
    // field of 32768 or more ended the reply (and the tick) early.
    void sourceRead(int source, const std::vector<std::uint16_t> &volts);
    void delaysRead(const DelaysReply &delays);
    // The six corrections in item order 11..16; fewer when a field ended the reply early.
    void correctionsRead(const std::vector<std::uint16_t> &values);
    // The same reply's six fields as the unit holds them, 0x8000 or more included (a blank
    // unit's 0xFFFF): for a view that shows what was read and marks what no item takes.
    void correctionFieldsRead(const std::vector<std::uint16_t> &fields);
    void statusRead(const StatusReply &status);
    // A reading this tick asked for did not come whole: no reply, a damaged one, a field of
    // 32768 or more, or the port failed while waiting for it.
    void readingMissed(qmx::Func function);
    // The tick ended because of the port: why (lost, closed, ...).
    void portFailed(qmx::PortError::Kind kind);

private:
    enum class Outcome { Shown, NotShown, EndTick };

    void tick();
    void runPolls();
    Outcome poll(Func f);
    Outcome show(Func f, const ReadResult &r);
    void statusExchange();
    void lamp(LinkLamp l, bool green) { emit linkLampChanged(l, green); }

    Link &m_link;
    QTimer m_timer; // Graph_Sample_Timer
    bool m_correctionsLoaded = false;
    bool m_held = false;
    bool m_wanted = false; // resumed and not paused since, held or not
    int m_ticksRun = 0;
    bool m_inTick = false;
    bool m_deferred = false;
    std::optional<Func> m_asking; // the poll under way, for a port that fails during it
};

} // namespace qmx
