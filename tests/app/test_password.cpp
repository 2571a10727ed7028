// The stored password: Argon2id records, older salt:hash records still accepted and compared over
// every byte, the design's password only when there is no settings file, one settings path fixed
// at build time whatever the environment says, and a settings file without a valid record that
// lets nobody in. This test is built with a fixed path of its own (see CMakeLists.txt).

#include "password.h"
#include "password_problem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qmx;

namespace {

// These four passwords must all differ. settingsFileDecides tries each one against every record
// and expects exactly the row's "unlocks" value to match. DesignPassword is the one the
// compiled-in record accepts, as the "exact" row of builtInPassword confirms.
const QString AdminPassword = QStringLiteral("Adm1n-7");
const QString OldPassword = QStringLiteral("0ld-Pass");
const QString AttackerPassword = QStringLiteral("Att4ck");
const QString DesignPassword = QStringLiteral("KWIRB");

// An older record, built here the way older versions built it: SHA-256 of the salt followed by
// the password's UTF-8 bytes, as "salthex:hashhex".
QString
legacyRecord(const QString &password,
             const QByteArray &salt = QByteArray::fromHex("00112233445566778899aabbccddeeff")) {
    // With the default 16-byte salt the record is 32 hex characters, a colon and 64 hex characters
    // for the 32-byte SHA-256, so 97 characters in all. The malformed rows below use the same
    // lengths.
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(password.toUtf8());
    return QString::fromLatin1(salt.toHex() + ':' + h.result().toHex());
}

// The record with one byte of its 32-byte hash changed.
QString withHashByteChanged(const QString &record, int byte) {
    // A record is treated as Argon2id only by its prefix; anything else is taken to be the
    // colon-separated form.
    const bool argon2 = record.startsWith(QLatin1String("$argon2id$"));
    // The hash starts just after the last '$' in an Argon2id record, or just after the colon in a
    // salt:hash record. For a 97-character legacy record, at is 33.
    const qsizetype at = argon2 ? record.lastIndexOf(u'$') + 1 : record.indexOf(u':') + 1;
    const QByteArray text = record.mid(at).toLatin1();
    QByteArray hash = argon2 ? QByteArray::fromBase64(text) : QByteArray::fromHex(text);
    // Flipping the lowest bit always yields a different byte, whatever the original value was.
    hash[byte] = char(hash[byte] ^ 0x01);
    return record.left(at) + QString::fromLatin1(argon2
                                                     ? hash.toBase64(QByteArray::OmitTrailingEquals)
                                                     : hash.toHex());
}

// This gives the smallest INI text that configuredPassword accepts: a [login] group with one
// password key. Callers add the quotes themselves when they want a quoted value.
QByteArray loginSection(const QString &value) {
    return "[login]\npassword=" + value.toUtf8() + "\n";
}

} // namespace

// Each data row sets up a file at the compiled-in settings path and, for some rows, points the XDG
// variables somewhere else. The slot then checks which of the four passwords a record unlocks and
// what problem text is reported.
class TestPassword : public QObject {
    Q_OBJECT
private:
    QString m_admin;             // an Argon2id record of AdminPassword
    QString m_attacker;          // an Argon2id record of AttackerPassword
    QTemporaryDir m_attackerDir; // an operator's own settings folders, with his own record
    // This folder holds no settings at all. It is where the "empty" environment rows point.
    QTemporaryDir m_emptyDir;
    // This is the default target of the XDG variables, used for "none" and any unknown value. It
    // also holds real.ini, which the link rows point at.
    QTemporaryDir m_elsewhere;
    // These are the values of the XDG variables before the test touched them; cleanup puts them
    // back after every row.
    QByteArray m_savedDirs, m_savedHome;

    static QString fixedPath() { return passwordSettingsPath(); }

    // Any value other than "attacker" or "empty", including "none", leaves dir at m_elsewhere.
    void useEnvironment(const QString &env) {
        QString dir = m_elsewhere.path();
        if (env == QLatin1String("attacker"))
            dir = m_attackerDir.path();
        else if (env == QLatin1String("empty"))
            dir = m_emptyDir.path();
        // Both the system and the user XDG lists are redirected, so a lookup through either would
        // land in the chosen folder.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir));
        // Where a system-scope lookup would go, had the environment been read before.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir);
        // QSettings keeps these paths for the rest of the process, and cleanup does not reset
        // them. Each row that cares therefore calls useEnvironment again.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    }

    // Puts what the row asks for at the fixed path.
    void place(const QString &setup, const QByteArray &content) {
        // The 8-bit encoded form is needed for the POSIX calls mkfifo and symlink.
        const QByteArray path = QFile::encodeName(fixedPath());
        const QString target = m_elsewhere.filePath(QStringLiteral("real.ini"));
        // An earlier "link to file" row leaves real.ini behind. Removing it first is what makes
        // the "dangling link" row's target really absent.
        QFile::remove(target);
        if (setup == QLatin1String("file")) {
            QFile f(fixedPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
        } else if (setup == QLatin1String("huge file")) {
            // Sparse: 8 GiB long, a few bytes on disk.
            QFile f(fixedPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
            // Resizing past the written bytes extends the file to 8 << 30 = 8589934592 bytes
            // without writing them. The settings reader has to refuse it by size, not by reading
            // it.
            QVERIFY(f.resize(qint64(8) << 30));
        } else if (setup == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(fixedPath()));
        } else if (setup == QLatin1String("fifo")) {
            // 0600 is an owner-only mode. The FIFO exists, but it is not a regular file.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (setup == QLatin1String("link to file")) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), content.size());
            QVERIFY(QFile::link(target, fixedPath()));
        } else if (setup == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(target, fixedPath()));
        } else if (setup == QLatin1String("link loop")) {
            // A link that names itself makes every lookup through it fail with too many levels of
            // symbolic links.
            QCOMPARE(::symlink(path.constData(), path.constData()), 0);
        } else {
            // An unknown setup name fails the row here instead of silently placing nothing.
            QCOMPARE(setup, QStringLiteral("none"));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY(m_attackerDir.isValid() && m_emptyDir.isValid() && m_elsewhere.isValid());
        // Only the parent folder is created. The path itself must stay free so that init and place
        // decide what stands there.
        QVERIFY(QDir().mkpath(QFileInfo(fixedPath()).path()));
        m_savedDirs = qgetenv("XDG_CONFIG_DIRS");
        m_savedHome = qgetenv("XDG_CONFIG_HOME");
        // Argon2id is slow, so the two records are made once and reused by every data row. The
        // _data slots read m_admin and m_attacker, so this has to run first, which Qt Test
        // guarantees for initTestCase.
        const auto admin = makePasswordRecord(AdminPassword);
        const auto attacker = makePasswordRecord(AttackerPassword);
        QVERIFY(admin && attacker);
        m_admin = admin->toString();
        m_attacker = attacker->toString();
        // The operator's own record where the environment would have led a lookup.
        QVERIFY(QDir(m_attackerDir.path()).mkpath(QStringLiteral("qmx920")));
        // The same quoted record goes both into a subfolder and directly into the folder, so a
        // lookup through either layout would find a valid record that the fixed path never holds.
        for (const QString &name :
             {QStringLiteral("qmx920/qmx920.ini"), QStringLiteral("qmx920.ini")}) {
            QFile f(m_attackerDir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(loginSection(u'"' + m_attacker + u'"'));
        }
    }
    void init() {
        const QString p = fixedPath();
        // A real folder needs rmdir. A link to a folder also reports isDir, but it must be removed
        // as a link, or its target would be emptied instead.
        if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
            QDir().rmdir(p);
        else
            QFile::remove(p);
        // exists() follows links and is false for a dangling one, so isSymLink is checked too.
        QVERIFY(!QFileInfo(p).exists() && !QFileInfo(p).isSymLink());
    }
    void cleanup() {
        qputenv("XDG_CONFIG_DIRS", m_savedDirs);
        qputenv("XDG_CONFIG_HOME", m_savedHome);
    }
    // Clearing the fixed path once more leaves nothing from the last row behind.
    void cleanupTestCase() { init(); }

    void builtInPassword_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        // Each row differs from the exact password in one way: case, a trailing blank, a missing
        // last letter, or the password doubled.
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
        // Compiled in as a record, not as the password.
        QVERIFY(builtInPasswordRecord().toString().startsWith(QLatin1String("$argon2id$")));
        // isLegacy is false here, so the compiled-in record goes through the Argon2id path, not
        // salt:hash.
        QVERIFY(!builtInPasswordRecord().isLegacy());
    }

    // A changed byte at the start, the middle or the end of a hash matches nothing: a comparison
    // that kept only the last byte's difference would let the first two through.
    void recordsMatch_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::addRow("Argon2id, right password") << m_admin << AdminPassword << true;
        QTest::addRow("Argon2id, other case") << m_admin << AdminPassword.toLower() << false;
        QTest::addRow("Argon2id, empty") << m_admin << "" << false;
        const QString old = legacyRecord(OldPassword);
        QTest::addRow("salt:hash, right password") << old << OldPassword << true;
        // Upper-casing turns only the hex digits into capitals, and the row still matches, so hex
        // is read without regard to case.
        QTest::addRow("salt:hash, upper-case hex") << old.toUpper() << OldPassword << true;
        QTest::addRow("salt:hash, other case") << old << OldPassword.toLower() << false;
        QTest::addRow("salt:hash, empty") << old << "" << false;
        // The hash is computed over a salt of sixteen 'x' bytes, hex 78 each. The first stored
        // salt byte is then rewritten to 79, so the record's salt and the salt that was hashed
        // differ in exactly one byte.
        QTest::addRow("salt:hash, salt changed")
            << legacyRecord(OldPassword, QByteArray(16, 'x')).replace(0, 2, "79") << OldPassword
            << false;
        // The legacy hash covers the UTF-8 bytes, so a non-ASCII password must be encoded the same
        // way when it is typed.
        QTest::addRow("salt:hash, non-ASCII password")
            << legacyRecord(QStringLiteral("Zähler-7")) << "Zähler-7" << true;
        // Bytes 0, 16 and 31 are the first, middle and last of the 32-byte hash. Each is tested in
        // both record formats.
        for (const auto &[where, byte] : {std::pair{"start", 0}, {"middle", 16}, {"end", 31}}) {
            QTest::addRow("Argon2id, hash byte changed at the %s", where)
                << withHashByteChanged(m_admin, byte) << AdminPassword << false;
            QTest::addRow("salt:hash, hash byte changed at the %s", where)
                << withHashByteChanged(old, byte) << OldPassword << false;
        }
    }
    void recordsMatch() {
        QFETCH(QString, record);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        const auto r = PasswordRecord::parse(record);
        // Every row, including the ones with changed bytes, must still parse. The refusals
        // therefore come from the comparison, not from the parser.
        QVERIFY(r);
        QCOMPARE(passwordMatches(r, typed), matches);
    }

    void newRecordsAreArgon2id() {
        const auto r = makePasswordRecord(QStringLiteral("Zähler-7"));
        QVERIFY(r);
        QVERIFY(!r->isLegacy());
        // v=19 is the version field of the encoded Argon2 string that makePasswordRecord writes.
        QVERIFY(r->toString().startsWith(QLatin1String("$argon2id$v=19$")));
        QVERIFY(!r->toString().contains(QStringLiteral("Zähler")));
        // Parsing the printed record and printing it again must give the identical text. This is
        // what lets a record be pasted into the settings file unchanged.
        const auto back = PasswordRecord::parse(r->toString());
        QVERIFY(back);
        QCOMPARE(back->toString(), r->toString());
        QVERIFY(passwordMatches(back, QStringLiteral("Zähler-7")));
        QVERIFY(!passwordMatches(back, QStringLiteral("zähler-7")));
        // A fresh salt every time: the same password gives another record.
        QVERIFY(m_admin != makePasswordRecord(AdminPassword)->toString());
    }

    void malformedRecords_data() {
        QTest::addColumn<QString>("text");
        // 32 hex characters make a 16-byte salt and 64 make a 32-byte hash. Each row breaks one of
        // the rules that legacyRecord's output obeys.
        const QString salt(32, u'a'), hash(64, u'b');
        QTest::newRow("empty") << "";
        QTest::newRow("clear text") << "KWIRB";
        QTest::newRow("no separator") << salt + hash;
        QTest::newRow("short salt") << salt.left(30) + ":" + hash;
        QTest::newRow("short hash") << salt + ":" + hash.left(62);
        QTest::newRow("not hex") << QString(32, u'g') + ":" + hash;
        QTest::newRow("three parts") << salt + ":" + hash + ":" + hash;
        QTest::newRow("prefix only") << "$argon2id$";
        // The first 10 characters are exactly "$argon2id$". Replacing them keeps the parameters
        // and hash but names another variant, which must not parse.
        QTest::newRow("Argon2i") << QString(m_admin).replace(0, 10, "$argon2i$");
        QTest::newRow("Argon2id, no hash") << m_admin.left(m_admin.lastIndexOf(u'$') + 1);
        QTest::newRow("Argon2id, trailing $") << m_admin + "$";
        // chopped(1) drops the last hash character, so these rows change only the final character
        // of an otherwise valid record.
        QTest::newRow("Argon2id, not base64") << m_admin.chopped(1) + "!";
        QTest::newRow("Argon2id, non-ASCII") << m_admin.chopped(1) + "é";
        // One hundred 'A's are valid base64, so this row is refused by length alone.
        QTest::newRow("Argon2id, too long") << m_admin + QString(100, u'A');
    }
    void malformedRecords() {
        QFETCH(QString, text);
        QVERIFY(!PasswordRecord::parse(text));
    }

    // What stands at the fixed path, and where the environment points, decide which password
    // unlocks. The environment never matters; a file without a valid record lets nobody in.
    // The cost a stored record may ask for ends where this tool's own records are exceeded eight
    // times over (16 passes, 512 MiB, 16 lanes): at the limit a record counts, one step past it
    // is refused before anything is computed.
    void costLimits_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("within");
        // The unchanged record is at or under every limit and must count as within them.
        QTest::addRow("as written") << ""
                                    << "" << true;
        // Going from 2 to 16 passes is eight times the record's own cost. 17 is the first value
        // refused.
        QTest::addRow("16 passes") << ",t=2,"
                                   << ",t=16," << true;
        QTest::addRow("17 passes") << ",t=2,"
                                   << ",t=17," << false;
        QTest::addRow("160 passes") << ",t=2,"
                                    << ",t=160," << false;
        // 65536 KiB is 64 MiB, and 524288 KiB is 512 MiB, eight times as much. 524289 KiB is one
        // KiB past the limit.
        QTest::addRow("512 MiB") << "m=65536,"
                                 << "m=524288," << true;
        QTest::addRow("512 MiB and 1 KiB") << "m=65536,"
                                           << "m=524289," << false;
        // The lane count is the last parameter, so "$" ends the match text. This keeps it from
        // hitting any other "p=" in the record.
        QTest::addRow("16 lanes") << ",p=1$"
                                  << ",p=16$" << true;
        QTest::addRow("17 lanes") << ",p=1$"
                                  << ",p=17$" << false;
    }
    void costLimits() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, within);
        // The rows rely on makePasswordRecord writing m=65536, t=2 and p=1.
        const QString text = from.isEmpty() ? m_admin : QString(m_admin).replace(from, to);
        // If those defaults change, replace() finds nothing. This check then fails the row rather
        // than testing the unchanged record by mistake.
        QVERIFY(text != m_admin || from.isEmpty());
        const auto record = PasswordRecord::parse(text);
        // Costs out of range still parse. The limit is a separate check made by costWithinLimits
        // and matches.
        QVERIFY(record);
        QCOMPARE(record->costWithinLimits(), within);
        if (!within)
            QVERIFY(!record->matches(AdminPassword)); // refused without being computed
    }

    // A path that cannot be examined for a reason other than its absence lets nobody in: not the
    // design's password, whatever the reason.
    void unexaminablePathLetsNobodyIn_data() {
        QTest::addColumn<QString>("why");
        // The row name is also the exact system error text that must come back in c.detail.
        QTest::addRow("a folder on the way loops") << "Too many levels of symbolic links";
        QTest::addRow("a name too long") << "File name too long";
    }
    void unexaminablePathLetsNobodyIn() {
        QFETCH(QString, why);
        QTemporaryDir dir;
        QString path;
        if (why.startsWith(QLatin1String("Too many"))) {
            const QString loop = dir.filePath(QStringLiteral("loop"));
            QCOMPARE(
                ::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()),
                0);
            // The file name sits beneath a folder link that loops, so examining the path fails for
            // a reason other than the file's absence.
            path = loop + QStringLiteral("/qmx920.ini");
        } else {
            // A 300-character file name is longer than the usual 255-byte limit of a single name
            // on common Linux file systems.
            path = dir.filePath(QString(300, u'x') + QStringLiteral(".ini"));
        }
        // configuredPasswordFrom takes the path directly, so these rows need no file at the fixed
        // path.
        const ConfiguredPassword c = configuredPasswordFrom(path);
        QVERIFY(c.source == PasswordSource::Refused);
        QVERIFY(c.fault == PasswordSettingFault::Unreadable);
        QCOMPARE(c.detail, why);
        // Refused must mean that none of the four passwords opens the record, the design's
        // password included.
        for (const QString &tried : {DesignPassword, AdminPassword, OldPassword, AttackerPassword})
            QVERIFY2(!passwordMatches(c.record, tried), qPrintable(tried));
        const QString en = passwordSettingProblem(c, Language::English);
        QVERIFY2(en.contains(why) &&
                     en.endsWith(QLatin1String("No password unlocks the voltage corrections.")),
                 qPrintable(en));
    }

    void settingsFileDecides_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("unlocks");
        QTest::addColumn<QString>("problem");
        // The quoted Argon2id record that most of the file rows use. Quotes keep the '$' and ','
        // of the record inside a single INI value.
        const QByteArray admin = loginSection(u'"' + m_admin + u'"');
        const QString old = legacyRecord(OldPassword);
        const QString noLine = QStringLiteral("has no \"password\" line in its [login] group");
        const QString notRecord = QStringLiteral("is not a valid password record");
        // Columns: setup and content go to place, env goes to useEnvironment, unlocks is the one
        // password expected to match (empty for none), and problem is a phrase the English report
        // must contain (empty for none).
        QTest::addRow("no file") << "none" << QByteArray() << "none" << DesignPassword << "";
        // With no file, whatever record the environment offers must be ignored and the design's
        // password still holds.
        QTest::addRow("no file, own folder first")
            << "none" << QByteArray() << "attacker" << DesignPassword << "";
        QTest::addRow("no file, empty folder first")
            << "none" << QByteArray() << "empty" << DesignPassword << "";
        QTest::addRow("Argon2id record") << "file" << admin << "none" << AdminPassword << "";
        QTest::addRow("Argon2id record, unquoted")
            << "file" << loginSection(m_admin) << "none" << AdminPassword << "";
        QTest::addRow("Argon2id record, own folder first")
            << "file" << admin << "attacker" << AdminPassword << "";
        QTest::addRow("Argon2id record, empty folder first")
            << "file" << admin << "empty" << AdminPassword << "";
        QTest::addRow("link to a file with a record")
            << "link to file" << admin << "none" << AdminPassword << "";
        QTest::addRow("salt:hash record")
            << "file" << loginSection(old) << "none" << OldPassword << "";
        // These rows expect no problem text and no matching password. The file holds a well-formed
        // record, so the source is Setting, but the comparison fails.
        for (const auto &[where, byte] : {std::pair{"start", 0}, {"middle", 16}, {"end", 31}})
            QTest::addRow("salt:hash record, hash byte changed at the %s", where)
                << "file" << loginSection(withHashByteChanged(old, byte)) << "none"
                << ""
                << "";
        // This row has a UTF-8 byte-order mark, a ';' comment, blank lines, CRLF line ends and
        // blanks around '='. The legacy record must still be read from it.
        QTest::addRow("comments, blanks, Windows line ends")
            << "file"
            << QByteArray("\xEF\xBB\xBF; set by the administrator\r\n\r\n[login]\r\n  password = " +
                          old.toLatin1() + "\r\n")
            << "none" << OldPassword << "";
        // Only [login] counts. The quoted record in [other], which would unlock with a different
        // password, must be ignored.
        QTest::addRow("other groups around it")
            << "file"
            << QByteArray("[other]\npassword=\"" + m_attacker.toLatin1() +
                          "\"\n[login]\npassword=" + old.toLatin1() + "\n[more]\nx=1\n")
            << "none" << OldPassword << "";
        QTest::addRow("record in another group only")
            << "file" << QByteArray("[other]\npassword=" + old.toLatin1() + "\n") << "none"
            << "" << noLine;
        // A group name differing only in case counts as missing.
        QTest::addRow("group misspelt")
            << "file" << QByteArray("[Login]\npassword=" + old.toLatin1() + "\n") << "none"
            << "" << noLine;
        QTest::addRow("key misspelt")
            << "file" << QByteArray("[login]\nPassword=" + old.toLatin1() + "\n") << "none"
            << "" << noLine;
        // A misspelt key with the environment pointing at a valid record still lets nobody in, so
        // the lookup never falls back to that folder.
        QTest::addRow("key misspelt, own folder first")
            << "file" << QByteArray("[login]\nPassword=" + old.toLatin1() + "\n") << "attacker"
            << "" << noLine;
        QTest::addRow("key missing") << "file" << QByteArray("[login]\n") << "none"
                                     << "" << noLine;
        // An empty file is a settings file all the same. Its existence alone is enough to withdraw
        // the design's password.
        QTest::addRow("empty file") << "file" << QByteArray() << "empty"
                                    << "" << noLine;
        QTest::addRow("clear text") << "file" << loginSection(DesignPassword) << "none"
                                    << "" << notRecord;
        QTest::addRow("record cut") << "file" << loginSection(old.chopped(1)) << "none"
                                    << "" << notRecord;
        QTest::addRow("folder") << "folder" << QByteArray() << "none"
                                << ""
                                << "is not a regular file";
        QTest::addRow("FIFO") << "fifo" << QByteArray() << "none"
                              << ""
                              << "is not a regular file";
        // The link names real.ini, which place has just deleted, so the read fails with the
        // missing-file error.
        QTest::addRow("dangling link") << "dangling link" << QByteArray() << "none"
                                       << ""
                                       << "cannot be read (No such file or directory)";
        QTest::addRow("link loop") << "link loop" << QByteArray() << "none"
                                   << ""
                                   << "cannot be read (Too many levels of symbolic links)";
        // Records whose cost would stall every login (or exhaust the memory) are refused before
        // anything is computed, whatever is typed; a file far larger than settings is not read.
        const QString costly = QStringLiteral("asks for more passes or memory");
        // Each cost row swaps one parameter of m_admin and quotes the result, so the record stays
        // otherwise valid.
        const auto withCost = [this](const char *from, const char *to) {
            return loginSection(
                u'"' + QString(m_admin).replace(QLatin1String(from), QLatin1String(to)) + u'"');
        };
        // 4294967295 is the largest 32-bit unsigned value.
        QTest::addRow("passes 4294967295")
            << "file" << withCost(",t=2,", ",t=4294967295,") << "none"
            << "" << costly;
        // 3000000 KiB is about 2.9 GiB, well past the 512 MiB limit.
        QTest::addRow("memory 3000000 KiB")
            << "file" << withCost("m=65536,", "m=3000000,") << "none"
            << "" << costly;
        QTest::addRow("lanes 255") << "file" << withCost(",p=1$", ",p=255$") << "none"
                                   << "" << costly;
        // The file is refused for its size of 8 GiB even though its first bytes hold a valid
        // record.
        QTest::addRow("8 GB file") << "huge file" << admin << "none"
                                   << ""
                                   << "is larger than 8192 bytes";
        // 9 * 1024 = 9216 comment bytes come before a valid record, so the file exceeds 8192 bytes
        // and is refused by size, not by content.
        QTest::addRow("record after 9 KB of comments")
            << "file" << QByteArray(9 * 1024, ';').append('\n').append(admin) << "none"
            << ""
            << "is larger than 8192 bytes";
    }
    void settingsFileDecides() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, content);
        QFETCH(QString, env);
        QFETCH(QString, unlocks);
        QFETCH(QString, problem);
        // The file goes into place before the environment is set, and both happen before
        // configuredPassword reads them.
        place(setup, content);
        useEnvironment(env);
        const ConfiguredPassword c = configuredPassword();
        // The reported path is the fixed one in every row, whatever the environment points to.
        QCOMPARE(c.settingsFile, fixedPath());
        for (const QString &tried : {DesignPassword, AdminPassword, OldPassword, AttackerPassword})
            QVERIFY2(passwordMatches(c.record, tried) == (tried == unlocks), qPrintable(tried));
        // The empty password unlocks nothing, whichever record is in force.
        QVERIFY(!passwordMatches(c.record, QString()));
        const QString en = passwordSettingProblem(c, Language::English);
        const QString zh = passwordSettingProblem(c, Language::Chinese);
        if (problem.isEmpty()) {
            QVERIFY2(en.isEmpty() && zh.isEmpty(), qPrintable(en));
            // BuiltIn is expected only when nothing stands at the fixed path. Any valid file
            // record gives Setting, even one that no tried password matches.
            QVERIFY(c.source == (setup == QLatin1String("none") ? PasswordSource::BuiltIn
                                                                : PasswordSource::Setting));
        } else {
            QVERIFY(c.source == PasswordSource::Refused);
            QVERIFY2(en.contains(problem) && en.contains(fixedPath()), qPrintable(en));
            QVERIFY2(en.endsWith(QLatin1String("No password unlocks the voltage corrections.")),
                     qPrintable(en));
            // The Chinese report must name the same path and carry its own closing sentence.
            QVERIFY2(zh.contains(fixedPath()) && zh.contains(QStringLiteral("任何口令都不能解锁")),
                     qPrintable(zh));
        }
    }

    // The administrator's command: prints the fixed path and an Argon2id record that, put into
    // that file, unlocks with the typed password.
    void hashPasswordCommand_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        // Refusals exit with code 2 and name their reason on standard error.
        QTest::addColumn<QString>("reason"); // in what the tool says when it refuses
        QTest::addRow("new password") << QByteArray("S3cret pw\n") << 0 << "";
        QTest::addRow("new password, CRLF") << QByteArray("S3cret pw\r\n") << 0 << "";
        // Without a final line end, the tool must still take the password once its input is
        // closed.
        QTest::addRow("new password, no line end") << QByteArray("S3cret pw") << 0 << "";
        QTest::addRow("empty") << QByteArray("\n") << 2 << "empty password";
        QTest::addRow("seventeen characters")
            << QByteArray("ABCDEFGHIJKLMNOPQ\n") << 2 << "at most 16 characters";
        // What nobody could type back into the start window's box.
        QTest::addRow("not UTF-8") << QByteArray("S3cret \xFF\xFEpw\n") << 2 << "not UTF-8";
        // A lone 0xE9 byte is valid Latin-1 but not valid UTF-8, so it is refused the same way as
        // the 0xFF 0xFE row.
        QTest::addRow("Latin-1") << QByteArray("S3cr\xE9t pw\n") << 2 << "not UTF-8";
        // The explicit length of 10 keeps the NUL and the bytes after it. Without it, the array
        // would stop at the NUL.
        QTest::addRow("NUL") << QByteArray("S3cret\0pw\n", 10) << 2 << "NUL character";
        QTest::addRow("two lines")
            << QByteArray("S3cret pw\nsecond\n") << 2 << "more than one line";
        QTest::addRow("tab") << QByteArray("S3cret\tpw\n") << 2 << "control character";
    }
    void hashPasswordCommand() {
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_attackerDir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_attackerDir.path());
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(QMX_TOOL), {QStringLiteral("--hash-password")});
        QVERIFY(tool.waitForStarted());
        tool.write(input);
        // Closing the tool's standard input gives it end of input. Without this, it would wait for
        // more input, and the "no line end" row would never finish.
        tool.closeWriteChannel();
        // Sixty seconds leaves time for the Argon2id computation.
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), exitCode);
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        if (exitCode != 0) {
            // A refusal prints nothing to standard output, so nothing can be pasted into the
            // settings file by mistake.
            QVERIFY2(out.isEmpty(), qPrintable(out));
            QVERIFY2(err.contains(reason) && err.contains(QLatin1String("nothing was produced")),
                     qPrintable(err));
            return;
        }
        QVERIFY2(err.contains(QStringLiteral(QMX_TOOL_PASSWORD_SETTINGS)), qPrintable(err));
        QVERIFY2(!err.contains(m_attackerDir.path()), qPrintable(err));
        // SkipEmptyParts drops the empty piece after the final line end, so exactly two lines must
        // remain.
        const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("[login]"));
        QVERIFY2(lines[1].startsWith(QLatin1String("password=\"$argon2id$v=19$")),
                 qPrintable(lines[1]));
        QVERIFY(!out.contains(QStringLiteral("S3cret")));
        // The printed lines, put into the settings file, unlock with the typed password.
        place(QStringLiteral("file"), out.toUtf8());
        const ConfiguredPassword c = configuredPassword();
        QVERIFY(c.source == PasswordSource::Setting);
        QVERIFY(passwordMatches(c.record, QStringLiteral("S3cret pw")));
        QVERIFY(!passwordMatches(c.record, DesignPassword));
    }
};

// The test runs with a QCoreApplication and no GUI. The generated moc file provides the Q_OBJECT
// code for TestPassword.
QTEST_GUILESS_MAIN(TestPassword)
#include "test_password.moc"
