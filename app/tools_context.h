#pragma once
// What the tools of the "工具" / "Tools" menu take from the main window: the link and the
// sampling cycle, the pages they read, the prompter and the language, and where their entries
// and windows go. They get no more of the window than this.

#include "checked_write_prompts.h"
#include "correction_panel.h"
#include "language.h"
#include "suggested_name.h"

#include <cstdint>
#include <functional>

class QMenu;
class QWidget;

namespace qmx {

class Link;
class ParameterPage;
class Prompter;
class SamplingCycle;
class UnitRecording;

struct ToolsContext {
    QWidget &window; // the parent of the tools' windows and dialogs
    QMenu &menu;     // where the tools hang their entries
    Link &link;
    SamplingCycle &sampling;
    Prompter &prompter;
    Language language;
    ParameterPage &page;
    WriteContext &writes;                  // backups, the port, the version, the read-back
    const CorrectionControls &corrections; // the six boxes of the test page
    const std::uint8_t &portNumber;        // Port_Scan_No, as the window changes it
    UnitRecording &recording;              // the unit's serial, and where its records go
    std::function<void()> showParamPage;
    // Puts a note of a tool into the main window's status bar, where it stays.
    std::function<void(QWidget *)> addStatusNote;
    // What the save dialogs' names are made of now: the site of the last report, the unit's
    // serial, today. None: the dialogs offer no name.
    std::function<NameParts()> nameParts;
    // The main window's own port lent to a tool that opens it on a link of its own (the test
    // station): the sampling is held, the port list disabled and the port closed once no
    // exchange holds the link, then `lent` runs. returnPort opens it again, as another unit may
    // stand there now, and the sampling goes on as it was.
    std::function<void(std::function<void()> lent)> lendPort;
    std::function<void()> returnPort;
    // Runs `work` once the operator has confirmed the program's end, before the window goes.
    std::function<void(std::function<void()> work)> atProgramEnd;
};

} // namespace qmx
