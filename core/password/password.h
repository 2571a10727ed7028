#pragma once
// The login password. The program never holds it in clear: it keeps a record of the stored
// password (an Argon2id hash string, or a salted SHA-256 from older settings) read from the
// administrator's settings file at one path fixed when the program is built.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qmx {

class PasswordRecord {
public:
    // An Argon2id string as libsodium's crypto_pwhash_str writes it ("$argon2id$v=19$m=...,t=...,
    // p=...$salt$hash"), or the older "salthex:hashhex" (SHA-256 of the 16-byte salt followed by
    // the password's UTF-8 bytes); nullopt for anything else.
    static std::optional<PasswordRecord> parse(const QString &text);
    QString toString() const;
    // A record in the older salt:hash form, still accepted from existing settings.
    bool isLegacy() const { return !m_legacyHash.isEmpty(); }
    // Slow by design (an Argon2id record costs about 0.1 s): run it off the window's thread.
    // False, without hashing, for a record whose cost is beyond the limits below.
    bool matches(const QString &typed) const;
    // Whether the record's Argon2id cost stays within what this tool ever writes, times a
    // generous margin. A record beyond it would freeze or exhaust the machine at each login.
    bool costWithinLimits() const;

private:
    PasswordRecord() = default;

    QByteArray m_argon2; // the encoded string, when not legacy
    QByteArray m_salt;
    QByteArray m_legacyHash;
};

// A new Argon2id record with a fresh salt; nullopt when libsodium cannot work (no memory).
std::optional<PasswordRecord> makePasswordRecord(const QString &password);
// The record of the design's password, used only when no settings file exists.
PasswordRecord builtInPasswordRecord();

// The settings file as built in (CMake's QMX_PASSWORD_SETTINGS, by default
// /etc/xdg/qmx920/qmx920.ini). No environment variable moves it: an operator must not be able to
// point the program at a file of his own.
QString passwordSettingsPath();

enum class PasswordSource {
    BuiltIn, // no settings file: the design's password
    Setting, // the file's record
    Refused, // the file exists and holds no valid record: no password unlocks
};

enum class PasswordSettingFault {
    None,
    Unreadable, // cannot be examined or read; detail holds the system's reason
    NotAFile,   // a folder, a pipe, a device ...
    NoRecord,   // no password key in its [login] group
    Malformed,  // the password value is not a record
    TooLarge,   // larger than a settings file of a few lines can be; detail holds the limit
    TooCostly,  // an Argon2id record whose passes or memory are beyond the limits
};

// The largest settings file read; anything larger is refused without being read.
constexpr qint64 PasswordSettingsMaxBytes = qint64(8) * 1024;

struct ConfiguredPassword {
    std::optional<PasswordRecord> record; // nullopt: no password unlocks
    PasswordSource source = PasswordSource::BuiltIn;
    PasswordSettingFault fault = PasswordSettingFault::None;
    QString detail;
    QString settingsFile;
};

// Reads the settings file at passwordSettingsPath(); what the program uses.
ConfiguredPassword configuredPassword();
// The same on another file, for tests.
ConfiguredPassword configuredPasswordFrom(const QString &settingsFile);

bool passwordMatches(const std::optional<PasswordRecord> &record, const QString &typed);

} // namespace qmx
