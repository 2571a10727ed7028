#pragma once
// A controller stand-in for link tests: answers each frame through a function the test sets.

#include "memory_port.h"

#include <QTimer>

#include <functional>

class ScriptedPeer : public qmx::PortPeer {
public:
    // Returns the bytes to answer with (empty: silence).
    std::function<QByteArray(const QByteArray &)> answer = [](const QByteArray &b) { return b; };
    int delayMs = 5;
    // The delay for one frame, where it differs by frame; delayMs when unset.
    std::function<int(const QByteArray &)> delayOf;

    void received(const QByteArray &bytes, qmx::MemoryPort &port) override {
        const QByteArray reply = answer(bytes);
        if (reply.isEmpty())
            return;
        QTimer::singleShot(delayOf ? delayOf(bytes) : delayMs, &port,
                           [&port, reply] { port.deliver(reply); });
    }
};
