#pragma once
// StartProcedure: the start procedure. Main shows the start window; its Continue creates the main
// window with the login's two values; Exit or the main window's exit ends the program.

#include "main_window.h"
#include "start_window.h"

#include <QObject>

#include <memory>

namespace qmx {

class StartProcedure : public QObject {
    Q_OBJECT
public:
    StartProcedure(Port &port, Prompter &prompter, std::optional<PasswordRecord> storedPassword,
                   QObject *parent = nullptr);
    ~StartProcedure() override;

    void start();

    StartWindow *startWindow() const { return m_start.get(); }
    MainWindow *mainWindow() const { return m_main.get(); }

signals:
    // The program is to end now.
    void ended();
    void mainWindowShown(qmx::MainWindow *form);

private:
    void openMainWindow(std::uint8_t languageCode, bool passwordMatched);

    Port &m_port;
    Prompter &m_prompter;
    std::optional<PasswordRecord> m_password;
    std::unique_ptr<StartWindow> m_start;
    std::unique_ptr<MainWindow> m_main;
};

} // namespace qmx
