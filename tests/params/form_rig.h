#pragma once
// The parameter page's operations on an in-memory port, with the simulated controller behind
// the port and a prompter that the test answers.

#include "operations_host.h"

#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

// Everything the parameter operations may change, to show that a refused one changed nothing.
struct PageState {
    std::array<int, qmx::ScrollParamCount> positions{};
    std::array<QString, qmx::ScrollParamCount> displays;
    int acIndex = 0, check1 = 0;
    qmx::Priority priority{};
    qmx::GenContact gen{};
    QStringList corrections;
    bool operator==(const PageState &) const = default;
};

struct FormRig : OperationsRig {
    OperationsHost &form; // where the main window would stand

    explicit FormRig(std::uint8_t lang = 1)
        : OperationsRig(qmx::languageOfFlag(lang)), form(*host) {
        form.show();
        prompter.clear();
    }

    qmx::ParameterPage &page() { return form.parameterPage(); }
    template <class T = QWidget> T *control(const char *name) {
        return w<T>(QString::fromUtf8(name));
    }
    // Clicks a button from the event loop, as the operator would, so that the test can watch
    // the operation while it waits.
    void clickLater(const char *name) {
        QTimer::singleShot(0, control<QPushButton>(name), &QPushButton::click);
    }
    PageState state() {
        PageState s;
        for (std::size_t i = 0; i < qmx::ScrollParamCount; ++i) {
            s.positions[i] = page().position(qmx::ScrollParam(i));
            s.displays[i] = page().display(qmx::ScrollParam(i));
        }
        s.acIndex = page().acIndex();
        s.check1 = page().check1();
        s.priority = page().priority();
        s.gen = page().genContact();
        for (const char *box : {"volt1a_corr", "volt1b_corr", "volt1c_corr", "volt2a_corr",
                                "volt2b_corr", "volt2c_corr"})
            s.corrections << control<QLineEdit>(box)->text();
        return s;
    }
};
