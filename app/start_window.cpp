#include "start_window.h"

#include "accessible_names.h"
#include "accessible_roles.h"
#include "app_icon.h"
#include "app_info.h"
#include "captions.h"
#include "keyboard.h"
#include "password_problem.h"
#include "texts.h"
#include "widgets.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>

#include <array>
#include <memory>

namespace qmx {

namespace {

using enum ui::Kind;
using enum ui::FontId;
using ui::NoColour;

// clang-format off
constexpr auto startWindowLayout = std::to_array<ui::Control>({
    // name          kind    parent    x     y     w     h     text            font              fore        back      flags
    // The texts that change with the language are the start captions (captions.cpp).
    {"Frame1",      Group,  nullptr,  240,  600,  2175, 1815},
    {"Option1",     Radio,  "Frame1", 360,  480,  255,  255},
    {"Label1",      Label,  "Frame1", 720,  480,  1215, 375,  nullptr,        Song105,          NoColour,   NoColour, ui::Centre},
    {"Option2",     Radio,  "Frame1", 360,  1200, 255,  255},
    {"Label2",      Label,  "Frame1", 720,  1200, 1095, 255,  "English",      Song105,          NoColour,   NoColour, ui::Centre},
    {"Command1",    Button, nullptr,  3000, 840,  1335, 495,  nullptr,        Song105},
    {"Command2",    Button, nullptr,  3000, 1800, 1335, 495,  nullptr,        Song105},
    {"Label3",      Label,  nullptr,  360,  2700, 1515, 285,  nullptr,        Default,          0x000000FF, NoColour, ui::Centre},
    {"txtPassword", Edit,   nullptr,  2040, 2640, 2265, 345,  nullptr,        ArialBlack12Bold, NoColour,   NoColour, ui::Password, StartWindow::PasswordMaxLength},
});
// clang-format on

} // namespace

StartWindow::StartWindow(std::optional<PasswordRecord> storedPassword, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_password(std::move(storedPassword)) {
    setObjectName(QStringLiteral("StartWindow"));
    ui::installAccessibleRoles();
    setWindowTitle(QLatin1String(AppTitle));
    setWindowIcon(ui::appIcon());
    setFont(ui::font(ui::FontId::Default));
    setFixedSize(ui::px(ClientTwips.width()), ui::px(ClientTwips.height()));
    ui::build(this, startWindowLayout, m_controls);
    ui::setUpKeyboard(this, {ui::startWindowTabOrder()});

    auto *pw = control<QLineEdit>(QStringLiteral("txtPassword"));
    pw->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Typed characters show as '*', whatever the platform's own password character is.
    pw->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    // The buttons are neither default nor cancel: Escape does nothing; Enter presses the focused
    // button (setUpKeyboard) and continues from anywhere else (keyPressEvent).
    for (const char *name : {"Command1", "Command2"}) {
        auto *b = control<QPushButton>(QLatin1String(name));
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(control<QRadioButton>(QStringLiteral("Option1")), &QRadioButton::clicked, this,
            [this] { selectChinese(false); });
    connect(control<ui::Label>(QStringLiteral("Label1")), &ui::Label::clicked, this,
            [this] { selectChinese(true); });
    connect(control<QRadioButton>(QStringLiteral("Option2")), &QRadioButton::clicked, this,
            &StartWindow::selectEnglish);
    connect(control<ui::Label>(QStringLiteral("Label2")), &ui::Label::clicked, this,
            &StartWindow::selectEnglish);
    connect(control<QPushButton>(QStringLiteral("Command1")), &QPushButton::clicked, this,
            &StartWindow::continueClicked);
    connect(control<QPushButton>(QStringLiteral("Command2")), &QPushButton::clicked, this,
            &StartWindow::exitClicked);
    // The operator's first key goes into the password box.
    pw->setFocus();

    // The load: Chinese is selected and the window is centred.
    selectChinese(false);
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void StartWindow::showCaptions(Language l) {
    for (const ui::Caption &c : ui::startCaptions())
        ui::setCaption(control<QObject>(c.name), l == Language::English ? c.en : c.zh);
    ui::nameByCaptions(this, ui::startWindowNames());
}

void StartWindow::selectChinese(bool fromLabel1) {
    m_languageCode = 0;
    control<QRadioButton>(QStringLiteral("Option1"))->setChecked(true);
    control<QRadioButton>(QStringLiteral("Option2"))->setChecked(false);
    showCaptions(Language::Chinese);
    if (fromLabel1)
        setWindowTitle(text(Text::LoginTitle, Language::Chinese));
    showPasswordProblem();
}

void StartWindow::selectEnglish() {
    m_languageCode = 1;
    control<QRadioButton>(QStringLiteral("Option2"))->setChecked(true);
    control<QRadioButton>(QStringLiteral("Option1"))->setChecked(false);
    showCaptions(Language::English);
    showPasswordProblem();
}

void StartWindow::explainPasswordSetting(const ConfiguredPassword &setting) {
    m_setting = setting;
    showPasswordProblem();
}

void StartWindow::showPasswordProblem() {
    setToolTip(m_setting ? passwordSettingProblem(*m_setting, languageOfFlag(m_languageCode))
                         : QString());
}

void StartWindow::continueClicked() {
    if (m_checking || m_continuing)
        return;
    const QString typed = control<QLineEdit>(QStringLiteral("txtPassword"))->text();
    // No record can be of an empty password (the administrator's command refuses to make one):
    // nothing to compute.
    if (typed.isEmpty() || !m_password) {
        finishContinue(false);
        return;
    }
    // The check is slow by design: it runs beside the window, which shows it is busy meanwhile
    // and takes no second click.
    setChecking(true);
    auto matched = std::make_shared<bool>(false);
    QThread *check = QThread::create(
        [record = *m_password, typed, matched] { *matched = record.matches(typed); });
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    connect(check, &QThread::finished, this, [this, matched] {
        setChecking(false);
        if (m_leaving) // closed meanwhile: the program is ending
            return;
        finishContinue(*matched);
    });
    check->start();
}

void StartWindow::setChecking(bool checking) {
    m_checking = checking;
    for (const char *name : {"Command1", "Command2", "txtPassword", "Option1", "Option2"})
        control<QWidget>(QLatin1String(name))->setEnabled(!checking);
    if (checking)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void StartWindow::finishContinue(bool passwordMatched) {
    m_continuing = true;
    close();
    emit continued(m_languageCode, passwordMatched);
}

void StartWindow::exitClicked() {
    close();
}

void StartWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    ui::markFocusFromTheStart(this);
}

void StartWindow::keyPressEvent(QKeyEvent *event) {
    // The password box and the language buttons pass Enter on to here.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier) {
        continueClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StartWindow::closeEvent(QCloseEvent *event) {
    event->accept();
    if (m_continuing || m_leaving)
        return;
    m_leaving = true;
    emit exitRequested();
}

} // namespace qmx
