#pragma once
// The main window on an in-memory port with a scripted prompter, started up as at Continue.

#include "main_window.h"
#include "memory_port.h"
#include "test_prompter.h"

#include <QSet>

#include <memory>

struct FormRig {
    qmx::MemoryPort port;
    TestPrompter prompter;
    std::unique_ptr<qmx::MainWindow> form;

    explicit FormRig(std::uint8_t lang = 0, bool passOk = false, const QSet<int> &ports = {1},
                     bool sampling = false) {
        port.setAvailable(ports);
        form = std::make_unique<qmx::MainWindow>(lang, passOk, port, prompter);
        form->startUp();
        // Nothing answers on this port: keep the sampling cycle out of the way unless asked.
        if (!sampling)
            form->sampling().pause();
    }

    template <class T = QWidget> T *w(const QString &name) const {
        T *c = form->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
};
