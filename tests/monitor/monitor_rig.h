#pragma once
// The main window on an in-memory port, with the simulator's controller model behind it and a
// way to answer chosen frames differently; ticks are run by the tests.

#include "controller_model.h"
#include "main_form.h"
#include "memory_port.h"
#include "scripted_model_peer.h"
#include "test_prompter.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

struct MonitorRig {
    qmx::MemoryPort port;
    qmx::sim::ControllerModel model;
    ScriptedModelPeer peer{model};
    TestPrompter prompter;
    std::unique_ptr<qmx::MainForm> form;

    explicit MonitorRig(bool passOk = true, std::uint8_t lang = 0) {
        model.setDrift(false);
        port.setAvailable({1});
        port.setPeer(&peer);
        form = std::make_unique<qmx::MainForm>(lang, passOk, port, prompter);
        form->startUp();
        // Tests run ticks themselves.
        form->graphSampleTimer().stop();
        port.clearSent();
    }

    template <class T = QWidget> T *w(const QString &name) const {
        T *c = form->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }

    QList<QByteArray> sentFrames() const {
        QList<QByteArray> out;
        for (const auto &s : port.sent())
            out << s.bytes;
        return out;
    }
};
