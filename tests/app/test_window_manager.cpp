// The main window as an operator sees it under a window manager, whose title bar and frame count
// in the outer size of each page. Run by scripts/with_window_manager.sh (Xvfb and openbox);
// without a window manager every test here skips and says why.

#include "app_rig.h"
#include "layout.h"

#include <QAction>
#include <QGuiApplication>
#include <QTest>

using qmx::ui::px;

namespace {

// Shows the window and waits until a window manager has framed it; false when none does.
bool showFramed(QWidget &w) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (w.frameGeometry().size() == w.geometry().size() && waited.elapsed() < 3000)
        QTest::qWait(20);
    return w.frameGeometry().size() != w.geometry().size();
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display with a window manager: run through "
                  "scripts/with_window_manager.sh (Xvfb and openbox)");
    }

    // The outer size is the page's from the first paint, as after a page switch.
    void outerSizeOfEachPage() {
        FormRig rig(0, false, {1});
        if (!showFramed(*rig.form))
            QSKIP("no window manager frames windows on this display");
        const QSize testSize(px(13600), px(7605)), paraSize(px(9000), px(6000));
        QTRY_COMPARE(rig.form->frameGeometry().size(), testSize);
        // No empty band under the status bar: the inside ends within the status bar's frame.
        const QRect status = rig.w<QWidget>("Frame11")->geometry();
        const int inside = rig.form->centralWidget()->height();
        QVERIFY2(inside > status.top() && inside <= status.bottom() + 1,
                 qPrintable(QStringLiteral("inside %1, status bar %2..%3")
                                .arg(inside)
                                .arg(status.top())
                                .arg(status.bottom())));

        rig.w<QAction>("Menu_Set_Para")->trigger();
        QTRY_COMPARE(rig.form->frameGeometry().size(), paraSize);
        rig.w<QAction>("Menu_Graph_Test1")->trigger();
        QTRY_COMPARE(rig.form->frameGeometry().size(), testSize);
        rig.form->sampling().pause();
    }
};

QTEST_MAIN(TestWindowManager)
#include "test_window_manager.moc"
