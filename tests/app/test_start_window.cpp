// The start window: language choice and its captions, the caption of a click on the Chinese
// label, the password box, Continue with the password check, the tooltip that says why no
// password unlocks, Exit and the close box.

#include "layout.h"
#include "memory_port.h"
#include "password.h"
#include "start_procedure.h"
#include "start_window.h"
#include "test_prompter.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using qmx::StartWindow;

namespace {

// Looks the control up by its object name through StartWindow::control and returns what
// qmx::ui::caption reports for it; the name is read as UTF-8, so the tables can pass plain
// literals.
QString caption(const StartWindow &f, const char *name) {
    return qmx::ui::caption(f.control<QObject>(QString::fromUtf8(name)));
}

// Sends a real left click to the named widget, at its centre by QTest's default, so labels are
// driven the same way as radio and push buttons and must react to a mouse press themselves.
void click(StartWindow &f, const char *name) {
    QTest::mouseClick(f.control<QWidget>(QString::fromUtf8(name)), Qt::LeftButton);
}

} // namespace

// Each slot builds its own StartWindow or StartProcedure, so no window state carries from one slot
// to the next; the application palette changed in startWindowTakesTheProgramsPalette is put back
// by a scope guard.
class TestStartWindow : public QObject {
    Q_OBJECT
private slots:
    // Nothing is clicked here, so this is the state the window opens in: language code 0 with
    // Option1 checked goes with the Chinese captions, and Label2 always reads "English".
    void opensInChinese() {
        StartWindow f(qmx::builtInPasswordRecord());
        f.show();
        QCOMPARE(f.windowTitle(), QStringLiteral("QMX920"));
        QCOMPARE(f.languageCode(), 0);
        QVERIFY(f.control<QRadioButton>("Option1")->isChecked());
        QVERIFY(!f.control<QRadioButton>("Option2")->isChecked());
        QCOMPARE(caption(f, "Label1"), QStringLiteral("简体中文"));
        QCOMPARE(caption(f, "Command1"), QStringLiteral("继续"));
        QCOMPARE(caption(f, "Command2"), QStringLiteral("退出"));
        QCOMPARE(caption(f, "Frame1"), QStringLiteral("请选择"));
        QCOMPARE(caption(f, "Label3"), QStringLiteral("口令输入:"));
        QCOMPARE(caption(f, "Label2"), QStringLiteral("English"));
        // The expected size passes the design's measures through qmx::ui::px, so a change to that
        // conversion moves both sides of the comparison together.
        QCOMPARE(f.size(), QSize(qmx::ui::px(4740), qmx::ui::px(3300)));
    }

    // One row clicks the English radio button and the other its label, so both must select
    // English.
    void selectEnglish_data() {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("option button") << "Option2";
        QTest::newRow("label") << "Label2";
    }
    // Once English is chosen, Label1 reads "Chinese" while Label2 stays "English"; clicking
    // Option1 afterwards puts code 0 and the Chinese captions back, so the switch works both ways.
    void selectEnglish() {
        QFETCH(QString, clicked);
        StartWindow f(qmx::builtInPasswordRecord());
        f.show();
        // qPrintable's pointer lives only until the end of the full expression, which is long
        // enough because click converts it again at once.
        click(f, qPrintable(clicked));
        QCOMPARE(f.languageCode(), 1);
        QVERIFY(f.control<QRadioButton>("Option2")->isChecked());
        QVERIFY(!f.control<QRadioButton>("Option1")->isChecked());
        QCOMPARE(caption(f, "Label1"), QStringLiteral("Chinese"));
        QCOMPARE(caption(f, "Command1"), QStringLiteral("Continue"));
        QCOMPARE(caption(f, "Command2"), QStringLiteral("Exit"));
        QCOMPARE(caption(f, "Frame1"), QStringLiteral("Please Select"));
        QCOMPARE(caption(f, "Label3"), QStringLiteral("Enter password:"));
        QCOMPARE(caption(f, "Label2"), QStringLiteral("English"));
        QCOMPARE(f.windowTitle(), QStringLiteral("QMX920"));

        // Only two captions are checked on the way back: one that changes on every language switch
        // and the password prompt.
        click(f, "Option1");
        QCOMPARE(f.languageCode(), 0);
        QCOMPARE(caption(f, "Label1"), QStringLiteral("简体中文"));
        QCOMPARE(caption(f, "Label3"), QStringLiteral("口令输入:"));
    }

    // Only a click on the Chinese label gives the login caption, and it stays.
    void loginCaption_data() {
        // clicks is the order of object names clicked, and title is the window title expected
        // after all of them; the rows show that a Label1 click sets the login caption even after a
        // later switch to English, while a click on Option1 leaves the title at "QMX920".
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("title");
        QTest::newRow("Option1") << QStringList{"Option1"} << "QMX920";
        QTest::newRow("Label1") << QStringList{"Label1"} << "登陆";
        QTest::newRow("Label1 then English") << QStringList{"Label1", "Option2"} << "登陆";
        QTest::newRow("Label1 then English label") << QStringList{"Label1", "Label2"} << "登陆";
        QTest::newRow("English then Option1") << QStringList{"Option2", "Option1"} << "QMX920";
    }
    // Every click goes through the real widgets, so the title depends on which control was
    // clicked, not only on the language that results.
    void loginCaption() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, title);
        StartWindow f(qmx::builtInPasswordRecord());
        f.show();
        for (const QString &c : clicks)
            click(f, qPrintable(c));
        QCOMPARE(f.windowTitle(), title);
    }

    // The box hides what is typed and keeps at most 16 characters; the label in front of it,
    // Label3, is red.
    void passwordBox() {
        StartWindow f(qmx::builtInPasswordRecord());
        f.show();
        auto *pw = f.control<QLineEdit>("txtPassword");
        QCOMPARE(pw->echoMode(), QLineEdit::Password);
        // Seventeen letters are typed against the 16-character limit, so the final Q is dropped,
        // as the next two comparisons show.
        QTest::keyClicks(pw, QStringLiteral("ABCDEFGHIJKLMNOPQ"));
        QCOMPARE(pw->text(), QStringLiteral("ABCDEFGHIJKLMNOP"));
        QCOMPARE(pw->displayText(), QString(16, u'*'));
        QCOMPARE(pw->font().families().value(0), QStringLiteral("Arial Black"));
        QVERIFY(pw->font().bold());
        QCOMPARE(pw->font().pointSizeF(), 12.0);
        QCOMPARE(f.control<QWidget>("Label3")->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
    }

    // The comparison is exact: a different case or a blank at either end fails against the
    // built-in record, and so does an empty box. The english column also checks that the language
    // chosen travels with the result.
    void continueChecksPassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("passOk");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("lower case") << "kwirb" << false << false;
        QTest::newRow("trailing blank") << "KWIRB " << true << false;
        QTest::newRow("leading blank") << " KWIRB" << false << false;
        QTest::newRow("exact") << "KWIRB" << false << true;
        QTest::newRow("exact, English") << "KWIRB" << true << true;
    }
    // The continued signal carries the language code (0 Chinese, 1 English) and whether the
    // password passed. Exit is never signalled, and the window is hidden after it hands over.
    void continueChecksPassword() {
        QFETCH(QString, typed);
        QFETCH(bool, english);
        QFETCH(bool, passOk);
        StartWindow f(qmx::builtInPasswordRecord());
        QSignalSpy continued(&f, &StartWindow::continued);
        QSignalSpy exits(&f, &StartWindow::exitRequested);
        f.show();
        if (english)
            click(f, "Option2");
        QTest::keyClicks(f.control<QWidget>("txtPassword"), typed);
        click(f, "Command1");
        // The check runs beside the window: busy until it is done, then continued.
        QTRY_COMPARE(continued.size(), 1);
        QVERIFY(!f.checking());
        // The first argument is read as std::uint8_t, the type the check compares against.
        QCOMPARE(continued[0][0].value<std::uint8_t>(), std::uint8_t(english ? 1 : 0));
        // The result is reported even when the password fails, so a wrong password still
        // continues.
        QCOMPARE(continued[0][1].toBool(), passOk);
        QCOMPARE(exits.size(), 0);
        QVERIFY(!f.isVisible());
    }

    // The password is checked beside the window: Continue returns at once, the window shows
    // it is busy and takes no second click, then it continues with the result.
    void passwordIsCheckedBesideTheWindow() {
        StartWindow f(qmx::builtInPasswordRecord());
        QSignalSpy continued(&f, &StartWindow::continued);
        f.show();
        QTest::keyClicks(f.control<QWidget>("txtPassword"), QStringLiteral("KWIRB"));
        click(f, "Command1");
        // These are checked straight after the click, before the event loop runs again, so the
        // result cannot come back inside the click handler itself.
        QVERIFY(f.checking());
        QCOMPARE(continued.size(), 0);
        QVERIFY(!f.control<QWidget>("Command1")->isEnabled());
        QVERIFY(!f.control<QWidget>("txtPassword")->isEnabled());
        QCOMPARE(f.cursor().shape(), Qt::WaitCursor);
        // Command1 is disabled at this point, so the click is ignored and no second check is
        // started.
        click(f, "Command1"); // refused while busy
        QTRY_COMPARE(continued.size(), 1);
        QCOMPARE(continued[0][1].toBool(), true);
        QVERIFY(!f.checking());
        QVERIFY(f.control<QWidget>("Command1")->isEnabled());
        QCOMPARE(f.cursor().shape(), Qt::ArrowCursor);
        // The 50 ms wait gives any queued second check time to report; the count staying at one
        // shows none was queued.
        QTest::qWait(50);
        QCOMPARE(continued.size(), 1);
    }

    // With std::nullopt as the record, continued is counted right after the click without QTRY, so
    // the hand-over happens during the click and even the design's password fails.
    void noSettingMatchesNothing() {
        StartWindow f(std::nullopt);
        QSignalSpy continued(&f, &StartWindow::continued);
        f.show();
        QTest::keyClicks(f.control<QWidget>("txtPassword"), QStringLiteral("KWIRB"));
        click(f, "Command1");
        QCOMPARE(continued.size(), 1);
        QCOMPARE(continued[0][1].toBool(), false);
    }

    // When the administrator's settings file lets nobody in, the window's tooltip says why in
    // the language selected; otherwise there is none.
    void passwordSettingProblemInTooltip_data() {
        // present says whether the settings file is written and content holds its bytes.
        // designUnlocks says whether "KWIRB" still unlocks. english and chinese are the text the
        // tooltip must hold, and empty means there must be no tooltip.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("designUnlocks");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // A real record is made from another password, so the "valid record" row shows that a
        // configured record replaces the design's: "KWIRB" then fails. If the record cannot be
        // made, the QVERIFY in the data function stops the slot.
        const auto record = qmx::makePasswordRecord(QStringLiteral("Pw-1"));
        QVERIFY(record);
        // With no file at all, there is no tooltip and "KWIRB" still unlocks.
        QTest::addRow("no file") << false << QByteArray() << true << ""
                                 << "";
        QTest::addRow("valid record")
            << true << QByteArray("[login]\npassword=\"" + record->toString().toLatin1() + "\"\n")
            << false << ""
            << "";
        // The key is written "Password", and it does not count as a "password" line.
        QTest::addRow("key misspelt")
            << true << QByteArray("[login]\nPassword=x\n") << false
            << "has no \"password\" line in its [login] group. No password unlocks the voltage "
               "corrections."
            << "的 [login] 组中没有 password 项。\n任何口令都不能解锁电压修正。";
        // A password written in clear is refused as a record, so even that password unlocks
        // nothing.
        QTest::addRow("clear text")
            << true << QByteArray("[login]\npassword=KWIRB\n") << false
            << "is not a valid password record. No password unlocks the voltage corrections."
            << "不是有效的口令记录。\n任何口令都不能解锁电压修正。";
    }
    void passwordSettingProblemInTooltip() {
        QFETCH(bool, present);
        QFETCH(QByteArray, content);
        QFETCH(bool, designUnlocks);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // The temporary directory and the settings file in it are removed when the slot ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qmx920.ini"));
        if (present) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The file is read first. Its record goes to the window's constructor and the whole
        // setting to explainPasswordSetting, and both happen before the window is shown.
        const qmx::ConfiguredPassword setting = qmx::configuredPasswordFrom(path);
        StartWindow f(setting.record);
        f.explainPasswordSetting(setting);
        QSignalSpy continued(&f, &StartWindow::continued);
        f.show();
        // An empty expectation requires an empty tooltip. Otherwise the tooltip must hold both the
        // message and the settings file's path, so the reader learns which file to mend.
        const auto tipSays = [&](const QString &text) {
            return text.isEmpty() ? f.toolTip().isEmpty()
                                  : f.toolTip().contains(text) && f.toolTip().contains(path);
        };
        QVERIFY2(tipSays(chinese), qPrintable(f.toolTip()));
        // Switching to English and back through the Chinese label checks that the tooltip is
        // rebuilt on each language change, not only when the window is built.
        click(f, "Option2");
        QVERIFY2(tipSays(english), qPrintable(f.toolTip()));
        click(f, "Label1");
        QVERIFY2(tipSays(chinese), qPrintable(f.toolTip()));
        QTest::keyClicks(f.control<QWidget>("txtPassword"), QStringLiteral("KWIRB"));
        click(f, "Command1");
        QTRY_COMPARE(continued.size(), 1);
        QCOMPARE(continued[0][1].toBool(), designUnlocks);
    }

    // Enter in the password box continues, with the password typed; Escape does nothing and
    // neither button becomes the default.
    void enterInPasswordContinuesEscapeDoesNothing() {
        // Escape neither continues nor exits nor closes the window. No push button is the default,
        // so Return is handled by the window itself and not by a default button.
        StartWindow f(qmx::builtInPasswordRecord());
        QSignalSpy continued(&f, &StartWindow::continued);
        QSignalSpy exits(&f, &StartWindow::exitRequested);
        f.show();
        QTest::keyClick(f.control<QWidget>("txtPassword"), Qt::Key_Escape);
        QCOMPARE(continued.size(), 0);
        QCOMPARE(exits.size(), 0);
        QVERIFY(f.isVisible());
        QVERIFY(!f.control<QPushButton>("Command1")->isDefault());
        QVERIFY(!f.control<QPushButton>("Command2")->isDefault());
        QTest::keyClicks(f.control<QWidget>("txtPassword"), QStringLiteral("KWIRB"));
        QTest::keyClick(f.control<QWidget>("txtPassword"), Qt::Key_Return);
        QTRY_COMPARE(continued.size(), 1);
        QCOMPARE(exits.size(), 0);
    }

    // The window opens with the focus in the password box and its mark shown, whichever
    // language is chosen; Enter continues, once, from wherever the focus is but on Exit.
    void enterContinuesFromAnywhere_data() {
        // focus names the control given the focus before the key. In the "Chinese button" row
        // English is chosen and Enter on Option1 still continues in English, so Enter does not
        // press a focused language button.
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addRow("Chinese, password box") << false << "txtPassword" << int(Qt::Key_Return);
        QTest::addRow("English, password box") << true << "txtPassword" << int(Qt::Key_Return);
        QTest::addRow("English, keypad Enter") << true << "txtPassword" << int(Qt::Key_Enter);
        QTest::addRow("Chinese button") << true << "Option1" << int(Qt::Key_Return);
        QTest::addRow("English button") << false << "Option2" << int(Qt::Key_Return);
        QTest::addRow("Continue") << true << "Command1" << int(Qt::Key_Return);
    }
    void enterContinuesFromAnywhere() {
        QFETCH(bool, english);
        QFETCH(QString, focus);
        QFETCH(int, key);
        StartWindow f(qmx::builtInPasswordRecord());
        QSignalSpy continued(&f, &StartWindow::continued);
        QSignalSpy exits(&f, &StartWindow::exitRequested);
        f.show();
        // Focus and key routing need an active window; without it QApplication::focusWidget can be
        // null and the key would go nowhere.
        QApplication::setActiveWindow(&f);
        QVERIFY(QTest::qWaitForWindowActive(&f));
        // As --lang en chooses English: after the window is shown.
        if (english)
            f.control<QRadioButton>("Option2")->click();
        QCOMPARE(QApplication::focusWidget(), f.control<QWidget>("txtPassword"));
        // This attribute is what makes the window draw the focus mark, here on the password box.
        QVERIFY(f.testAttribute(Qt::WA_KeyboardFocusChange));
        f.control<QWidget>(focus)->setFocus();
        // No password: the window hands over at once, so a second hand-over would show here.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // This is compared without QTRY, so exactly one hand-over must already have happened
        // during the key press.
        QCOMPARE(continued.size(), 1);
        QCOMPARE(continued[0][0].toInt(), english ? 1 : 0);
        QCOMPARE(exits.size(), 0);
        QVERIFY(!f.isVisible());
    }

    // Enter on a focused push button presses that button, so on Exit it exits and does not
    // continue.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("continues");
        QTest::addRow("Return on Continue") << "Command1" << int(Qt::Key_Return) << true;
        QTest::addRow("keypad Enter on Continue") << "Command1" << int(Qt::Key_Enter) << true;
        QTest::addRow("Return on Exit") << "Command2" << int(Qt::Key_Return) << false;
        QTest::addRow("keypad Enter on Exit") << "Command2" << int(Qt::Key_Enter) << false;
    }

    void enterPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, continues);
        StartWindow f(qmx::builtInPasswordRecord());
        QSignalSpy continued(&f, &StartWindow::continued);
        QSignalSpy exits(&f, &StartWindow::exitRequested);
        f.show();
        QWidget *b = f.control<QWidget>(button);
        b->setFocus();
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        // The key goes straight to the focused button, and both signal counts are checked so that
        // exactly one of the two actions happens.
        QTest::keyClick(b, Qt::Key(key), modifiers);
        QCOMPARE(continued.size(), continues ? 1 : 0);
        QCOMPARE(exits.size(), continues ? 0 : 1);
    }

    void exitEndsProgram_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Exit, Chinese") << false << false;
        QTest::newRow("Exit, English") << true << false;
        QTest::newRow("close box") << false << true;
    }
    // The close box must act like Exit: close() returns true because the close is accepted,
    // exitRequested is emitted once, and nothing continues.
    void exitEndsProgram() {
        QFETCH(bool, english);
        QFETCH(bool, closeBox);
        StartWindow f(qmx::builtInPasswordRecord());
        QSignalSpy continued(&f, &StartWindow::continued);
        QSignalSpy exits(&f, &StartWindow::exitRequested);
        f.show();
        if (english)
            click(f, "Option2");
        if (closeBox)
            QVERIFY(f.close());
        else
            click(f, "Command2");
        QCOMPARE(exits.size(), 1);
        QCOMPARE(continued.size(), 0);
        QVERIFY(!f.isVisible());
    }

    // The start procedure: Continue hands the login's values to the main window it opens.
    void continueOpensMainWindow_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("english");
        QTest::newRow("password, Chinese") << "KWIRB" << false;
        QTest::newRow("no password, English") << "" << true;
    }
    // On a dark desktop the start window keeps the design's light colours, as the main window
    // does: the program's palette is set before its first window.
    void startWindowTakesTheProgramsPalette() {
        const QPalette desktop = QApplication::palette();
        // The guard puts the desktop palette back when the slot returns, including on a failed
        // comparison's early return, so later slots do not start dark.
        const auto restore = qScopeGuard([desktop] { QApplication::setPalette(desktop); });
        // QPalette built from a single colour derives the rest of its roles from it, which gives a
        // complete dark palette.
        QApplication::setPalette(QPalette(QColor(45, 45, 45))); // a dark theme's
        qmx::MemoryPort port;
        TestPrompter prompter;
        // The procedure gets the port, the prompter and the password record; start() creates the
        // start window that startWindow() returns.
        qmx::StartProcedure module(port, prompter, qmx::builtInPasswordRecord());
        module.start();
        StartWindow *start = module.startWindow();
        QVERIFY(start);
        QCOMPARE(start->palette().color(QPalette::Window), QColor(240, 240, 240));
        QCOMPARE(start->palette().color(QPalette::WindowText), QColor(Qt::black));
        const QWidget *password = start->control<QWidget>("txtPassword");
        QVERIFY(password);
        QCOMPARE(password->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(password->palette().color(QPalette::Text), QColor(Qt::black));
    }

    void continueOpensMainWindow() {
        QFETCH(QString, typed);
        QFETCH(bool, english);
        qmx::MemoryPort port;
        TestPrompter prompter;
        qmx::StartProcedure module(port, prompter, qmx::builtInPasswordRecord());
        QSignalSpy ended(&module, &qmx::StartProcedure::ended);
        module.start();
        StartWindow *start = module.startWindow();
        QVERIFY(start && start->isVisible());
        // No main window exists until Continue is pressed.
        QVERIFY(!module.mainWindow());
        if (english)
            click(*start, "Label2");
        QTest::keyClicks(start->control<QWidget>("txtPassword"), typed);
        click(*start, "Command1");

        // QTRY is needed because the password is checked beside the window before the main window
        // is opened.
        QTRY_VERIFY(module.mainWindow());
        qmx::MainWindow *form = module.mainWindow();
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(!start->isVisible());
        QCOMPARE(form->language(), english ? qmx::Language::English : qmx::Language::Chinese);
        QCOMPARE(form->passOk(), !typed.isEmpty());
        // The title depends on the language: "QMX920 test v1.2" in English, "QMX920 V1.2" in
        // Chinese.
        QCOMPARE(form->windowTitle(),
                 english ? QStringLiteral("QMX920 test v1.2") : QStringLiteral("QMX920 V1.2"));
        // The port is opened only once the main window exists; exitOpensNothing shows that it
        // stays closed after Exit.
        QVERIFY(port.isOpen());
        QCOMPARE(ended.size(), 0);

        // Sampling is paused and an Ok answer is set before close, so any question raised while
        // closing is answered. ended is then counted once, after the main window is closed.
        form->sampling().pause();
        prompter.answer(qmx::PromptAnswer::Ok);
        QVERIFY(form->close());
        QCOMPARE(ended.size(), 1);
    }

    // Qt's own buttons speak the chosen language: Chinese after Continue in Chinese, English in
    // English, and English again once the program that chose Chinese is gone.
    void qtTextsFollowTheLanguage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("retry");
        QTest::newRow("Chinese") << false << "确定"
                                 << "取消"
                                 << "重试";
        QTest::newRow("English") << true << "OK"
                                 << "Cancel"
                                 << "Retry";
    }
    // The inner block destroys the procedure and its windows before the last box is built, which
    // shows that Qt's buttons return to English once the program is gone.
    void qtTextsFollowTheLanguage() {
        QFETCH(bool, english);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        QFETCH(QString, retry);
        {
            qmx::MemoryPort port;
            TestPrompter prompter;
            qmx::StartProcedure module(port, prompter, qmx::builtInPasswordRecord());
            module.start();
            if (english)
                click(*module.startWindow(), "Label2");
            click(*module.startWindow(), "Command1");
            // With no password typed the main window exists straight after the click, so no QTRY
            // is needed here.
            QVERIFY(module.mainWindow());
            module.mainWindow()->sampling().pause();

            // Standard buttons take their text from the translation installed at the time, which
            // follows the language chosen in the start window.
            QMessageBox box;
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Retry);
            QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
            QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
            QCOMPARE(box.button(QMessageBox::Retry)->text(), retry);
            prompter.answer(qmx::PromptAnswer::Ok);
            module.mainWindow()->close();
        }
        QMessageBox after;
        after.setStandardButtons(QMessageBox::Ok);
        QCOMPARE(after.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    }

    // The window is heard as a frame with its title; each language button is named by the label
    // beside it, in the language shown.
    void accessibleNames() {
        StartWindow f(qmx::builtInPasswordRecord());
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&f);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("QMX920"));
        auto heard = [&f](const char *name) {
            return QAccessible::queryAccessibleInterface(f.control<QWidget>(QLatin1String(name)))
                ->text(QAccessible::Name);
        };
        QCOMPARE(heard("Option1"), QStringLiteral("简体中文"));
        QCOMPARE(heard("Option2"), QStringLiteral("English"));
        // The password box is named by Label3's caption, in whichever language is shown.
        QCOMPARE(heard("txtPassword"), QStringLiteral("口令输入:"));
        click(f, "Option2");
        QCOMPARE(heard("Option1"), QStringLiteral("Chinese"));
        QCOMPARE(heard("txtPassword"), QStringLiteral("Enter password:"));
    }

    // Exit before Continue ends the procedure at once, counted without waiting. No main window is
    // made, the port is never opened, and the prompter shows nothing.
    void exitOpensNothing() {
        qmx::MemoryPort port;
        TestPrompter prompter;
        qmx::StartProcedure module(port, prompter, qmx::builtInPasswordRecord());
        QSignalSpy ended(&module, &qmx::StartProcedure::ended);
        module.start();
        click(*module.startWindow(), "Command2");
        QCOMPARE(ended.size(), 1);
        QVERIFY(!module.mainWindow());
        QVERIFY(!port.isOpen());
        QVERIFY(prompter.messages().isEmpty());
    }
};

QTEST_MAIN(TestStartWindow)
#include "test_start_window.moc"
