// The parameter page: preset sets, the change rule between scroll bars and displays, refused
// positions, and the click on the phase-loss caption.

#include "app_rig.h"
#include "keyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using qmx::ScrollParam;

namespace {

// Collects every parameter's display text by stepping through ScrollParam values 0 to
// ScrollParamCount - 1, so a whole page state can be compared as one list.
QStringList displays(qmx::ParameterPage &page) {
    QStringList out;
    for (std::size_t i = 0; i < qmx::ScrollParamCount; ++i)
        out << page.display(static_cast<ScrollParam>(i));
    return out;
}

// The parameter page shown in an active window, so that the keyboard reaches it.
bool showActiveParamPage(FormRig &rig) {
    // The page is chosen before the window is shown. qWaitForWindowActive returns false if the
    // window never becomes active, and callers turn that into a failed QVERIFY instead of sending
    // keys that reach nothing.
    rig.form->showParamPage();
    rig.form->show();
    QApplication::setActiveWindow(rig.form.get());
    return QTest::qWaitForWindowActive(rig.form.get());
}

// Gives an empty string when nothing has focus, so callers can compare the result with names
// without a null check.
QString focused() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// The scroll bars' object names, in ScrollParam order.
const char *const scrollBarNames[qmx::ScrollParamCount] = {
    "HScroll4", "HScroll2", "HScroll7", "HScroll1", "HScroll3", "HScroll8", "HScroll9"};

// Bar positions are kept apart from displays because a delay typed into a box changes the display
// but not the bar.
QList<int> positions(qmx::ParameterPage &page) {
    QList<int> out;
    for (std::size_t i = 0; i < qmx::ScrollParamCount; ++i)
        out << page.position(static_cast<ScrollParam>(i));
    return out;
}

} // namespace

class TestParameterPage : public QObject {
    Q_OBJECT
private slots:
    // Each bar's range and page step are compared with qmx::info for the same index, so
    // scrollBarNames must stay in ScrollParam order. The single step is 1 for every bar. The last
    // checks cover the controls that are not bars: the AC list cannot be edited, Check1 has a
    // third, grey state, and the second abnormal delay is an editable line edit while the first is
    // only a label.
    void scrollBarRanges() {
        FormRig rig;
        for (std::size_t i = 0; i < qmx::ScrollParamCount; ++i) {
            const auto &p = qmx::info(ScrollParam(i));
            auto *bar = rig.w<QScrollBar>(QString::fromLatin1(scrollBarNames[i]));
            QCOMPARE(bar->orientation(), Qt::Horizontal);
            QCOMPARE(bar->minimum(), p.min);
            QCOMPARE(bar->maximum(), p.max);
            QCOMPARE(bar->singleStep(), 1);
            QCOMPARE(bar->pageStep(), p.largeChange);
        }
        QVERIFY(!rig.w<QComboBox>("AC_Combo")->isEditable());
        QVERIFY(rig.w<QCheckBox>("Check1")->isTristate());
        QVERIFY(qobject_cast<QLineEdit *>(rig.w<QWidget>("ABNormalⅡ_Delay")));
        QVERIFY(qobject_cast<QLabel *>(rig.w<QWidget>("ABNormalⅠ_Delay")));
    }

    // Rows top to bottom: ABNormalⅠ, ABNormalⅡ, Stop, Label68, Label77, Over_Volt, Below_Volt.
    void presetSets_data() {
        // Each row lists the seven displays and positions in ScrollParam order. Maximum sets every
        // bar to its upper end, for example 300 V for both voltage rows. Minimum sets the lower
        // ends, which include 0 for over-close and 50 for the voltages.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("at");
        QTest::newRow("maximum") << "Max_Command"
                                 << QStringList{"30", "30", "60", "20", "50", "300", "300"}
                                 << QList<int>{30, 30, 60, 20, 50, 300, 300};
        QTest::newRow("minimum") << "Min_Command"
                                 << QStringList{"1", "1", "1", "1", "0", "50", "50"}
                                 << QList<int>{1, 1, 1, 1, 0, 50, 50};
    }
    void presetSets() {
        QFETCH(QString, button);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, at);
        FormRig rig;
        auto &page = rig.form->parameterPage();
        // Values the presets must leave alone.
        page.setAcIndex(0);
        // Each of these is set away from the value the page starts with, so an unwanted reset
        // would show up in the comparisons below.
        page.setCheck1(qmx::CheckChecked);
        page.setPriority(qmx::Priority::Source2);
        page.setGenContact(qmx::GenContact::NormallyOpen);
        // The typed 12 does not survive: the expected Abnormal2 display is the preset's 30 or 1,
        // so a preset replaces typed text.
        rig.w<QLineEdit>("ABNormalⅡ_Delay")->setText(QStringLiteral("12"));

        QTest::mouseClick(rig.w<QPushButton>(button), Qt::LeftButton);
        QCOMPARE(displays(page), shown);
        QCOMPARE(positions(page), at);
        QCOMPARE(page.acIndex(), 0);
        QCOMPARE(page.check1(), qmx::CheckChecked);
        QCOMPARE(page.priority(), qmx::Priority::Source2);
        QCOMPARE(page.genContact(), qmx::GenContact::NormallyOpen);
    }

    // The test starts from the maximum set, so six of the seven bars must move back. Only the stop
    // delay sits at 60 in both sets. The other controls are also set away from their defaults
    // before Restore is clicked.
    void restoreDefaults() {
        FormRig rig;
        auto &page = rig.form->parameterPage();
        QTest::mouseClick(rig.w<QPushButton>("Max_Command"), Qt::LeftButton);
        page.setAcIndex(0);
        page.setCheck1(qmx::CheckGrey);
        page.setPriority(qmx::Priority::NoMain);
        page.setGenContact(qmx::GenContact::NormallyOpen);
        // Two delays are changed so that the restore has to rewrite them; Normal2_Delay is left
        // alone but is still checked for its default of 10.
        rig.w<QLineEdit>("Normal1_Delay")->setText(QStringLiteral("99"));
        rig.w<QLineEdit>("Start_Delay")->setText(QStringLiteral("7"));

        QTest::mouseClick(rig.w<QPushButton>("Restore_Command"), Qt::LeftButton);
        QCOMPARE(displays(page), (QStringList{"5", "5", "60", "1", "0", "264", "172"}));
        QCOMPARE(positions(page), (QList<int>{5, 5, 60, 1, 0, 264, 172}));
        QCOMPARE(page.acIndex(), 1);
        QCOMPARE(page.check1(), qmx::CheckUnchecked);
        QCOMPARE(page.priority(), qmx::Priority::Source1);
        // The priority is also checked through its radio button, so the stored value and the
        // visible choice must agree.
        QVERIFY(rig.w<QRadioButton>("Option1")->isChecked());
        QCOMPARE(page.genContact(), qmx::GenContact::NormallyOpen); // not touched
        QCOMPARE(rig.w<QLineEdit>("Normal1_Delay")->text(), QStringLiteral("10"));
        QCOMPARE(rig.w<QLineEdit>("Normal2_Delay")->text(), QStringLiteral("10"));
        QCOMPARE(rig.w<QLineEdit>("Start_Delay")->text(), QStringLiteral("30"));
    }

    // One row per bar, named after the bar's object name and carrying the page step taken from the
    // table.
    void changeRule_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("pageStep");
        for (std::size_t i = 0; i < qmx::ScrollParamCount; ++i) {
            QTest::addRow("%s", scrollBarNames[i])
                << int(i) << qmx::info(ScrollParam(i)).largeChange;
        }
    }
    void changeRule() {
        QFETCH(int, param);
        QFETCH(int, pageStep);
        const auto p = static_cast<ScrollParam>(param);
        FormRig rig;
        auto &page = rig.form->parameterPage();
        QScrollBar *bar = page.scrollBar(p);
        const int lo = qmx::info(p).min;

        // Starting at the lower end means every later step adds. The display must read lo + 1
        // after the arrow and lo + 1 + pageStep after the trough.
        QVERIFY(page.setPosition(p, lo));
        QCOMPARE(page.display(p), QString::number(lo));
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); // arrow
        QCOMPARE(page.display(p), QString::number(lo + 1));
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd); // trough
        QCOMPARE(page.display(p), QString::number(lo + 1 + pageStep));

        // Dragging: the display keeps its value until the thumb is released.
        const int before = bar->value();
        // With the thumb held down, the display keeps the last settled value. If lo were 1 and
        // pageStep 5, it would stay at 7 during the drag and turn to 9 only when the thumb is
        // released.
        bar->setSliderDown(true);
        bar->setSliderPosition(lo + 3 + pageStep);
        QCOMPARE(page.display(p), QString::number(before));
        bar->setSliderDown(false);
        QCOMPARE(bar->value(), lo + 3 + pageStep);
        QCOMPARE(page.display(p), QString::number(lo + 3 + pageStep));
    }

    void refusedPositions_data() {
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("value");
        // Each value lies just outside one end of its bar's range; the last one is far above the
        // top.
        QTest::newRow("HScroll4 below 1") << int(ScrollParam::Abnormal1) << 0;
        QTest::newRow("HScroll4 above 30") << int(ScrollParam::Abnormal1) << 31;
        QTest::newRow("HScroll3 negative") << int(ScrollParam::OverClose) << -1;
        QTest::newRow("HScroll8 above 300") << int(ScrollParam::OverVolt) << 301;
        QTest::newRow("HScroll9 below 50") << int(ScrollParam::BelowVolt) << 49;
        QTest::newRow("HScroll1 above 20") << int(ScrollParam::SwitchDelay) << 32767;
    }
    void refusedPositions() {
        QFETCH(int, param);
        QFETCH(int, value);
        const auto p = static_cast<ScrollParam>(param);
        FormRig rig;
        auto &page = rig.form->parameterPage();
        // Both lists are taken for the whole page, so the check below proves that a refused
        // position changes no other parameter either.
        const QStringList shown = displays(page);
        const QList<int> at = positions(page);
        QVERIFY(!page.setPosition(p, value));
        QCOMPARE(displays(page), shown);
        QCOMPARE(positions(page), at);
    }

    void refusedAcIndex() {
        FormRig rig;
        auto &page = rig.form->parameterPage();
        // Indexes 2 and -1 are refused and leave the starting index 1 in place; 0 is accepted.
        QVERIFY(!page.setAcIndex(2));
        QVERIFY(!page.setAcIndex(-1));
        QCOMPARE(page.acIndex(), 1);
        QVERIFY(page.setAcIndex(0));
        QCOMPARE(page.acIndex(), 0);
    }

    // Typing into the second abnormal delay box changes its display to 12 but leaves the bar at 5.
    // A later setPosition writes both the bar and the box, replacing the typed text with 7.
    void typedDelayStaysOffTheBar() {
        FormRig rig;
        auto &page = rig.form->parameterPage();
        auto *box = rig.w<QLineEdit>("ABNormalⅡ_Delay");
        box->clear();
        QTest::keyClicks(box, QStringLiteral("12"));
        QCOMPARE(page.position(ScrollParam::Abnormal2), 5);
        QCOMPARE(page.display(ScrollParam::Abnormal2), QStringLiteral("12"));
        QVERIFY(page.setPosition(ScrollParam::Abnormal2, 7));
        QCOMPARE(box->text(), QStringLiteral("7"));
    }

    void label81Toggles_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("afterOne");
        QTest::addColumn<int>("afterTwo");
        // Each click on the caption flips the check box between checked and unchecked. A grey box
        // goes to checked first, the same way checkBoxClicks expects for clicks on the box itself.
        QTest::newRow("unchecked")
            << qmx::CheckUnchecked << qmx::CheckChecked << qmx::CheckUnchecked;
        QTest::newRow("checked") << qmx::CheckChecked << qmx::CheckUnchecked << qmx::CheckChecked;
        QTest::newRow("grey") << qmx::CheckGrey << qmx::CheckChecked << qmx::CheckUnchecked;
    }
    void label81Toggles() {
        QFETCH(int, start);
        QFETCH(int, afterOne);
        QFETCH(int, afterTwo);
        FormRig rig;
        rig.form->showParamPage();
        rig.form->show();
        auto &page = rig.form->parameterPage();
        page.setCheck1(start);
        QCOMPARE(page.check1(), start);
        auto *label = rig.w<QWidget>("Label81");
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(page.check1(), afterOne);
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(page.check1(), afterTwo);
    }

    // Tab visits every input of the page once, rows top to bottom, then the lists, the check box
    // and the buttons, and comes back to the first.
    void tabVisitsEveryInput() {
        FormRig rig;
        QVERIFY(showActiveParamPage(rig));
        rig.w<QWidget>("HScroll4")->setFocus();
        // Tab is pressed at most 30 times, and the loop stops when focus comes back to the first
        // name. A cycle that never returns therefore ends anyway and fails the comparison instead
        // of looping forever.
        QStringList visited{focused()};
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (focused() == visited.first())
                break;
            visited << focused();
        }
        // The second abnormal delay box comes straight after the first bar, because it belongs to
        // the second row, which sits after the first.
        QCOMPARE(visited,
                 (QStringList{"HScroll4", "ABNormalⅡ_Delay", "HScroll2", "HScroll7", "HScroll1",
                              "HScroll3", "HScroll8", "HScroll9", "Com_Combo", "AC_Combo", "Check1",
                              "Min_Command", "Max_Command", "Read_Command", "Write_Command",
                              "Restore_Command", "Save_Protect_Command", "Load_Protect_Command"}));
    }

    void keysMoveScrollBars_data() {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("shown");
        // The starting values are the defaults: arrows move by 1 (5 to 6, 60 to 59). PageDown
        // raises by a page step and PageUp lowers by one (264 to 274, 172 to 162). Home and End
        // jump to the range ends, 1 and 50.
        QTest::newRow("HScroll4 right")
            << "HScroll4" << int(Qt::Key_Right) << int(ScrollParam::Abnormal1) << "6";
        QTest::newRow("HScroll7 left")
            << "HScroll7" << int(Qt::Key_Left) << int(ScrollParam::StopDelay) << "59";
        QTest::newRow("HScroll8 page down")
            << "HScroll8" << int(Qt::Key_PageDown) << int(ScrollParam::OverVolt) << "274";
        QTest::newRow("HScroll9 page up")
            << "HScroll9" << int(Qt::Key_PageUp) << int(ScrollParam::BelowVolt) << "162";
        QTest::newRow("HScroll2 home")
            << "HScroll2" << int(Qt::Key_Home) << int(ScrollParam::Abnormal2) << "1";
        QTest::newRow("HScroll3 end")
            << "HScroll3" << int(Qt::Key_End) << int(ScrollParam::OverClose) << "50";
    }
    void keysMoveScrollBars() {
        QFETCH(QString, bar);
        QFETCH(int, key);
        QFETCH(int, param);
        QFETCH(QString, shown);
        FormRig rig;
        QVERIFY(showActiveParamPage(rig));
        auto *b = rig.w<QScrollBar>(bar);
        // StrongFocus lets a bar take focus both from Tab and from a click.
        QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
        b->setFocus();
        QTest::keyClick(b, Qt::Key(key));
        QCOMPARE(rig.form->parameterPage().display(ScrollParam(param)), shown);
        // After a key move, the bar's value and the display must agree.
        QCOMPARE(b->value(), shown.toInt());
    }

    // The page opens with the focus on its first row, marked from the start: Enter, the keypad's
    // Enter and typed characters change nothing and open nothing.
    void pageOpensOnItsFirstRowMarked() {
        FormRig rig(1, true);
        rig.form->show();
        QApplication::setActiveWindow(rig.form.get());
        QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
        // Focus is placed elsewhere first, so opening the parameter page has to move it to
        // HScroll4 itself.
        rig.w<QWidget>("volt2c_corr")->setFocus();
        rig.form->showParamPage();
        QCOMPARE(focused(), QStringLiteral("HScroll4"));
        // The focus mark is found as a child of the bar by its type, and it must already be
        // visible before any key is pressed.
        QWidget *mark = nullptr;
        for (QWidget *child : rig.w<QWidget>("HScroll4")->findChildren<QWidget *>())
            if (dynamic_cast<qmx::ui::FocusMark *>(child))
                mark = child;
        QVERIFY(mark && mark->isVisible());
        QVERIFY(rig.form->testAttribute(Qt::WA_KeyboardFocusChange));
        const QString before = rig.form->parameterPage().display(ScrollParam::Abnormal1);
        // The message count and the list of file-dialog filters are recorded, so the key presses
        // below are shown to open no prompt and no dialog.
        const qsizetype told = rig.prompter.messages().size();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        // The typed characters are a digit, a letter and a space. None of them may change the
        // first row's display or the second delay's default of 5.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("9x "));
        QCOMPARE(rig.form->parameterPage().display(ScrollParam::Abnormal1), before);
        QCOMPARE(rig.w<QLineEdit>("ABNormalⅡ_Delay")->text(), QStringLiteral("5"));
        QCOMPARE(rig.prompter.messages().size(), told);
        QVERIFY(rig.prompter.dialogFilters().isEmpty());
        // Again after a visit of the test page.
        rig.form->showTestPage();
        rig.form->showParamPage();
        QCOMPARE(focused(), QStringLiteral("HScroll4"));
        rig.form->sampling().pause();
    }

    // What the write would refuse shows in red as it is typed; acceptable text keeps its orange.
    void typedDelayColour_data() {
        // Acceptable text is a whole number from 1 to 30, with blanks around it allowed. Zero, 31,
        // letters, a decimal point, a sign and an empty box all turn the text red.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("12") << "12" << true;
        QTest::newRow("lowest") << "1" << true;
        QTest::newRow("highest") << "30" << true;
        QTest::newRow("blanks around") << " 7 " << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("31") << "31" << false;
        QTest::newRow("letters") << "1a" << false;
        QTest::newRow("decimal") << "2.5" << false;
        QTest::newRow("negative") << "-3" << false;
        QTest::newRow("empty") << "" << false;
    }
    void typedDelayColour() {
        QFETCH(QString, typed);
        QFETCH(bool, acceptable);
        FormRig rig;
        auto *box = rig.w<QLineEdit>("ABNormalⅡ_Delay");
        // The colour is checked in both the active and inactive palette groups, so the warning
        // shows whether or not the window has focus.
        const QColor orange(255, 128, 0), red(255, 0, 0);
        QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), orange);
        box->clear();
        QTest::keyClicks(box, typed);
        QCOMPARE(box->text(), typed);
        const QColor expected = acceptable ? orange : red;
        QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), expected);
        QCOMPARE(box->palette().color(QPalette::Inactive, QPalette::Text), expected);
        // A value the program puts there is checked the same way.
        rig.form->parameterPage().setPosition(ScrollParam::Abnormal2, 9);
        QCOMPARE(box->palette().color(QPalette::Active, QPalette::Text), orange);
    }

    // The operator's own clicks on the box never make it grey.
    void checkBoxClicks() {
        // Starting from grey, the first click gives checked, and later clicks only alternate
        // between checked and unchecked.
        FormRig rig;
        rig.form->showParamPage();
        rig.form->show();
        auto &page = rig.form->parameterPage();
        auto *box = rig.w<QCheckBox>("Check1");
        page.setCheck1(qmx::CheckGrey);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(page.check1(), qmx::CheckChecked);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(page.check1(), qmx::CheckUnchecked);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(page.check1(), qmx::CheckChecked);
    }
};

QTEST_MAIN(TestParameterPage)
#include "test_parameter_page.moc"
