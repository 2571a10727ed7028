#pragma once
// StartWindow: the start window, where the operator chooses the language and may type the
// password. Continue hands both results on; Exit and the close box end the program.

#include "language.h"
#include "layout.h"
#include "password.h"

#include <QWidget>

#include <cstdint>
#include <optional>

namespace qmx {

class StartWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize ClientTwips{4740, 3300};
    static constexpr int PasswordMaxLength = 16;

    explicit StartWindow(std::optional<PasswordRecord> storedPassword, QWidget *parent = nullptr);

    std::uint8_t languageCode() const { return m_languageCode; } // Lang_Flag

    // When the administrator's settings let no password in, the window's tooltip says why, in
    // the language selected.
    void explainPasswordSetting(const ConfiguredPassword &setting);

    template <class T = QWidget> T *control(const QString &name) const {
        return findChild<T *>(name);
    }

signals:
    // Continue: the start window has closed; the main window is to open.
    void continued(std::uint8_t languageCode, bool passwordMatched);
    // Exit or the close box: the program is to end now.
    void exitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void selectChinese(bool fromLabel1);
    void selectEnglish();
    void showCaptions(Language l);
    void continueClicked();
    void setChecking(bool checking);
    void finishContinue(bool passwordMatched);
    void exitClicked();
    void showPasswordProblem();

    std::optional<PasswordRecord> m_password;
    std::optional<ConfiguredPassword> m_setting;
    ui::Controls m_controls;
    std::uint8_t m_languageCode = 0;
    bool m_continuing = false;
    bool m_leaving = false;
    bool m_checking = false; // the typed password is being checked beside the window

public:
    // The typed password is being checked: the window is busy and takes no input.
    bool checking() const { return m_checking; }
};

} // namespace qmx
