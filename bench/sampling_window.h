#pragma once
// The benchmarks' main window: started up on qmx::SerialPort against the simulator that the
// script put behind COM1, sampling without pause, its messages logged and answered.

#include "logging_prompter.h"
#include "main_window.h"
#include "serial_port.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>

// Lets the program run for ms, as it would with no one at the keyboard.
inline void runFor(qint64 ms) {
    QEventLoop loop;
    QTimer::singleShot(int(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

struct SamplingWindow {
    qmx::SerialPort port;
    LoggingPrompter prompter{qmx::PromptAnswer::Cancel};
    std::unique_ptr<qmx::MainWindow> form;

    // False, said on standard error, when no port opened.
    bool start(std::uint8_t languageCode) {
        form = std::make_unique<qmx::MainWindow>(languageCode, true, port, prompter);
        form->startUp();
        if (port.isOpen())
            return true;
        std::fprintf(stderr, "no port open\n");
        return false;
    }
};
