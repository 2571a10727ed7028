#include "screenshot_driver.h"

#include "module1.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace qmx {

namespace {
// Time for the first paints before the screen is grabbed; on the test page also for the clock
// and the first complete sampling tick.
constexpr int SettleMs = 700;
constexpr int TestPageSettleMs = 3500;
} // namespace

ScreenshotDriver::ScreenshotDriver(Module1 &module, QObject *parent)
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
    connect(&m_module, &Module1::mainFormShown, this,
            [this] { announce("test", TestPageSettleMs); });
    announce("start", SettleMs);
}

void ScreenshotDriver::announce(const char *state, int settleMs) {
    // The state and the window's place on the screen, as ImageMagick's WxH+X+Y.
    QTimer::singleShot(settleMs, this, [this, state] {
        QWidget *w = m_module.mainForm() ? static_cast<QWidget *>(m_module.mainForm())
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
        if (auto *form = m_module.mainForm()) {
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
