#pragma once
// The main window on an in-memory port, with the simulator's controller model behind it and a
// way to answer chosen frames differently.

#include "controller_model.h"
#include "main_form.h"
#include "memory_peer.h"
#include "memory_port.h"
#include "test_prompter.h"

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class OverridingPeer : public qmx::PortPeer {
public:
    explicit OverridingPeer(qmx::sim::MemoryPeer &inner) : m_inner(inner) {}
    // Returns the answer for a frame, or nullopt to let the controller model answer.
    // An empty answer is silence.
    std::function<std::optional<QByteArray>(const QByteArray &)> answer;

    void received(const QByteArray &bytes, qmx::MemoryPort &port) override {
        if (answer) {
            if (const auto a = answer(bytes)) {
                if (!a->isEmpty())
                    QTimer::singleShot(5, &port, [&port, b = *a] { port.deliver(b); });
                return;
            }
        }
        m_inner.received(bytes, port);
    }

private:
    qmx::sim::MemoryPeer &m_inner;
};

struct MonitorRig {
    qmx::MemoryPort port;
    qmx::sim::ControllerModel model;
    qmx::sim::MemoryPeer modelPeer{model};
    OverridingPeer peer{modelPeer};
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
