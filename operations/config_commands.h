#pragma once
// Save config / Load config: the parameter page and the six correction boxes to a configuration
// file chosen through the prompter's file dialogs, and the file's parameters back into the page.
// Only regular files (also behind links) are read or replaced.

#include "config_file.h"
#include "parameter_page.h"

#include <QObject>

#include <array>

class QLineEdit;
class QPushButton;

namespace qmx {

class Prompter;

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

private:
    void apply(const ConfigValues &v);
    void tell(const QString &text, const QString &title);

    Prompter &m_prompter;
    Language m_language;
    ParameterPage &m_page;
    std::array<QLineEdit *, CorrectionCount> m_boxes{};
};

} // namespace qmx
