#pragma once
// The test page's and the parameter page's operations on an in-memory port, without the main
// window: the controls come from the window's layout tables, the operations get their typed
// views, and the simulator's controller model answers behind the port (unless a test scripts an
// answer). The host stands where the main window would, so tests find controls and operations
// by name as before.

#include "config_commands.h"
#include "controller_model.h"
#include "correction_panel.h"
#include "link.h"
#include "link_helpers.h"
#include "main_layout.h"
#include "memory_port.h"
#include "operation_views.h"
#include "operator_commands.h"
#include "parameter_page.h"
#include "parameter_read.h"
#include "parameter_write.h"
#include "port_selection.h"
#include "readings_view.h"
#include "sampling_cycle.h"
#include "scripted_model_peer.h"
#include "test_prompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWidget>

class OperationsHost : public QWidget {
public:
    OperationsHost(qmx::Port &port, qmx::Prompter &prompter, qmx::Language language)
        : m_link(port, this), m_views(build(this)),
          m_page(m_views.parameters, this), m_writeContext{qmx::BackupStore(m_backups.path()),
                                                           QStringLiteral("COM1"),
                                                           &port,
                                                           {},
                                                           true},
          m_sampling(m_link, this), m_view(m_sampling, m_views.testPage, language, this),
          m_corrections(m_link, prompter, language, m_sampling, m_view.corrections(),
                        m_writeContext, m_views.corrections, this),
          m_commands(m_link, prompter, language, m_sampling, m_views.commands, this),
          m_read(m_link, prompter, language, m_page, m_views.parameterRead, this),
          m_write(m_link, prompter, language, m_page, m_writeContext, m_views.parameterWrite, this),
          m_config(prompter, language, m_page, m_views.config, this) {
        // The start values the main window gives both pages.
        auto *ac = m_views.parameters.acSystem;
        if (language == qmx::Language::English)
            ac->addItems({QStringLiteral("Single phase,2 wire"), QStringLiteral("3 phase,4 wire")});
        else
            ac->addItems({QStringLiteral("单相2线"), QStringLiteral("3相4线")});
        m_page.applyFactoryDefaults();
        m_views.parameterWrite.bar->hide();
        m_views.corrections.bar->hide();
        m_view.corrections().showStart(QStringLiteral("220"));
        m_page.setGenContact(qmx::GenContactAtStart);
        m_views.corrections.writeLabel->hide();
    }

    qmx::Link &link() { return m_link; }
    qmx::ParameterPage &parameterPage() { return m_page; }
    qmx::SamplingCycle &sampling() { return m_sampling; }
    qmx::ReadingsView &readingsView() { return m_view; }
    qmx::CorrectionPanel *correctionPanel() { return &m_corrections; }
    qmx::OperatorCommands *operatorCommands() { return &m_commands; }
    const qmx::OperationViews &views() const { return m_views; }
    // Where the writes keep their backups (a folder of the test's own), and whether they verify.
    qmx::WriteContext &writeContext() { return m_writeContext; }

private:
    static qmx::OperationViews build(QWidget *root) {
        qmx::ui::Controls made;
        qmx::ui::build(root, qmx::ui::mainWindowBackground(), made);
        qmx::ui::build(root, qmx::ui::mainWindowLines(), made);
        qmx::ui::build(root, qmx::ui::mainWindowControls(), made);
        return qmx::operationViews(made);
    }

    qmx::Link m_link;
    qmx::OperationViews m_views;
    qmx::ParameterPage m_page;
    QTemporaryDir m_backups;
    qmx::WriteContext m_writeContext;
    qmx::SamplingCycle m_sampling;
    qmx::ReadingsView m_view;
    qmx::CorrectionPanel m_corrections;
    qmx::OperatorCommands m_commands;
    qmx::ParameterRead m_read;
    qmx::ParameterWrite m_write;
    qmx::ConfigCommands m_config;
};

// The host on a memory port with the simulated controller, port 1 open.
struct OperationsRig {
    qmx::MemoryPort port;
    qmx::sim::ControllerModel model;
    ScriptedModelPeer peer{model};
    TestPrompter prompter;
    std::unique_ptr<OperationsHost> host;

    explicit OperationsRig(qmx::Language language = qmx::Language::Chinese) {
        model.setDrift(false);
        port.setAvailable({1});
        port.setPeer(&peer);
        qmx::openingSequence(port, 1);
        host = std::make_unique<OperationsHost>(port, prompter, language);
        port.clearSent();
    }

    template <class T = QWidget> T *w(const QString &name) const {
        T *c = host->findChild<T *>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }

    QList<QByteArray> frames() const { return sentFrames(port); }
};
