#pragma once
// Main_Form: the working window with the test page and the controller parameter page, the menu
// bar, the status bar with its clock, the start-up and the exit.

#include "checked_write_prompts.h"
#include "language.h"
#include "layout.h"
#include "link.h"
#include "operation_views.h"
#include "parameter_page.h"
#include "prompter.h"
#include "record_store.h"
#include "tools_context.h"

#include <QMainWindow>
#include <QSize>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QComboBox;
class QLabel;

namespace qmx {

// The program's own light palette, for the application from its start on (the start window
// included) and for the main window.
QPalette designPalette();

class SamplingCycle;
class ReadingsView;
class CorrectionPanel;
class OperatorCommands;
class PortStatus;
class ControllerTools;
class PortReopener;
class UnitRecording;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Outer window sizes of the two pages, in twips.
    static constexpr QSize TestPageTwips{13600, 7605};
    static constexpr QSize ParamPageTwips{9000, 6000};
    static constexpr QSize DesignClientTwips{14175, 7350};
    static constexpr int ClockIntervalMs = 1000;

    MainWindow(std::uint8_t languageCode, bool passwordMatched, Port &port, Prompter &prompter,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The load of the window: port scan and opening, start values of both pages, the test page,
    // the language and the password gating, in this order.
    void startUp();

    void showTestPage();
    void showParamPage();
    void applyLanguage();

    Link &link() { return m_link; }
    // "工具" / "Tools": where the tools beyond the design's pages hang their entries.
    QMenu *toolsMenu() const { return m_menuTools; }
    Prompter &prompter() { return m_prompter; }
    ParameterPage &parameterPage() { return m_page; }
    Language language() const { return m_language; }
    bool passOk() const { return m_passOk; }
    // The port tried by the scan or chosen last.
    std::uint8_t portNumber() const { return m_portNumber; }
    bool onTestPage() const { return m_onTestPage; }
    SamplingCycle &sampling() { return *m_sampling; }
    ReadingsView &readingsView() { return *m_readingsView; }
    CorrectionPanel *correctionPanel() { return m_corrections; }
    OperatorCommands *operatorCommands() { return m_commands; }
    PortStatus &portStatus() { return *m_portStatus; }
    // What every write takes from the window: backups, the port, the version, the read-back.
    WriteContext &writeContext() { return m_writeContext; }
    ControllerTools &tools() { return *m_tools; }
    // The status bar's message about the port (lost, in use), over the address panel; hidden
    // while there is nothing to say.
    QLabel *portMessage() const { return m_portMessage; }
    const OperationViews &views() const { return m_views; }
    // The unit's serial and the records of what the window does to it.
    UnitRecording &recording() { return *m_recording; }
    // "整机序列号…" / "Unit serial…": asks the serial of the unit on the bench.
    void askUnitSerial();

    // A control of the window by its objectName, or nullptr.
    template <class T = QWidget> T *control(const QString &name) const {
        return findChild<T *>(name);
    }

    // Selects an entry of the port list as the operator would, running the port change.
    void selectPortEntry(int index);

    // The port lent to a tool's own link and given back (ToolsContext::lendPort).
    void lendPort(std::function<void()> lent);
    void returnPort();
    bool portLent() const { return m_portLent; }

signals:
    // The operator confirmed the exit: the program is to end now.
    void programEnding();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    ui::Controls buildLayout();
    void buildMenus();
    void changePort();
    void clockTick();
    void exitFromMenu();
    bool confirmExit();
    void endProgram();
    void applyOuterSize(QSize twips);
    void disableCorrections();
    // Where the monitoring and parameter operations attach to the window's controls.
    void attachOperations();
    // What the tools of the tools menu get from the window.
    ToolsContext toolsContext();
    // The site of the last report, the unit's serial and today, for the save dialogs' names.
    NameParts saveNameParts() const;
    // A lost port: said in the status bar, the readings marked old, and reopened on its return.
    void watchThePort();
    void showPortMessage(const QString &message);
    void nameTheReadings(const ui::Controls &made) const;
    void describeForAssistiveTools();
    // Notes in the status bar (Status_Notes, under the boxes), each shown while what it says
    // holds: the window's own, and the tools' lasting notes.
    QLabel *makeStatusNote(const char *name);
    void addStatusNote(QWidget *note);
    void noteMissingReadings();
    void showReadingNote();
    void noteVerifyOff();
    // The records: the recorder, the serial's entry, and the notes of the serial and the store.
    void setUpRecording();
    void showRecordsNote();

    std::uint8_t m_portNumber = 0; // Port_Scan_No
    Language m_language;
    bool m_passOk;
    Prompter &m_prompter;
    Link m_link;
    ui::Controls m_controls;
    OperationViews m_views;
    ParameterPage m_page;
    WriteContext m_writeContext;
    QTimer m_clockTimer; // Timer1: the status bar's clock
    QAction *m_menuTest = nullptr;
    QAction *m_menuPara = nullptr;
    QAction *m_menuExit = nullptr;
    QMenu *m_menuTools = nullptr;
    QSize m_pageTwips = DesignClientTwips;
    bool m_onTestPage = false;
    bool m_ending = false;
    bool m_portLent = false;
    SamplingCycle *m_sampling = nullptr;
    ReadingsView *m_readingsView = nullptr;
    CorrectionPanel *m_corrections = nullptr;
    OperatorCommands *m_commands = nullptr;
    PortStatus *m_portStatus = nullptr;
    ControllerTools *m_tools = nullptr;
    PortReopener *m_reopener = nullptr;
    QLabel *m_portMessage = nullptr;
    QLabel *m_readingNote = nullptr;
    QLabel *m_verifyNote = nullptr;
    UnitRecording *m_recording = nullptr;
    QLabel *m_serialNote = nullptr;
    QLabel *m_recordsNote = nullptr;
    std::optional<StoreProblem> m_storeProblem; // what the store could not do, until it works
    int m_recordsWaiting = 0;                   // for the shared database
    QString m_settingsProblem;        // the shared store's settings file, said once at the start
    QWidget *m_statusNotes = nullptr; // the notes' strip under the status bar's boxes
};

} // namespace qmx
