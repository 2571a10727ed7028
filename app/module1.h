#pragma once
// Module1: the start procedure. Main shows the start window; its Continue creates the main
// window with the login's two values; Exit or the main window's exit ends the program.

#include "frm_language.h"
#include "main_form.h"

#include <QObject>

#include <memory>

namespace qmx {

class Module1 : public QObject {
    Q_OBJECT
public:
    Module1(Port &port, Prompter &prompter, std::optional<PasswordRecord> storedPassword,
            QObject *parent = nullptr);
    ~Module1() override;

    void Main();

    FrmLanguage *startWindow() const { return m_start.get(); }
    MainForm *mainForm() const { return m_main.get(); }

signals:
    // The program is to end now.
    void ended();
    void mainFormShown(qmx::MainForm *form);

private:
    void openMainForm(std::uint8_t Lang_Flag, bool Pass_OK);

    Port &m_port;
    Prompter &m_prompter;
    std::optional<PasswordRecord> m_password;
    std::unique_ptr<FrmLanguage> m_start;
    std::unique_ptr<MainForm> m_main;
};

} // namespace qmx
