#pragma once
// Save config / Load config: the parameter page and the six correction boxes to a configuration
// file chosen through the prompter's file dialogs, and the file's parameters back into the page.
// Only regular files (also behind links) are read or replaced.

#include "config_file.h"
#include "language.h"
#include "parameter_page.h"

#include <QObject>

#include <array>

class QLineEdit;
class QPushButton;

namespace qmx {

class Prompter;

// The page and the correction boxes as a save finds them: the edge where what they show becomes
// the file's record.
struct ConfigSaveInput {
    std::array<QString, CorrectionCount> corrections; // texts of volt1a_corr .. volt2c_corr
    std::array<int, ScrollParamCount> positions{};    // in ScrollParam order
    std::array<QString, ScrollParamCount> displays;   // in ScrollParam order
    int acIndex = 0;
    int check1 = 0;
};

struct ConfigSaveResult {
    QString text;  // the 85 characters, without the line end
    QString error; // why nothing can be saved, in the operator's language
    bool ok() const { return error.isEmpty(); }
};

// The file's text. Each field takes its row's position, or its display where the item's file field
// is the display, or the box's text; a text that is not a whole number from 0 to 99999 (or any
// other value that would not keep its field five digits wide) refuses the save, naming the item.
ConfigSaveResult saveText(const ConfigSaveInput &in, Language l);

struct ConfigControls {
    std::array<QLineEdit *, CorrectionCount> corrections{}; // volt1a_corr .. volt2c_corr
    QPushButton *save = nullptr;                            // Save_Protect_Command
    QPushButton *load = nullptr;                            // Load_Protect_Command
};

class ConfigCommands : public QObject {
    Q_OBJECT
public:
    // Connects itself to Save_Protect_Command and Load_Protect_Command.
    ConfigCommands(Prompter &prompter, Language language, ParameterPage &page,
                   const ConfigControls &controls, QObject *parent = nullptr);

    void chooseFileAndSave();
    void chooseFileAndLoad();

    // The operations behind the clicks, on a file already chosen.
    bool saveTo(const QString &fileName);
    bool loadFrom(const QString &fileName);

signals:
    // The page took the file's values (those it applied): a write of them names the file.
    void fileLoaded(const QString &fileName, const qmx::ControllerValues &applied);

private:
    void tell(const QString &text, const QString &title);

    Prompter &m_prompter;
    Language m_language;
    ParameterPage &m_page;
    std::array<QLineEdit *, CorrectionCount> m_boxes{};
};

} // namespace qmx
