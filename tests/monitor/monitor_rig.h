#pragma once
// The test page's operations on an in-memory port, with the simulator's controller model behind
// it and a way to answer chosen frames differently; ticks are run by the tests.

#include "operations_host.h"

struct MonitorRig : OperationsRig {
    OperationsHost *form; // where the main window would stand

    explicit MonitorRig(std::uint8_t lang = 0)
        : OperationsRig(qmx::languageOfFlag(lang)), form(host.get()) {}

    QList<QByteArray> sentFrames() const { return frames(); }

    // The correction boxes as the first reading of function 5 leaves them: what the unit holds,
    // without the tick that would read it. Only then may their values be written.
    void correctionsShown() {
        std::vector<std::uint16_t> held;
        for (std::uint8_t item : qmx::correctionItems())
            held.push_back(model.item(item));
        form->readingsView().corrections().showRead(held);
    }
};
