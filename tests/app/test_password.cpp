// The stored password: salted hashes only, the design's value without a setting, the
// administrator's setting when present, and a malformed setting that lets nobody in.

#include "password.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace qmx;

class TestPassword : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString settingsFile() const { return configuredPassword().settingsFile; }
    void writeSetting(const QString &value) {
        QVERIFY(settingsFile().startsWith(m_dir.path()));
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.setValue(QLatin1String(PasswordSettingsKey), value);
        s.sync();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.path());
    }
    void init() { QFile::remove(settingsFile()); }

    void builtInPassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("exact") << "KWIRB" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("lower case") << "kwirb" << false;
        QTest::newRow("trailing blank") << "KWIRB " << false;
        QTest::newRow("prefix") << "KWIR" << false;
        QTest::newRow("longer") << "KWIRBKWIRB" << false;
    }
    void builtInPassword() {
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(passwordMatches(builtInPasswordRecord(), typed), matches);
        const ConfiguredPassword c = configuredPassword();
        QVERIFY(!c.fromSetting);
        QCOMPARE(passwordMatches(c.record, typed), matches);
    }

    void recordRoundTrip() {
        const PasswordRecord r = makePasswordRecord(QStringLiteral("Zähler-7"));
        const auto back = PasswordRecord::parse(r.toString());
        QVERIFY(back);
        QCOMPARE(back->salt, r.salt);
        QCOMPARE(back->hash, r.hash);
        QVERIFY(passwordMatches(back, QStringLiteral("Zähler-7")));
        QVERIFY(!passwordMatches(back, QStringLiteral("zähler-7")));
        QVERIFY(!r.toString().contains(QStringLiteral("Zähler")));
        // A fresh salt every time: the same password gives another record.
        QVERIFY(makePasswordRecord(QStringLiteral("Zähler-7")).toString() != r.toString());
    }

    void malformedRecords_data() {
        QTest::addColumn<QString>("text");
        const QString salt(32, u'a'), hash(64, u'b');
        QTest::newRow("empty") << "";
        QTest::newRow("clear text") << "KWIRB";
        QTest::newRow("no separator") << salt + hash;
        QTest::newRow("short salt") << salt.left(30) + ":" + hash;
        QTest::newRow("short hash") << salt + ":" + hash.left(62);
        QTest::newRow("not hex") << QString(32, u'g') + ":" + hash;
        QTest::newRow("three parts") << salt + ":" + hash + ":" + hash;
    }
    void malformedRecords() {
        QFETCH(QString, text);
        QVERIFY(!PasswordRecord::parse(text));
    }

    void settingReplacesDesignValue() {
        writeSetting(makePasswordRecord(QStringLiteral("N3wPass")).toString());
        const ConfiguredPassword c = configuredPassword();
        QVERIFY(c.fromSetting);
        QVERIFY(passwordMatches(c.record, QStringLiteral("N3wPass")));
        QVERIFY(!passwordMatches(c.record, QStringLiteral("KWIRB")));
    }

    void malformedSettingLetsNobodyIn() {
        writeSetting(QStringLiteral("KWIRB"));
        const ConfiguredPassword c = configuredPassword();
        QVERIFY(c.fromSetting);
        QVERIFY(!c.record);
        QVERIFY(!passwordMatches(c.record, QStringLiteral("KWIRB")));
        QVERIFY(!passwordMatches(c.record, QString()));
    }
};

QTEST_MAIN(TestPassword)
#include "test_password.moc"
