#include "form_rig.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace qmx;
using P = ScrollParam;

namespace {
const QByteArray WorkedExample =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000";

QByteArray withField(int k, const QByteArray &five) {
    QByteArray t = WorkedExample;
    t.replace(5 * k + 5, 5, five);
    return t;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A page far from the file's values: the maximum set and every carried value changed.
void moveAwayFromDefaults(FormRig &rig) {
    rig.control<QPushButton>("Max_Command")->click();
    rig.page().setAcIndex(0);
    rig.page().setCheck1(CheckChecked);
    rig.page().setPriority(Priority::NoMain);
    rig.page().setGenContact(GenContact::NormallyOpen);
    rig.control<QLineEdit>("volt2b_corr")->setText(QStringLiteral("100"));
}

void load(FormRig &rig, const QString &path) {
    rig.prompter.answerFile(path);
    rig.control<QPushButton>("Load_Protect_Command")->click();
}

void save(FormRig &rig, const QString &path) {
    rig.prompter.answerFile(path);
    rig.control<QPushButton>("Save_Protect_Command")->click();
}
} // namespace

class ConfigCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void savingRightAfterStartGivesTheWorkedExample() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain name"));
        FormRig rig;
        save(rig, path);
        QCOMPARE(readFile(path), WorkedExample + "\r\n");
        QCOMPARE(rig.prompter.dialogFilters(), QStringList{"Config Files (*.Qcf)|*.Qcf"});
        QVERIFY(rig.prompter.messages().isEmpty());
    }

    void loadingRestoresTheFileValues_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("worked example") << WorkedExample + "\r\n";
        QTest::addRow("other header characters 8 to 10")
            << QByteArray(WorkedExample).replace(7, 3, "XYZ");
    }
    void loadingRestoresTheFileValues() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("set.Qcf"));
        writeFile(path, content);
        FormRig rig;
        const PageState factory = rig.state();
        moveAwayFromDefaults(rig);
        rig.control<QLineEdit>("ABNormalⅡ_Delay")->setText(QStringLiteral("12"));
        rig.page().setPosition(P::Abnormal2, 5); // a typed text at the loaded position
        load(rig, path);
        QVERIFY(rig.prompter.messages().isEmpty());
        PageState expected = factory;
        expected.priority = Priority::NoMain; // not in the file
        expected.gen = GenContact::NormallyOpen;
        QVERIFY(rig.state() == expected);
        QCOMPARE(rig.page().display(P::Abnormal2), QStringLiteral("5"));
        QCOMPARE(rig.state().corrections, QStringList(6, QStringLiteral("220")));
    }

    void savedPageLoadsBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mine.Qcf"));
        FormRig rig;
        moveAwayFromDefaults(rig);
        rig.page().setPosition(P::OverVolt, 280);
        rig.page().setCheck1(CheckGrey);
        rig.control<QLineEdit>("volt1a_corr")->setText(QStringLiteral("7"));
        const PageState saved = rig.state();
        save(rig, path);
        rig.control<QPushButton>("Restore_Command")->click();
        for (const char *box : {"volt1a_corr", "volt2b_corr"})
            rig.control<QLineEdit>(box)->setText(QStringLiteral("220"));
        load(rig, path);
        QVERIFY(rig.prompter.messages().isEmpty());
        PageState expected = saved;
        expected.priority = Priority::Source1; // restored by the defaults, not in the file
        QVERIFY(rig.state() == expected);
    }

    void wrongHeaderShowsTheFileMessage() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other.Qcf"));
        writeFile(path, QByteArray(WorkedExample).replace(0, 7, "QMX9300"));
        FormRig rig; // English
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        load(rig, path);
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const auto &m = rig.prompter.messages().first();
        QCOMPARE(m.text, QStringLiteral("载入错误的文件！        "));
        QCOMPARE(m.title, QStringLiteral("错误"));
        QCOMPARE(m.icon, PromptIcon::Information);
        QCOMPARE(m.buttons, PromptButtons::Ok);
    }

    void fileThePageCannotTakeChangesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::addRow("short file") << WorkedExample.left(40) << "too short, field 7 ";
        QTest::addRow("field 8 of 00099") << withField(8, "00099") << "field 8 (2# abnormal delay)";
        QTest::addRow("field of 70000") << withField(11, "70000") << "field 11 (under voltage)";
        QTest::addRow("negative correction")
            << withField(4, "-0001") << "field 4 (2# A Correction)";
    }
    void fileThePageCannotTakeChangesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.Qcf"));
        writeFile(path, content);
        FormRig rig;
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        load(rig, path);
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing was changed")), qPrintable(text));
    }

    void cancelledDialogsDoNothing() {
        QTemporaryDir dir;
        FormRig rig;
        moveAwayFromDefaults(rig);
        const PageState before = rig.state();
        save(rig, QString());
        load(rig, QString());
        QVERIFY(rig.state() == before);
        QVERIFY(rig.prompter.messages().isEmpty());
        QCOMPARE(rig.prompter.dialogFilters().size(), 2);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void missingFileIsReported() {
        QTemporaryDir dir;
        FormRig rig;
        const PageState before = rig.state();
        load(rig, dir.filePath(QStringLiteral("absent.Qcf")));
        QVERIFY(rig.state() == before);
        QCOMPARE(rig.prompter.messages().size(), 1);
        QVERIFY2(rig.prompter.messages().first().text.contains(QStringLiteral("Cannot read")),
                 qPrintable(rig.prompter.messages().first().text));
    }

    void failedSaveLeavesTheOldFile_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        QTest::addRow("path is a folder") << "folder"
                                          << "Cannot save the configuration file";
        QTest::addRow("missing folder") << "missing"
                                        << "Cannot save the configuration file";
        QTest::addRow("read-only folder") << "readonly"
                                          << "Cannot save the configuration file";
        QTest::addRow("correction not a number") << "box"
                                                 << "1# A Correction";
    }
    void failedSaveLeavesTheOldFile() {
        QFETCH(QString, how);
        QFETCH(QString, says);
        if (how == "readonly" && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("old.Qcf"));
        writeFile(old, "QMX9200000 the operator's old file");
        QString target = old;
        if (how == "folder") {
            target = dir.filePath(QStringLiteral("sub.Qcf"));
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.Qcf")));
        } else if (how == "missing") {
            target = dir.filePath(QStringLiteral("nowhere/new.Qcf"));
        } else if (how == "readonly") {
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        FormRig rig;
        if (how == "box")
            rig.control<QLineEdit>("volt1a_corr")->setText(QStringLiteral("abc"));
        save(rig, target);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(readFile(old), QByteArray("QMX9200000 the operator's old file"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.Qcf"});
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub.Qcf"))).isDir() || how != "folder");
        QCOMPARE(rig.prompter.messages().size(), 1);
        const QString text = rig.prompter.messages().first().text;
        QVERIFY2(text.contains(says), qPrintable(text));
    }
};

QTEST_MAIN(ConfigCommandsTest)
#include "test_config_commands.moc"
