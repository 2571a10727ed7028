#pragma once
// A hidden mode for the screenshot script: the windows advance one step per line read on
// standard input, and each state is announced on standard output once it has been painted.

#include <QObject>

#include <functional>

class QSocketNotifier;
class QWidget;

namespace qmx {

class StartProcedure;
class MainWindow;

class ScreenshotDriver : public QObject {
    Q_OBJECT
public:
    explicit ScreenshotDriver(StartProcedure &module, QObject *parent = nullptr);
    void start();

private:
    void announce(const char *state, int settleMs, QWidget *window = nullptr);
    void announceAfterTicks(MainWindow *form);
    void next();
    // The page compared with the controller, as the comparison window shows it.
    void showComparison(MainWindow *form);
    // A write whose read-back finds what the controller kept otherwise (the simulator is run with
    // --store-offset), up to the message that names it.
    void writeUntilTheReadBack(MainWindow *form);
    // Announces the state with the widget's place once shown() gives a visible widget.
    void announceWhenShown(const char *state, std::function<QWidget *()> shown);
    void showBusMonitor(MainWindow *form);
    void showTrends(MainWindow *form);
    // The address panel's tooltip: where the port goes.
    void showPortTip(MainWindow *form);
    void writeReport(MainWindow *form);
    // The test station with the plan the script gives and a unit on each of COM1 to COM4: before
    // the start, with their operator's questions open, and at the end.
    void showStation(MainWindow *form);
    void runStation(MainWindow *form);
    void endStation(MainWindow *form);

    StartProcedure &m_module;
    QSocketNotifier *m_stdin = nullptr;
    int m_step = 0;
    int m_ticks = 0;
    bool m_testAnnounced = false;
    bool m_readingSeen = false; // a voltage reply from the controller reached the test page
};

} // namespace qmx
