/*
 * Runs the start procedure: Main shows the start window and wires its Continue and Exit; on
 * Continue, openMainForm installs Qt's translations for the chosen language, builds, starts and
 * shows the main window, then emits mainFormShown; Exit from either window re-emits ended.
 */
#include "module1.h"

#include "qt_translations.h"

namespace qmx {

Module1::Module1(Port &port, Prompter &prompter, std::optional<PasswordRecord> storedPassword,
                 QObject *parent)
    : QObject(parent), m_port(port), m_prompter(prompter), m_password(std::move(storedPassword)) {}

Module1::~Module1() = default;

void Module1::Main() {
    m_start = std::make_unique<FrmLanguage>(m_password);
    connect(m_start.get(), &FrmLanguage::continued, this, &Module1::openMainForm);
    connect(m_start.get(), &FrmLanguage::exitRequested, this, &Module1::ended);
    m_start->show();
}

void Module1::openMainForm(std::uint8_t Lang_Flag, bool Pass_OK) {
    // Installed before the main window is built, so Qt's own texts in it already come out in the
    // chosen language.
    installQtTranslations(Lang_Flag, this);
    m_main = std::make_unique<MainForm>(Lang_Flag, Pass_OK, m_port, m_prompter);
    connect(m_main.get(), &MainForm::programEnding, this, &Module1::ended);
    m_main->startUp();
    m_main->show();
    emit mainFormShown(m_main.get());
}

} // namespace qmx
