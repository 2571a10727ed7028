#pragma once
// A hidden mode for the screenshot script: the windows advance one step per line read on
// standard input, and each state is announced on standard output once it has been painted.

#include <QObject>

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
    void showBusMonitor(MainWindow *form);
    void showTrends(MainWindow *form);
    void writeReport(MainWindow *form);

    StartProcedure &m_module;
    QSocketNotifier *m_stdin = nullptr;
    int m_step = 0;
    int m_ticks = 0;
    bool m_testAnnounced = false;
};

} // namespace qmx
