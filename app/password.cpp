/*
 * Turns passwords into salted SHA-256 records and checks typed passwords against them. A record's
 * text is a 32-digit hex salt and a 64-digit hex hash joined by a colon; parse refuses anything
 * else. configuredPassword takes the record from system-scope settings, and uses the built-in
 * record only when the key is absent. A key that is present but malformed yields nullopt, and
 * passwordMatches then refuses every input. A match rehashes the typed text with the stored salt
 * and compares in constant time.
 */
#include "password.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSettings>

namespace qmx {

namespace {

constexpr int SaltBytes = 16;
constexpr int HashBytes = 32;

// The design's password, salted and hashed; the clear text is not part of the program.
constexpr char BuiltInRecord[] = "d6944082a9ddb472c958b6e107e1aa8c:"
                                 "e26ee63643c848e1a20cc1135f07e90e4232f97671c32fdf2d8bdd4ef3443e1e";

// Differences are ORed over every byte, so the loop's length does not depend on where the first
// difference lies; only a size mismatch returns early.
bool equalInConstantTime(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// An empty string passes, but parse's length checks rule that out. The check is needed because
// QByteArray::fromHex skips characters that are not hex digits, which would otherwise decode a
// shorter salt or hash.
bool isHex(const QString &s) {
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

} // namespace

std::optional<PasswordRecord> PasswordRecord::parse(const QString &text) {
    // Trimmed first, so a setting with surrounding spaces or a trailing newline still parses.
    const QStringList parts = text.trimmed().split(u':');
    if (parts.size() != 2 || parts[0].size() != 2 * SaltBytes || parts[1].size() != 2 * HashBytes ||
        !isHex(parts[0]) || !isHex(parts[1]))
        return std::nullopt;
    return PasswordRecord{QByteArray::fromHex(parts[0].toLatin1()),
                          QByteArray::fromHex(parts[1].toLatin1())};
}

QString PasswordRecord::toString() const {
    return QString::fromLatin1(salt.toHex() + ':' + hash.toHex());
}

PasswordRecord makePasswordRecord(const QString &password, const QByteArray &salt) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt);
    h.addData(password.toUtf8());
    return {salt, h.result()};
}

PasswordRecord makePasswordRecord(const QString &password) {
    // The 16 bytes are filled as 4 quint32 words (16 / 4), so every byte of the uninitialised
    // buffer is written.
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          SaltBytes / sizeof(quint32));
    return makePasswordRecord(password, salt);
}

PasswordRecord builtInPasswordRecord() {
    // Dereferences the parse result, so the built-in text must keep the salt:hash form that parse
    // accepts.
    return *PasswordRecord::parse(QLatin1String(BuiltInRecord));
}

ConfiguredPassword configuredPassword() {
    // System scope only: an operator must not be able to set the password for himself.
    QSettings settings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("qmx920"),
                       QStringLiteral("qmx920"));
    ConfiguredPassword c;
    c.settingsFile = settings.fileName();
    if (!settings.contains(QLatin1String(PasswordSettingsKey))) {
        c.record = builtInPasswordRecord();
        return c;
    }
    c.fromSetting = true;
    c.record = PasswordRecord::parse(settings.value(QLatin1String(PasswordSettingsKey)).toString());
    return c;
}

bool passwordMatches(const std::optional<PasswordRecord> &record, const QString &typed) {
    if (!record)
        return false;
    // Hashes salt then typed text, the same order as makePasswordRecord used when the record was
    // made.
    return equalInConstantTime(makePasswordRecord(typed, record->salt).hash, record->hash);
}

} // namespace qmx
