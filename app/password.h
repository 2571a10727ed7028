#pragma once
// The login password. The program never holds it in clear: it keeps a salted SHA-256 of the
// stored password, read from the administrator's settings, and compares hashes in constant time.

#include <QByteArray>
#include <QString>

#include <optional>

namespace qmx {

struct PasswordRecord {
    QByteArray salt;
    QByteArray hash; // SHA-256 of salt followed by the password's UTF-8 bytes

    // "salthex:hashhex"; nullopt for anything else.
    static std::optional<PasswordRecord> parse(const QString &text);
    QString toString() const;
};

// Where the administrator puts the record: the system-wide settings of the tool (on Linux
// /etc/xdg/qmx920/qmx920.ini), group [login], key password.
inline constexpr char PasswordSettingsKey[] = "login/password";

PasswordRecord makePasswordRecord(const QString &password, const QByteArray &salt);
PasswordRecord makePasswordRecord(const QString &password); // fresh random salt
// The record of the design's password, used when no setting is present.
PasswordRecord builtInPasswordRecord();

struct ConfiguredPassword {
    std::optional<PasswordRecord> record; // nullopt: a setting exists but is malformed
    bool fromSetting = false;
    QString settingsFile;
};
// Reads the setting; a malformed setting lets no password match rather than falling back.
ConfiguredPassword configuredPassword();

bool passwordMatches(const std::optional<PasswordRecord> &record, const QString &typed);

} // namespace qmx
