/*
 * Shows the start window and, when its continued signal fires, builds the main window with the
 * chosen language code and the password result. Both exitRequested and programEnding are forwarded
 * as ended. start() must be called first, and mainWindowShown hands out the main window once it is
 * shown.
 */
#include "start_procedure.h"

#include "qt_translations.h"

#include <QApplication>

namespace qmx {

StartProcedure::StartProcedure(Port &port, Prompter &prompter,
                               std::optional<PasswordRecord> storedPassword, QObject *parent)
    : QObject(parent), m_port(port), m_prompter(prompter), m_password(std::move(storedPassword)) {}

StartProcedure::~StartProcedure() = default;

void StartProcedure::start() {
    // The program's palette before its first window: the start window too keeps the design's
    // colours on a dark desktop.
    QApplication::setPalette(designPalette());
    // The constructor takes the record by value, so m_password is copied and stays here.
    m_start = std::make_unique<StartWindow>(m_password);
    connect(m_start.get(), &StartWindow::continued, this, &StartProcedure::openMainWindow);
    connect(m_start.get(), &StartWindow::exitRequested, this, &StartProcedure::ended);
    m_start->show();
}

void StartProcedure::openMainWindow(std::uint8_t languageCode, bool passwordMatched) {
    installQtTranslations(languageCode, this);
    m_main = std::make_unique<MainWindow>(languageCode, passwordMatched, m_port, m_prompter);
    connect(m_main.get(), &MainWindow::programEnding, this, &StartProcedure::ended);
    m_main->startUp();
    m_main->show();
    emit mainWindowShown(m_main.get());
}

} // namespace qmx
