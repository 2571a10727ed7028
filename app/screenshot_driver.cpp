#include "screenshot_driver.h"

#include "sampling_cycle.h"
#include "start_procedure.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace qmx {

namespace {
// Time for the first paints (and the window manager's frame) before the screen is grabbed.
constexpr int SettleMs = 700;
// The test page is taken with live readings and lamps: after this many complete sampling ticks,
// or after the fallback time when nothing answers.
constexpr int TicksBeforeShot = 2;
constexpr int TicksFallbackMs = 10000;
constexpr int AfterTickSettleMs = 200;
} // namespace

ScreenshotDriver::ScreenshotDriver(StartProcedure &module, QObject *parent)
    : QObject(parent), m_module(module) {}

void ScreenshotDriver::start() {
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, [this] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            m_stdin->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n')
                next();
    });
    connect(&m_module, &StartProcedure::mainWindowShown, this,
            &ScreenshotDriver::announceAfterTicks);
    announce("start", SettleMs);
}

void ScreenshotDriver::announceAfterTicks(MainWindow *form) {
    auto once = [this] {
        if (!std::exchange(m_testAnnounced, true))
            announce("test", AfterTickSettleMs);
    };
    connect(&form->sampling(), &SamplingCycle::tickFinished, this, [this, once] {
        if (++m_ticks == TicksBeforeShot)
            once();
    });
    QTimer::singleShot(TicksFallbackMs, this, once);
}

void ScreenshotDriver::announce(const char *state, int settleMs) {
    // The state and the window's place on the screen, as ImageMagick's WxH+X+Y.
    QTimer::singleShot(settleMs, this, [this, state] {
        QWidget *w = m_module.mainWindow() ? static_cast<QWidget *>(m_module.mainWindow())
                                           : m_module.startWindow();
        const QRect r = w ? w->frameGeometry() : QRect();
        std::printf("%s %dx%d+%d+%d\n", state, r.width(), r.height(), r.x(), r.y());
        std::fflush(stdout);
    });
}

void ScreenshotDriver::next() {
    switch (m_step++) {
    case 0:
        if (auto *start = m_module.startWindow())
            start->control<QPushButton>(QStringLiteral("Command1"))->click();
        break;
    case 1:
        if (auto *form = m_module.mainWindow()) {
            form->showParamPage();
            announce("param", SettleMs);
        }
        break;
    default:
        QCoreApplication::exit(0);
        break;
    }
}

} // namespace qmx
