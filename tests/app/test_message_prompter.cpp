// The real prompts: message boxes with the asked icon and buttons, answered by pressing them, and
// the dialog filter in Qt's form.

#include "message_prompter.h"
#include "modal_box.h"

#include <QTest>

using namespace qmx;

// The three prompt types are registered as metatypes so that QTest::addColumn and QFETCH can carry
// them in data rows.
Q_DECLARE_METATYPE(qmx::PromptIcon)
Q_DECLARE_METATYPE(qmx::PromptButtons)
Q_DECLARE_METATYPE(qmx::PromptAnswer)

class TestMessagePrompter : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs the prompter's own icon and button set with the QMessageBox icon and buttons
    // the box must show, and pairs the pressed button with the answer it must give. The shown
    // values are kept as int, so a combined set such as Ok | Cancel compares as one number.
    void messageBox_data() {
        QTest::addColumn<PromptIcon>("icon");
        QTest::addColumn<PromptButtons>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("shownIcon");
        QTest::addColumn<int>("shownButtons");
        QTest::addColumn<PromptAnswer>("answer");
        QTest::newRow("notice") << PromptIcon::Information << PromptButtons::Ok
                                << int(QMessageBox::Ok) << int(QMessageBox::Information)
                                << int(QMessageBox::Ok) << PromptAnswer::Ok;
        QTest::newRow("question, OK")
            << PromptIcon::Exclamation << PromptButtons::OkCancel << int(QMessageBox::Ok)
            << int(QMessageBox::Warning) << int(QMessageBox::Ok | QMessageBox::Cancel)
            << PromptAnswer::Ok;
        QTest::newRow("question, Cancel")
            << PromptIcon::Exclamation << PromptButtons::OkCancel << int(QMessageBox::Cancel)
            << int(QMessageBox::Warning) << int(QMessageBox::Ok | QMessageBox::Cancel)
            << PromptAnswer::Cancel;
        QTest::newRow("failed write, Retry")
            << PromptIcon::Exclamation << PromptButtons::RetryCancel << int(QMessageBox::Retry)
            << int(QMessageBox::Warning) << int(QMessageBox::Retry | QMessageBox::Cancel)
            << PromptAnswer::Retry;
        QTest::newRow("failed write, Cancel")
            << PromptIcon::Exclamation << PromptButtons::RetryCancel << int(QMessageBox::Cancel)
            << int(QMessageBox::Warning) << int(QMessageBox::Retry | QMessageBox::Cancel)
            << PromptAnswer::Cancel;
    }
    void messageBox() {
        QFETCH(PromptIcon, icon);
        QFETCH(PromptButtons, buttons);
        QFETCH(int, press);
        QFETCH(int, shownIcon);
        QFETCH(int, shownButtons);
        QFETCH(PromptAnswer, answer);
        MessagePrompter prompter;
        SeenBox seen;
        // The press is set up before message() is called, because it is meant for the box that
        // call opens; seen then reports that box's icon, buttons, text and title.
        pressOnNextBox(QMessageBox::StandardButton(press), &seen);
        // The text holds a carriage return and a run of spaces, and the comparison below checks
        // that it reaches the box exactly, with nothing trimmed or converted.
        const PromptAnswer got = prompter.message(
            icon, buttons, QStringLiteral("警告!       \r控制器没反应或数据传输错误!"),
            QStringLiteral("告警"));
        // Without this check, a prompter that returned an answer without opening any box could
        // still pass the answer comparison.
        QVERIFY(seen.shown);
        QCOMPARE(got, answer);
        QCOMPARE(int(seen.icon), shownIcon);
        QCOMPARE(int(seen.buttons), shownButtons);
        QCOMPARE(seen.text, QStringLiteral("警告!       \r控制器没反应或数据传输错误!"));
        QCOMPARE(seen.title, QStringLiteral("告警"));
    }

    // The question whose safe answer is No: Enter gives Cancel, the OK button still OK.
    void cautiousQuestionDefaultsToCancel_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<PromptAnswer>("answer");
        // The Enter row presses no named button (NoButton), so the answer comes from the box's
        // default button.
        QTest::newRow("Enter") << int(QMessageBox::NoButton) << PromptAnswer::Cancel;
        QTest::newRow("OK") << int(QMessageBox::Ok) << PromptAnswer::Ok;
    }
    void cautiousQuestionDefaultsToCancel() {
        QFETCH(int, press);
        QFETCH(PromptAnswer, answer);
        MessagePrompter prompter;
        SeenBox seen;
        pressOnNextBox(QMessageBox::StandardButton(press), &seen);
        QCOMPARE(prompter.cautiousQuestion(QStringLiteral("Write without a backup?"),
                                           QStringLiteral("write parameters")),
                 answer);
        QVERIFY(seen.shown);
        // The default button is checked on the box itself, so Cancel must be the real default and
        // not just the answer that happens to come back.
        QCOMPARE(seen.defaultButton, QMessageBox::Cancel);
        QCOMPARE(int(seen.icon), int(QMessageBox::Warning));
        QCOMPARE(int(seen.buttons), int(QMessageBox::Ok | QMessageBox::Cancel));
    }

    // The bar form lists description and pattern pairs split by '|'. Semicolons inside a pattern
    // become spaces, and the pairs are joined with ";;". For example "Logs|*.txt;*.log|All|*.*"
    // gives "Logs (*.txt *.log);;All (*.*)". A description that already ends in its parentheses
    // gets no second copy of the pattern, and text already in Qt's form passes through unchanged.
    void filters_data() {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("qt");
        QTest::newRow("configuration files") << "Config Files (*.Qcf)|*.Qcf"
                                             << "Config Files (*.Qcf)";
        QTest::newRow("description without patterns") << "Logs|*.txt;*.log|All|*.*"
                                                      << "Logs (*.txt *.log);;All (*.*)";
        QTest::newRow("already Qt's form") << "Images (*.png)"
                                           << "Images (*.png)";
    }
    void filters() {
        QFETCH(QString, bar);
        QFETCH(QString, qt);
        // qtFilter is static, so no prompter is built.
        QCOMPARE(MessagePrompter::qtFilter(bar), qt);
    }
};

QTEST_MAIN(TestMessagePrompter)
#include "test_message_prompter.moc"
