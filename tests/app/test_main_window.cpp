// The main window: controls built from the layout tables, the start-up with its port scan, the
// pages, the clock, the exit, and the password gating of the corrections.

#include "app_rig.h"
#include "layout.h"
#include "main_layout.h"
#include "message_prompter.h"
#include "modal_box.h"
#include "port_status.h"
#include "text_fit.h"
#include "widgets.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QValidator>
#include <QWheelEvent>

using qmx::MainWindow;
using qmx::PromptAnswer;
using qmx::PromptButtons;
using qmx::PromptIcon;
using qmx::ui::px;

namespace {

// The controls that must be enabled exactly when the password was accepted; correctionGating
// checks each name here one by one, so a new correction control belongs in this list or its gating
// goes unchecked.
const QStringList correctionControls{
    "Frame8",           "Frame1",           "write_correct",    "write_correct_1A",
    "write_correct_1B", "write_correct_1C", "write_correct_2A", "write_correct_2B",
    "write_correct_2C", "Label42",          "Label46",          "Label47",
    "Label49",          "Label50",          "Label54",          "volt1a_corr",
    "volt1b_corr",      "volt1c_corr",      "volt2a_corr",      "volt2b_corr",
    "volt2c_corr",      "Label4",           "Label13",          "Label14",
    "Label15",          "Label16",          "Label66"};

// Entry texts of a combo box in index order, so a whole list can be compared with one QCOMPARE; an
// empty box gives an empty list.
QStringList items(const QComboBox *c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// One notch of the mouse wheel over the middle of w; down unless up.
void wheelNotch(QWidget *w, bool up = false) {
    // The centre in the widget's own coordinates; the global position is mapped from the same
    // point so both positions the event carries agree.
    const QPointF at = QRectF(w->rect()).center();
    // A delta of 120 is one standard notch, in eighths of a degree; positive y scrolls up and
    // negative down. The pixel delta is left empty so only the angle delta is used.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event synchronously, so its effect can be checked on the very next
    // line without running the event loop.
    QApplication::sendEvent(w, &e);
}

// Pixels of w, as painted, that are the corrections' orange.
int orangePixels(QWidget *w) {
    // grab renders the widget as it is painted, with style and palette applied, so the count
    // reflects what the operator sees and not only the widget's properties.
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The orange band is strong red, middling green and little blue: (255,140,0) counts,
            // while white (255,255,255) fails the green and blue bounds and grey (128,128,128)
            // fails the red one. The boolean adds 0 or 1.
            n += c.red() > 200 && c.green() > 80 && c.green() < 170 && c.blue() < 80;
        }
    return n;
}

// Share of the pixels in the outer ring of w, as painted, that are near black.
double blackRingShare(QWidget *w, int ring) {
    const QImage img = w->grab().toImage();
    int black = 0;
    int all = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // Pixels at least ring away from every edge are skipped, so only the border band is
            // counted; with ring 2 on a 100x20 image that is 2000 - 96*16 = 464 pixels.
            if (x >= ring && y >= ring && x < img.width() - ring && y < img.height() - ring)
                continue;
            const QColor c = img.pixelColor(x, y);
            // Near black means every channel below 50, which tolerates anti-aliasing on the frame
            // line.
            black += c.red() < 50 && c.green() < 50 && c.blue() < 50;
            ++all;
        }
    // An empty image counts no pixels, and the share is then 0 rather than a division by zero.
    return all ? double(black) / all : 0;
}

// The outer size including the window frame, since the page switches resize the whole window and
// the expected sizes are compared against it.
QSize outerSize(const MainWindow &f) {
    return f.frameGeometry().size();
}

} // namespace

// Each private slot is one test case run by QTest; most build their own FormRig so no state
// carries from one test to the next, while exitWithRealMessageBox builds the window by hand to get
// a real message box.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Every row of the layout tables is one control of the window, in its place.
    void layoutRowsBuilt() {
        FormRig rig;
        int rows = 0;
        for (const auto &c : qmx::ui::mainWindowControls()) {
            const QString name = QString::fromUtf8(c.name);
            // Searches the whole widget tree by object name; requiring exactly one match catches a
            // duplicated name in the tables as well as a missing one.
            const auto found = rig.form->findChildren<QWidget *>(name);
            QVERIFY2(found.size() == 1, qPrintable(name));
            const QWidget *w = found.first();
            // For auto-sized rows only the top-left corner is fixed by the table, because width
            // and height follow the content, so only the position is compared below.
            if (!(c.flags & qmx::ui::AutoSize))
                QCOMPARE(w->geometry(), qmx::ui::pxRect(c.x, c.y, c.w, c.h));
            QCOMPARE(w->pos(), QPoint(px(c.x), px(c.y)));
            ++rows;
        }
        // The floor on the row count keeps the test from passing when the tables come back short
        // or empty, in which case the loop would check nothing.
        QVERIFY2(rows > 150, qPrintable(QString::number(rows)));
    }

    void lampsAndLines() {
        FormRig rig;
        for (const char *name :
             {"Shape2", "Shape3", "Shape5", "Shape6", "Shape7", "Shape8", "Load1(0)", "Load2(1)"}) {
            auto *lamp = rig.w<qmx::ui::Lamp>(QString::fromLatin1(name));
            QVERIFY2(lamp->isCircle(), name);
            // Read through the Qt property system, so the fillColor property must be registered on
            // Lamp; an unregistered one gives an invalid colour and the comparison fails.
            QCOMPARE(lamp->property("fillColor").value<QColor>(), QColor(128, 128, 128));
            QCOMPARE(lamp->borderWidth(), 2);
        }
        for (const char *name :
             {"Shape1", "Shape4", "Shape13", "Shape14", "Shape19", "Shape20", "Shape21", "TXD_Lamp",
              "RXD_Lamp", "Shape9", "Shape10", "Shape11", "Shape12"}) {
            auto *lamp = rig.w<qmx::ui::Lamp>(QString::fromLatin1(name));
            QVERIFY2(!lamp->isCircle(), name);
            QCOMPARE(lamp->fillColor(), QColor(255, 255, 255));
        }
        auto *line29 = rig.w<qmx::ui::LineShape>("Line29");
        QCOMPARE(line29->penWidth(), 3);
        QCOMPARE(line29->colour(), QColor(255, 0, 0));
        // Table coordinates pass through px, the same conversion the layout uses, so the line's
        // end points are compared in pixels.
        QCOMPARE(line29->from(), QPoint(px(1680), px(1440)));
        QCOMPARE(line29->to(), QPoint(px(1800), px(1320)));
        QVERIFY(rig.w<qmx::ui::LineShape>("Line30")->isDashed());
        QCOMPARE(rig.w<qmx::ui::LineShape>("Line31")->penWidth(), 6);

        // These buttons exist but start hidden; Shut_Button(0) is enabled even while hidden, while
        // the auto/manual pair is also disabled.
        for (const char *name :
             {"Shut_Button(0)", "Shut_Button(1)", "auto_manu(0)", "auto_manu(1)"})
            QVERIFY2(rig.w<QPushButton>(QString::fromLatin1(name))->isHidden(), name);
        QVERIFY(rig.w<QPushButton>("Shut_Button(0)")->isEnabled());
        QVERIFY(!rig.w<QPushButton>("auto_manu(0)")->isEnabled());
        QVERIFY(!rig.w<QPushButton>("auto_manu(1)")->isEnabled());
        QVERIFY(rig.w<QWidget>("Frame9")->isHidden());
        QCOMPARE(rig.w<QWidget>("Test_Addr_Label")->toolTip(), QStringLiteral("当前地址"));
    }

    void startValues_data() {
        QTest::addColumn<std::uint8_t>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("acEntries");
        // Language 0 builds the Chinese texts and 1 the English ones; the title and the AC system
        // entries change with it.
        QTest::newRow("Chinese") << std::uint8_t(0) << "QMX920 V1.2"
                                 << QStringList{"单相2线", "3相4线"};
        QTest::newRow("English") << std::uint8_t(1) << "QMX920 test v1.2"
                                 << QStringList{"Single phase,2 wire", "3 phase,4 wire"};
    }
    void startValues() {
        QFETCH(std::uint8_t, lang);
        QFETCH(QString, title);
        QFETCH(QStringList, acEntries);
        FormRig rig(lang);
        QCOMPARE(rig.form->windowTitle(), title);
        QCOMPARE(items(rig.w<QComboBox>("AC_Combo")), acEntries);
        // Index 1 is the second of the two entries, the three-phase four-wire system.
        QCOMPARE(rig.w<QComboBox>("AC_Combo")->currentIndex(), 1);
        for (const char *box : {"volt1a_corr", "volt1b_corr", "volt1c_corr", "volt2a_corr",
                                "volt2b_corr", "volt2c_corr"}) {
            QCOMPARE(rig.w<QLineEdit>(QString::fromLatin1(box))->text(), QStringLiteral("220"));
            // Three characters can be typed; a longer value from the controller shows whole.
            auto *e = rig.w<QLineEdit>(QString::fromLatin1(box));
            // The validator limits what the operator types: three digits are acceptable and a
            // fourth makes the text invalid.
            QVERIFY(e->validator());
            QString typed = QStringLiteral("123");
            int pos = 0;
            QCOMPARE(e->validator()->validate(typed, pos), QValidator::Acceptable);
            typed = QStringLiteral("1234");
            QCOMPARE(e->validator()->validate(typed, pos), QValidator::Invalid);
            // setText bypasses the validator, so a four-digit value written by the program shows
            // whole even though it could not be typed.
            e->setText(QStringLiteral("1000"));
            QCOMPARE(e->text(), QStringLiteral("1000"));
            e->setText(QStringLiteral("220"));
        }
        QCOMPARE(rig.w<QLineEdit>("Normal1_Delay")->text(), QStringLiteral("10"));
        QCOMPARE(rig.w<QLineEdit>("Normal2_Delay")->text(), QStringLiteral("10"));
        QCOMPARE(rig.w<QLineEdit>("Start_Delay")->text(), QStringLiteral("30"));
        // The start delay shows its value but cannot be edited.
        QVERIFY(rig.w<QLineEdit>("Start_Delay")->isReadOnly());
        QVERIFY(rig.w<QRadioButton>("Option5")->isChecked());
        QVERIFY(!rig.w<QRadioButton>("Option4")->isChecked());
        QVERIFY(rig.w<QRadioButton>("Option1")->isChecked());
        QVERIFY(rig.w<QProgressBar>("ProgressBar1")->isHidden());
        QVERIFY(rig.w<QProgressBar>("ProgressBar2")->isHidden());
        QVERIFY(rig.w<QWidget>("Write_Label")->isHidden());
        QCOMPARE(rig.w<QProgressBar>("ProgressBar2")->maximum(), 100);
    }

    void scanFindsUsablePorts() {
        // Ports 1 and 3 answer the scan; only those are listed, the first is selected and opened
        // at 9600 baud, 8 data bits, no parity and 2 stop bits.
        FormRig rig(0, false, {1, 3});
        QCOMPARE(items(rig.w<QComboBox>("Com_Combo")), (QStringList{"COM1", "COM3"}));
        QCOMPARE(rig.w<QComboBox>("Com_Combo")->currentIndex(), 0);
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.portNumber(), 1);
        QCOMPARE(rig.port.settings(), (qmx::LineSettings{9600, 8, qmx::Parity::None, 2}));
        QCOMPARE(rig.form->portNumber(), std::uint8_t(1));
        // A scan that finds a port shows no prompt at all.
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    void noUsablePort_data() {
        QTest::addColumn<std::uint8_t>("lang");
        QTest::addColumn<QSet<int>>("ports");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("Chinese") << std::uint8_t(0) << QSet<int>{} << "无效"
                                 << "无有效串行通讯口！"
                                 << "警  告";
        QTest::newRow("English") << std::uint8_t(1) << QSet<int>{} << "none"
                                 << "Please check Commuication port!"
                                 << "Warning";
        // Ports 18 and 20 exist, yet the list still says none, so the scan treats ports above
        // COM17 as absent.
        QTest::newRow("only above COM17") << std::uint8_t(1) << QSet<int>{18, 20} << "none"
                                          << "Please check Commuication port!"
                                          << "Warning";
    }
    void noUsablePort() {
        QFETCH(std::uint8_t, lang);
        QFETCH(QSet<int>, ports);
        QFETCH(QString, entry);
        QFETCH(QString, text);
        QFETCH(QString, title);
        FormRig rig(lang, false, ports, true);
        QCOMPARE(items(rig.w<QComboBox>("Com_Combo")), QStringList{entry});
        // The same warning is shown twice; the loop requires both to carry identical text, title,
        // icon and buttons.
        QCOMPARE(rig.prompter.messages().size(), 2);
        for (const auto &m : rig.prompter.messages()) {
            QCOMPARE(m.text, text);
            QCOMPARE(m.title, title);
            QCOMPARE(m.icon, PromptIcon::Information);
            QCOMPARE(m.buttons, PromptButtons::Ok);
        }
        QVERIFY(!rig.port.isOpen());
        // Even with no port the window continues onto the test page and starts sampling.
        QVERIFY(rig.form->onTestPage());
        QVERIFY(rig.form->sampling().isRunning());
    }

    void selectingAPortReopens() {
        FormRig rig(0, false, {1, 3});
        auto *combo = rig.w<QComboBox>("Com_Combo");
        // Opens are counted from here so only those caused by the selection below are measured.
        const int opened = rig.port.openCount();
        // Down on the closed list moves to the next entry, and the index change closes the port
        // and opens COM3.
        QTest::keyClick(combo, Qt::Key_Down); // the operator picks "COM3"
        QCOMPARE(combo->currentText(), QStringLiteral("COM3"));
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.portNumber(), 3);
        QCOMPARE(rig.port.settings(), (qmx::LineSettings{9600, 8, qmx::Parity::None, 2}));
        QCOMPARE(rig.port.openCount(), opened + 1);
        QCOMPARE(rig.form->portNumber(), std::uint8_t(3));

        // Bytes left waiting on the open port must be dropped by the reopen; selectPortEntry is
        // called directly because a combo box signals no change when the same entry is chosen
        // again.
        rig.port.deliver(QByteArray("\x01\x02", 2));
        rig.form->selectPortEntry(1); // the same entry again: closed and reopened, buffer empty
        QCOMPARE(rig.port.openCount(), opened + 2);
        QCOMPARE(rig.port.bytesWaiting(), 0);
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    // A notch of the wheel over a closed list changes it only when the list has the focus.
    void wheelOverClosedList_data() {
        QTest::addColumn<QString>("list");
        // Com_Combo starts at index 0, so down reaches COM3; AC_Combo starts at index 1, the last
        // of two, so only up reaches another entry.
        QTest::addColumn<bool>("up"); // towards an entry that exists
        QTest::newRow("port list") << "Com_Combo" << false;
        QTest::newRow("AC system") << "AC_Combo" << true;
    }
    void wheelOverClosedList() {
        QFETCH(QString, list);
        QFETCH(bool, up);
        FormRig rig(0, false, {1, 3});
        rig.form->showParamPage();
        // The window is shown and made active because keyboard focus only takes effect in an
        // active window; without it setFocus below would leave hasFocus false.
        rig.form->show();
        QApplication::setActiveWindow(rig.form.get());
        QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
        auto *combo = rig.w<QComboBox>(list);
        const int index = combo->currentIndex();
        const int opened = rig.port.openCount();
        QVERIFY(!combo->hasFocus());

        wheelNotch(combo, up);
        // Without focus the notch leaves both the entry and the port untouched.
        QCOMPARE(combo->currentIndex(), index);
        QCOMPARE(rig.port.openCount(), opened);
        QCOMPARE(rig.port.portNumber(), 1);
        QVERIFY(!combo->hasFocus()); // the wheel does not take the focus either

        combo->setFocus();
        QVERIFY(combo->hasFocus());
        wheelNotch(combo, up);
        // With focus the same notch changes the entry.
        QVERIFY(combo->currentIndex() != index);
        if (list == QLatin1String("Com_Combo")) {
            QCOMPARE(rig.port.portNumber(), 3); // a change of entry is a port change
            QCOMPARE(rig.port.openCount(), opened + 1);
        }
    }

    // Enter and the keypad's Enter press the focused button; Enter elsewhere presses nothing.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        // Each row presses one button with one key; the keypad's Enter arrives with the keypad
        // modifier, as a real keypad key does.
        QTest::addRow("Return on Min value") << "Min_Command" << int(Qt::Key_Return);
        QTest::addRow("keypad Enter on Max value") << "Max_Command" << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        FormRig rig(1);
        rig.form->showParamPage();
        rig.form->show();
        QApplication::setActiveWindow(rig.form.get());
        QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
        auto *b = rig.w<QPushButton>(button);
        QSignalSpy clicked(b, &QPushButton::clicked);
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        // Enter is first given to the scroll bar; nothing may be clicked, which rules out a
        // default button taking Enter for the whole window.
        rig.w("HScroll1")->setFocus();
        QTest::keyClick(rig.w("HScroll1"), Qt::Key(key), modifiers);
        QCOMPARE(clicked.size(), 0);
        b->setFocus();
        QVERIFY(b->hasFocus());
        QTest::keyClick(b, Qt::Key(key), modifiers);
        QCOMPARE(clicked.size(), 1);
        // The press came from the focus alone, not from the button being the window's default.
        QVERIFY(!b->isDefault());
    }

    // A scroll bar with the focus has a black frame around it; without the focus it has none.
    void focusedScrollBarIsFramed() {
        FormRig rig(0);
        rig.form->showParamPage();
        rig.form->show();
        QApplication::setActiveWindow(rig.form.get());
        QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
        auto *bar = rig.w<QScrollBar>("HScroll1");
        rig.w("Min_Command")->setFocus();
        QVERIFY(!bar->hasFocus());
        // With a two-pixel ring, under 10 percent black means no frame and over 90 percent means a
        // full frame; QTRY waits because focus changes and repaints may arrive through the event
        // loop.
        QVERIFY(blackRingShare(bar, 2) < 0.1);
        bar->setFocus();
        QTRY_VERIFY(bar->hasFocus());
        QVERIFY2(blackRingShare(bar, 2) > 0.9, qPrintable(QString::number(blackRingShare(bar, 2))));
        rig.w("Min_Command")->setFocus();
        QTRY_VERIFY(blackRingShare(bar, 2) < 0.1);
    }

    // Disabled correction boxes are painted as disabled, without their orange text. Enabled
    // ones show the start value greyed, as no reading; what the operator types is orange.
    void disabledCorrectionsLookDisabled_data() {
        QTest::addColumn<bool>("passOk");
        QTest::newRow("without password") << false;
        QTest::newRow("with password") << true;
    }
    void disabledCorrectionsLookDisabled() {
        QFETCH(bool, passOk);
        // The second argument decides whether the password is taken as accepted, so each row
        // checks one state of the boxes.
        FormRig rig(0, passOk);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
        for (const char *box : {"volt1a_corr", "volt2c_corr"}) {
            auto *e = rig.w<QLineEdit>(QString::fromLatin1(box));
            QCOMPARE(e->isEnabled(), passOk);
            QCOMPARE(e->text(), QStringLiteral("220"));
            // The start value 220 is never orange, enabled or not, because it is shown greyed as
            // no reading.
            QCOMPARE(orangePixels(e), 0);
            e->setText(QStringLiteral("231")); // typed
            // Once text is typed it turns orange only in an enabled box; a disabled box stays
            // without orange.
            QCOMPARE(orangePixels(e) > 0, passOk);
        }
    }

    // The port and its state show in the tooltips (and the descriptions screen readers give) of
    // the address panel, the Txd/Rxd panel and the port list, and in few words on the parameter
    // page; the address keeps its own tooltip. A lost port's tooltip is the status bar's note.
    void portStateTooltips() {
        // Every panel here must carry the same text both as its tooltip and as its accessible
        // description.
        const QStringList panels{"Hint_Label(5)", "Label2(1)", "Hint_Label(0)", "Hint_Label(2)",
                                 "Label5(0)",     "Label5(1)", "Com_Combo",     "Port_State_Label"};
        auto tipsRead = [&panels](const FormRig &rig, const QString &expected) {
            for (const QString &name : panels)
                if (rig.w<QWidget>(name)->toolTip() != expected ||
                    rig.w<QWidget>(name)->accessibleDescription() != expected)
                    return false;
            // The address label keeps its own fixed tooltip whatever the port's state.
            return rig.w<QWidget>("Test_Addr_Label")->toolTip() == QStringLiteral("当前地址");
        };
        auto pageSays = [](const FormRig &rig) {
            return rig.w<QLabel>("Port_State_Label")->text();
        };
        FormRig en(1, false, {1, 3});
        en.form->showParamPage();
        QVERIFY(tipsRead(en, QStringLiteral("Serial port COM1 open")));
        QCOMPARE(en.form->portStatus().state(), qmx::PortStatus::State::Open);
        QCOMPARE(pageSays(en), QStringLiteral("COM1 open"));
        QVERIFY(!en.w("Port_State_Label")->isHidden());

        // vanish makes the open port disappear, as when its device is removed.
        en.port.vanish(); // the adapter is pulled out
        const QString lost = QStringLiteral(
            "COM1 lost: the values shown are out of date; it reopens when its device returns");
        QVERIFY(tipsRead(en, lost));
        QCOMPARE(en.form->portMessage()->text(), lost);
        QCOMPARE(en.form->portMessage()->toolTip(), lost);
        QCOMPARE(pageSays(en), QStringLiteral("COM1 lost"));
        // Choosing another port after the loss opens it and replaces the lost note everywhere.
        QTest::keyClick(en.w<QComboBox>("Com_Combo"), Qt::Key_Down); // COM3
        QVERIFY(tipsRead(en, QStringLiteral("Serial port COM3 open")));
        QCOMPARE(pageSays(en), QStringLiteral("COM3 open"));
        // COM3 is removed from the available ports, so reopening entry 1 fails and leaves no port
        // open.
        en.port.setAvailable({1});
        en.form->selectPortEntry(1); // COM3 has gone meanwhile: no port is open
        QVERIFY(tipsRead(en, QStringLiteral("No serial port open: the values shown do not come "
                                            "from the controller")));
        QCOMPARE(pageSays(en), QStringLiteral("No port open"));

        // The Chinese texts for the same states: none open, then COM3 open, then COM3 lost.
        FormRig zhNone(0, false, {});
        QVERIFY(tipsRead(zhNone, QStringLiteral("没有打开的串行口：显示的数值不是来自控制器")));
        QCOMPARE(pageSays(zhNone), QStringLiteral("未打开串行口"));
        FormRig zh(0, false, {3});
        QVERIFY(tipsRead(zh, QStringLiteral("串行口 COM3 已打开")));
        zh.port.vanish();
        QVERIFY(tipsRead(
            zh, QStringLiteral("串行口 COM3 已断开：显示的数值已过时，设备回来后自动重新打开")));
        QCOMPARE(pageSays(zh), QStringLiteral("COM3 已断开"));
    }

    void vanishedPortWarns() {
        FormRig rig(1, false, {1, 3});
        // COM3 is still listed from the scan but gone before it is chosen; the open fails with one
        // warning and the port stays closed.
        rig.port.setAvailable({1}); // COM3 was unplugged after the scan
        QTest::keyClick(rig.w<QComboBox>("Com_Combo"), Qt::Key_Down);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages()[0].text,
                 QStringLiteral("Please check Commuication port!"));
        QVERIFY(!rig.port.isOpen());
    }

    // A port another program holds gets the designed message, and the reason in the status bar.
    void portInUseSaysWhy() {
        FormRig rig(1, false, {1, 3});
        // holdElsewhere makes port 3 busy; the prompt is the same warning, and only the status bar
        // names the cause.
        rig.port.holdElsewhere(3);
        QTest::keyClick(rig.w<QComboBox>("Com_Combo"), Qt::Key_Down);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QCOMPARE(rig.prompter.messages()[0].text,
                 QStringLiteral("Please check Commuication port!"));
        QVERIFY(!rig.port.isOpen());
        QVERIFY(!rig.form->portMessage()->isHidden());
        QCOMPARE(rig.form->portMessage()->text(),
                 QStringLiteral("COM3 is in use by another program"));
    }

    void pages() {
        FormRig rig(0, false, {1}, true);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
        auto *test = rig.w<QWidget>("Graph_Test1_Frame");
        auto *para = rig.w<QWidget>("Set_Para_Frame");
        auto *status = rig.w<QWidget>("Frame11");
        // Outer sizes of the window per page in table units: 13600 by 7605 for the test page and
        // 9000 by 6000 for the parameter page.
        const QSize testSize(px(13600), px(7605)), paraSize(px(9000), px(6000));

        // QTRY because a shown window's resize may settle only after events are processed.
        QTRY_COMPARE(outerSize(*rig.form), testSize);
        QVERIFY(test->isVisible());
        QVERIFY(!para->isVisible());
        QVERIFY(rig.form->sampling().isRunning());
        // On the test page the status frame lies inside the central widget; on the parameter page
        // it lies at or below its height and so out of view.
        QVERIFY(status->geometry().bottom() < rig.form->centralWidget()->height());

        rig.w<QAction>("Menu_Set_Para")->trigger();
        QTRY_COMPARE(outerSize(*rig.form), paraSize);
        QVERIFY(!test->isVisible());
        QVERIFY(para->isVisible());
        QVERIFY(rig.w<QWidget>("Frame4")->isHidden());
        QVERIFY(!rig.form->sampling().isRunning());
        // The status bar lies below what the smaller window shows.
        QVERIFY(status->y() >= rig.form->centralWidget()->height());

        // Choosing the page already shown must leave size and sampling as they are; a plain
        // QCOMPARE suffices because nothing should change.
        rig.w<QAction>("Menu_Set_Para")->trigger(); // again: same steps, same state
        QCOMPARE(outerSize(*rig.form), paraSize);
        QVERIFY(!rig.form->sampling().isRunning());

        rig.w<QAction>("Menu_Graph_Test1")->trigger();
        QTRY_COMPARE(outerSize(*rig.form), testSize);
        QVERIFY(test->isVisible());
        QVERIFY(!para->isVisible());
        QVERIFY(rig.form->sampling().isRunning());
        // On the test page sampling runs once per second.
        QCOMPARE(rig.form->sampling().intervalMs(), 1000);
        QVERIFY(status->geometry().bottom() < rig.form->centralWidget()->height());
        // Stops the sampling the test page started before the rig goes out of scope.
        rig.form->sampling().pause();
    }

    void clock() {
        FormRig rig;
        auto *date = rig.w<QLabel>("Hint_Label(3)");
        auto *time = rig.w<QLabel>("Hint_Label(4)");
        // Before the first tick the labels hold these fixed texts; the first tick of the
        // one-second Timer1 replaces them with today's date and a time with seconds.
        QCOMPARE(date->text(), QStringLiteral("2002-09-11"));
        QCOMPARE(time->text(), QStringLiteral("09:15"));
        auto *timer = rig.form->findChild<QTimer *>(QStringLiteral("Timer1"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);

        // Three seconds cover one timer interval with margin.
        QTRY_VERIFY_WITH_TIMEOUT(time->text() != QStringLiteral("09:15"), 3000);
        QCOMPARE(date->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // After the first tick the time has the form HH:mm:ss, e.g. 14:03:27.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]$"))
                     .match(time->text())
                     .hasMatch(),
                 qPrintable(time->text()));
        const QString first = time->text();
        // A second change shows the timer keeps running rather than firing once.
        QTRY_VERIFY_WITH_TIMEOUT(time->text() != first, 3000);
        QVERIFY(date->width() >= date->sizeHint().width()); // sized to its text
    }

    // The clock's texts keep their shape in every locale and stay inside their boxes, with the
    // widest digits of the day.
    void clockFitsItsBoxes_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("zh_CN") << "zh_CN";
        QTest::newRow("en_US") << "en_US";
    }
    void clockFitsItsBoxes() {
        QFETCH(QString, locale);
        // The default locale is saved to be restored, and the new one is set before FormRig so the
        // window is built under it.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        FormRig rig;
        // A fixed date and time whose formatted texts are checked to keep digits and separators in
        // the same shape whatever the locale.
        const QDateTime widest(QDate(2028, 12, 28), QTime(20, 58, 58));
        QCOMPARE(qmx::ui::clockDateText(widest), QStringLiteral("2028-12-28"));
        QCOMPARE(qmx::ui::clockTimeText(widest), QStringLiteral("20:58:58"));
        auto *date = rig.w<qmx::ui::Label>("Hint_Label(3)");
        auto *time = rig.w<qmx::ui::Label>("Hint_Label(4)");
        date->setCaption(qmx::ui::clockDateText(widest));
        time->setCaption(qmx::ui::clockTimeText(widest));
        // Restored before the checks, since a failing QVERIFY2 returns at once and would leave the
        // changed locale to later tests.
        QLocale::setDefault(before);
        for (const auto &[text, box] :
             {std::pair{date, "Hint_Label(7)"}, std::pair{time, "Hint_Label(8)"}}) {
            // Inside the box's border.
            const QRect room =
                rig.w<QWidget>(QString::fromLatin1(box))->geometry().adjusted(1, 1, -1, -1);
            // On failure the message gives the text, its x and width, and the room's left and
            // right bounds.
            QVERIFY2(room.contains(text->geometry()),
                     qPrintable(QStringLiteral("%1 at %2+%3 in %4..%5")
                                    .arg(text->text())
                                    .arg(text->x())
                                    .arg(text->width())
                                    .arg(room.left())
                                    .arg(room.right())));
        }
    }

    // Every button caption shows whole, on one line or two, in both languages; the read's
    // caption, "Read from contrller" in English, on one line, a little smaller if need be.
    void buttonCaptionsFit_data() {
        QTest::addColumn<std::uint8_t>("lang");
        QTest::newRow("Chinese") << std::uint8_t(0);
        QTest::newRow("English") << std::uint8_t(1);
    }
    void buttonCaptionsFit() {
        QFETCH(std::uint8_t, lang);
        FormRig rig(lang);
        const auto buttons = rig.form->findChildren<qmx::ui::Button *>();
        QVERIFY(!buttons.isEmpty());
        // Each button must report that its caption fits; the message names the button and its
        // text.
        for (const qmx::ui::Button *b : buttons)
            QVERIFY2(b->captionFits(), qPrintable(b->objectName() + u' ' + b->text()));
        auto *read = rig.w<qmx::ui::Button>("Read_Command");
        QCOMPARE(read->text(),
                 lang ? QStringLiteral("Read from contrller") : QStringLiteral("从控制器读入"));
        // The read button's caption stays on one line, with its font shrunk no lower than
        // SmallestOneLinePoints.
        QCOMPARE(read->captionLines(), 1);
        QVERIFY(read->font().pointSizeF() >= qmx::ui::Button::SmallestOneLinePoints);
    }

    // Both entries of each list show whole when it is closed.
    void listEntriesFit_data() { buttonCaptionsFit_data(); }
    void listEntriesFit() {
        QFETCH(std::uint8_t, lang);
        // Ports 1 and 17 give a two-digit port name in the list besides a one-digit one.
        FormRig rig(lang, false, {1, 17});
        rig.form->show();
        for (const char *name : {"AC_Combo", "Com_Combo"}) {
            auto *list = rig.w<QComboBox>(QString::fromLatin1(name));
            // listTextRoom is the width a closed list has for its text; every entry's advance must
            // fit it, and the font may not fall below 6.5 points.
            const int room = qmx::ui::listTextRoom(list);
            for (int i = 0; i < list->count(); ++i)
                QVERIFY2(list->fontMetrics().horizontalAdvance(list->itemText(i)) <= room,
                         qPrintable(list->itemText(i)));
            QVERIFY2(list->font().pointSizeF() >= 6.5, name);
        }
    }

    void correctionGating_data() {
        QTest::addColumn<bool>("passOk");
        QTest::newRow("without password") << false;
        QTest::newRow("with password") << true;
    }
    void correctionGating() {
        QFETCH(bool, passOk);
        FormRig rig(0, passOk);
        rig.form->show();
        // Each correction control is enabled exactly when the password was accepted, while the
        // other controls listed below stay enabled either way.
        for (const QString &name : correctionControls)
            QVERIFY2(rig.w<QWidget>(name)->isEnabled() == passOk, qPrintable(name));
        for (const char *other :
             {"Frame5", "Frame12", "Read_Command", "Min_Command", "Com_Combo", "HScroll4"})
            QVERIFY2(rig.w<QWidget>(QString::fromLatin1(other))->isEnabled(), other);
        QCOMPARE(rig.form->passOk(), passOk);
    }

    void exitQuestion_data() {
        QTest::addColumn<std::uint8_t>("lang");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<bool>("ok");
        QTest::newRow("menu, Cancel") << std::uint8_t(0) << true << false;
        QTest::newRow("menu, OK") << std::uint8_t(0) << true << true;
        QTest::newRow("close box, Cancel") << std::uint8_t(1) << false << false;
        QTest::newRow("close box, OK") << std::uint8_t(1) << false << true;
        QTest::newRow("menu, OK, English") << std::uint8_t(1) << true << true;
    }
    void exitQuestion() {
        QFETCH(std::uint8_t, lang);
        QFETCH(bool, fromMenu);
        QFETCH(bool, ok);
        FormRig rig(lang, false, {1}, true);
        rig.form->show();
        QSignalSpy ending(rig.form.get(), &MainWindow::programEnding);
        // The answer is set before the exit is asked for, so the prompt returns it when shown.
        rig.prompter.answer(ok ? PromptAnswer::Ok : PromptAnswer::Cancel);
        if (fromMenu)
            rig.w<QAction>("Menu_Exit")->trigger();
        else
            QCOMPARE(rig.form->close(), ok);

        // OK ends the program on the first answer; no further prompt follows.
        QCOMPARE(rig.prompter.messages().size(), 1); // OK ends without a second question
        const auto &m = rig.prompter.messages().first();
        QCOMPARE(m.icon, PromptIcon::Exclamation);
        QCOMPARE(m.buttons, PromptButtons::OkCancel);
        QCOMPARE(m.text,
                 lang ? QStringLiteral("Really exit？") : QStringLiteral("确实要退出测试软件吗？"));
        QCOMPARE(m.title, lang ? QStringLiteral("exit") : QStringLiteral("退出"));
        // OK emits programEnding once, shuts the link down, hides the window and stops both
        // sampling and the clock; Cancel leaves them all as they were.
        QCOMPARE(ending.size(), ok ? 1 : 0);
        QCOMPARE(rig.form->link().isShutDown(), ok);
        QCOMPARE(rig.form->isVisible(), !ok);
        QCOMPARE(rig.form->sampling().isRunning(), !ok);
        QCOMPARE(rig.form->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive(), !ok);
    }

    // The question as a real message box, answered by pressing its buttons.
    void exitWithRealMessageBox() {
        // Built directly with a memory port and the real prompter, so the exit question appears as
        // a genuine message box; startUp is called before showing, as the window's start-up.
        qmx::MemoryPort port;
        qmx::MessagePrompter prompter;
        MainWindow form(0, false, port, prompter);
        form.startUp();
        form.show();
        QSignalSpy ending(&form, &MainWindow::programEnding);

        SeenBox cancelled;
        // The press is arranged before the action because the action returns only after the box
        // has been answered.
        pressOnNextBox(QMessageBox::Cancel, &cancelled);
        form.findChild<QAction *>(QStringLiteral("Menu_Exit"))->trigger();
        QVERIFY(cancelled.shown);
        QCOMPARE(cancelled.text, QStringLiteral("确实要退出测试软件吗？"));
        QCOMPARE(cancelled.title, QStringLiteral("退出"));
        // The exclamation prompt is shown with the Warning icon and the OK and Cancel buttons.
        QCOMPARE(cancelled.icon, QMessageBox::Warning);
        QCOMPARE(cancelled.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(ending.size(), 0);
        QVERIFY(form.isVisible());

        SeenBox confirmed;
        pressOnNextBox(QMessageBox::Ok, &confirmed);
        // After OK the close is accepted and returns true, and the link is shut down.
        QVERIFY(form.close());
        QVERIFY(confirmed.shown);
        QCOMPARE(ending.size(), 1);
        QVERIFY(form.link().isShutDown());
    }
};

// QTEST_MAIN supplies main, creating the application and running every slot; the moc output is
// included because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
