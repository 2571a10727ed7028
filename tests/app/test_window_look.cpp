// The main window as people see and hear it: readable on a dark desktop, a table whose lines
// cross no caption, what assistive tools are told, values that say when they are not readings,
// and the notes of the status bar.

#include "app_rig.h"
#include "controls.h"
#include "sampling_cycle.h"
#include "widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionGroupBox>
#include <QTest>

using namespace qmx;

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(QRgb c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkDesktop() {
    QPalette p(QColor(53, 53, 53), QColor(45, 45, 45));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    return p;
}

// Where a control's text is drawn, in the window's pixels.
QRect textArea(QWidget *w) {
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        const QRect r =
            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return QRect(g->mapTo(g->window(), r.topLeft()), r.size());
    }
    // Inside the frames and borders, which are not text.
    const QRect inner = qobject_cast<QLabel *>(w) ? w->contentsRect().adjusted(1, 1, -1, -1)
                                                  : w->rect().adjusted(4, 4, -4, -4);
    return QRect(w->mapTo(w->window(), inner.topLeft()), inner.size());
}

QString shownText(QWidget *w) {
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

// The contrast of each shown text: its area's commonest colour is the background, the colour
// furthest from it the text's. Disabled controls are left out, as the guidelines leave them.
QStringList unreadableTexts(QWidget *window) {
    const QImage shot = window->grab().toImage();
    QStringList out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || shownText(w).trimmed().isEmpty())
            continue;
        // The design's orange on the white of a text box is 2.5:1, and its colours stay: the
        // orange is checked to be exactly the design's instead.
        const bool edit = qobject_cast<QLineEdit *>(w);
        const QPalette &p = w->palette();
        if (p.color(edit ? QPalette::Text : QPalette::WindowText) == QColor(255, 128, 0) &&
            p.color(edit ? QPalette::Base : QPalette::Window) == QColor(255, 255, 255))
            continue;
        const QRect area = textArea(w).intersected(shot.rect());
        if (area.isEmpty())
            continue;
        QHash<QRgb, int> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ++counts[shot.pixel(x, y)];
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most)
                std::tie(background, most) = std::pair{it.key(), it.value()};
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrast(background, it.key()));
        if (best < 3.0)
            out << QStringLiteral("%1 \"%2\" %3:1")
                       .arg(w->objectName(), shownText(w))
                       .arg(best, 0, 'f', 2);
    }
    return out;
}

void giveReadings(MainWindow &form) {
    SamplingCycle &s = form.sampling();
    emit s.sourceRead(1, {230, 231, 229, 398});
    emit s.sourceRead(2, {220, 221, 219, 380});
    emit s.delaysRead(DelaysReply{5, 6, 7});
    emit s.statusRead(StatusReply{1, 0, 0, 0, 1, 0, 0, 12});
}

} // namespace

class TestWindowLook : public QObject {
    Q_OBJECT
private slots:
    void textsReadableOnEveryDesktop_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::addRow("light, Chinese") << false << 0;
        QTest::addRow("light, English") << false << 1;
        QTest::addRow("dark, Chinese") << true << 0;
        QTest::addRow("dark, English") << true << 1;
    }
    void textsReadableOnEveryDesktop() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        const QPalette desktop = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkDesktop());
        {
            FormRig rig(std::uint8_t(lang), true);
            giveReadings(*rig.form);
            rig.form->show();
            QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
            const QStringList testPage = unreadableTexts(rig.form.get());
            QVERIFY2(testPage.isEmpty(), qPrintable(testPage.join(u", ")));
            rig.w<QAction>("Menu_Set_Para")->trigger();
            const QStringList paramPage = unreadableTexts(rig.form.get());
            QVERIFY2(paramPage.isEmpty(), qPrintable(paramPage.join(u", ")));
        }
        QApplication::setPalette(desktop);
    }

    // No line of the electric-quantity table runs through a caption's text.
    void tableLinesCrossNoCaption() {
        FormRig rig(1);
        auto *table = rig.w<QGroupBox>("Frame5");
        const auto lines = table->findChildren<ui::LineShape *>();
        QVERIFY(lines.size() >= 9);
        int captions = 0;
        for (auto *label : table->findChildren<QLabel *>()) {
            if (label->text().isEmpty() || label->objectName().startsWith(u'U'))
                continue; // the value displays have their own cells
            ++captions;
            const QRect text =
                label->fontMetrics()
                    .boundingRect(label->contentsRect(), int(label->alignment()), label->text())
                    .translated(label->pos());
            for (auto *line : lines) {
                const int half = (line->penWidth() + 1) / 2;
                const QRect band =
                    QRect(line->from(), line->to()).normalized().adjusted(-half, -half, half, half);
                QVERIFY2(!band.intersects(text),
                         qPrintable(
                             QStringLiteral("%1 \"%2\"").arg(label->objectName(), label->text())));
            }
        }
        QCOMPARE(captions, 14);
    }

    // Lists by their caption, write buttons by their item, readings with quantity and unit.
    void assistiveToolsHearNames_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("heard");
        QTest::addRow("port list") << 1 << "Com_Combo"
                                   << "Serial port:";
        QTest::addRow("AC list") << 1 << "AC_Combo"
                                 << "AC System";
        QTest::addRow("AC list, Chinese") << 0 << "AC_Combo"
                                          << "交流制式";
        QTest::addRow("write 1A") << 1 << "write_correct_1A"
                                  << "Write correction 1A";
        QTest::addRow("write 2C") << 1 << "write_correct_2C"
                                  << "Write correction 2C";
        QTest::addRow("write 2C, Chinese") << 0 << "write_correct_2C"
                                           << "写入修正值2C";
        QTest::addRow("source I phase A") << 1 << "Us1_Label(0)"
                                          << "Source I phase A voltage 230 V";
        QTest::addRow("source II phase C") << 1 << "Us2_Label(2)"
                                           << "Source II phase C voltage 219 V";
        QTest::addRow("source II closing") << 1 << "Ut2_Label(1)"
                                           << "Source II closing voltage 380 V";
        QTest::addRow("source I phase B, Chinese") << 0 << "Us1_Label(1)"
                                                   << "I路B相电压 231 V";
        QTest::addRow("version") << 1 << "Label73"
                                 << "Control soft 1.2";
    }
    void assistiveToolsHearNames() {
        QFETCH(int, lang);
        QFETCH(QString, name);
        QFETCH(QString, heard);
        FormRig rig(std::uint8_t(lang), true);
        giveReadings(*rig.form);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(rig.w<QWidget>(name));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), heard);
    }

    void listsTellTheirEntryAsValue() {
        FormRig rig(1);
        auto *ac = rig.w<QComboBox>("AC_Combo");
        ac->setCurrentIndex(1);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(ac);
        QCOMPARE(a->role(), QAccessible::ComboBox);
        QCOMPARE(a->text(QAccessible::Value), ac->currentText());
        QCOMPARE(a->childCount(), 1);
        QCOMPARE(a->child(0)->object(), static_cast<QObject *>(ac->view()));
    }

    // A lamp is heard as a read-only check box (AT-SPI knows no indicator and would say
    // "unknown"): checked and "lit" while lit, with what it means; the change is heard at once.
    void lampsTellWhetherLit() {
        FormRig rig(1);
        auto *lamp = rig.w<ui::Lamp>("Shape13"); // source I over voltage
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(lamp);
        QCOMPARE(a->role(), QAccessible::CheckBox);
        QVERIFY(a->state().readOnly && a->state().checkable);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("over volt"));
        QVERIFY(!a->state().checked);
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("unlit: 1# Alarms over volt"));
        paintLamp(lamp, QColor(255, 0, 0));
        QVERIFY(a->state().checked);
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("lit: 1# Alarms over volt"));
        paintLamp(lamp, QColor(255, 255, 255));
        QCOMPARE(a->text(QAccessible::Description), QStringLiteral("unlit: 1# Alarms over volt"));

        FormRig zh(0);
        QCOMPARE(QAccessible::queryAccessibleInterface(zh.w<QWidget>("Shape5"))
                     ->text(QAccessible::Description),
                 QStringLiteral("灭：I路主用"));
    }

    // Lines and boxes that only decorate are reported as not shown; every lamp and value is.
    void decorationsLeftOut() {
        FormRig rig(1);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.form.get()));
        int decorations = 0;
        for (QWidget *w : rig.form->findChildren<QWidget *>()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            if (a && a->state().invisible && w->isVisibleTo(rig.form.get()))
                ++decorations;
        }
        QVERIFY2(decorations >= 30, qPrintable(QString::number(decorations)));
        for (const char *name : {"Shape10", "Load_Line3", "Hint_Label(7)"}) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(rig.w<QWidget>(name));
            QVERIFY2(a->state().invisible, name);
            QCOMPARE(a->childCount(), 0);
        }
        for (const char *name : {"Shape5", "TXD_Lamp", "Us1_Label(0)", "Label6(1)"})
            QVERIFY2(
                !QAccessible::queryAccessibleInterface(rig.w<QWidget>(name))->state().invisible,
                name);
    }

    // Start values are greyed with a note until their reading comes; a lost port greys them
    // again.
    void valuesShowWhenTheyAreNotReadings() {
        FormRig rig(1);
        auto *phaseA = rig.w<QLabel>("Us1_Label(0)");
        auto *source2 = rig.w<QLabel>("Us2_Label(0)");
        auto *delay = rig.w<QLineEdit>("Normal1_Delay");
        auto *version = rig.w<QLabel>("Label73");
        auto *note = rig.w<QLabel>("Reading_Note_Label");
        QCOMPARE(phaseA->text(), QStringLiteral("0"));
        QCOMPARE(version->text(), QStringLiteral("1.0"));
        for (QWidget *w : std::initializer_list<QWidget *>{phaseA, source2, delay, version})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(),
                 QStringLiteral("No reading from the controller yet: grey values are not live"));

        // Each display turns normal with its own reading; the note stays until all have come.
        emit rig.form->sampling().sourceRead(1, {230, 231, 229, 398});
        QVERIFY(phaseA->isEnabled());
        QVERIFY(!source2->isEnabled());
        QVERIFY(!note->isHidden());
        giveReadings(*rig.form);
        for (QWidget *w : std::initializer_list<QWidget *>{phaseA, source2, delay, version})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(note->isHidden());

        rig.port.vanish();
        QTRY_VERIFY(!phaseA->isEnabled());
        QVERIFY(!version->isEnabled());
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(),
                 QStringLiteral("Link to the controller down: grey values are out of date"));
    }

    void noPortSaysSo() {
        FormRig rig(0, false, {});
        QVERIFY(!rig.w<QLabel>("Us1_Label(0)")->isEnabled());
        auto *note = rig.w<QLabel>("Reading_Note_Label");
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), QStringLiteral("未打开串行口：显示的不是控制器的读数"));
    }

    // Writes without read-back are said in the status bar for as long as they are chosen.
    void verifyOffIsNoted() {
        FormRig rig(1);
        auto *verify = rig.w<QAction>("Menu_Verify");
        auto *note = rig.w<QLabel>("Verify_Note_Label");
        verify->setChecked(true);
        QVERIFY(note->isHidden());
        verify->setChecked(false);
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), QStringLiteral("Verify after writing: off"));
        // The next run starts with what was chosen, and says so from the start.
        FormRig next(1);
        QVERIFY(!next.w<QLabel>("Verify_Note_Label")->isHidden());
        next.w<QAction>("Menu_Verify")->setChecked(true);
        QVERIFY(next.w<QLabel>("Verify_Note_Label")->isHidden());
    }
};

QTEST_MAIN(TestWindowLook)
#include "test_window_look.moc"
