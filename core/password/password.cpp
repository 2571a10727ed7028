#include "password.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifndef QMX_PASSWORD_SETTINGS_PATH
#error "QMX_PASSWORD_SETTINGS_PATH must name the administrator's settings file"
#endif

namespace qmx {

namespace {

constexpr int LegacySaltBytes = 16;
constexpr int LegacyHashBytes = 32;

// The cost of a new record: libsodium's level for interactive logins (64 MiB, two passes, about
// 0.1 s here). The login is checked once, on the window's thread, when Continue is clicked.
constexpr unsigned long long HashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t HashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// The design's password as an Argon2id record; the clear text is not part of the program.
constexpr char BuiltInRecord[] = "$argon2id$v=19$m=65536,t=2,p=1$HlA3GVw8NCjQVxzxYFp+eg$"
                                 "1M4ndtK9fH/nMVjXNmmmWUfoafdWtH5vDl8BxTszcjY";

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// libsodium reads its string arguments as arrays of crypto_pwhash_STRBYTES characters.
struct EncodedRecord {
    char text[crypto_pwhash_STRBYTES] = {};
    explicit EncodedRecord(const QByteArray &s) {
        std::memcpy(text, s.constData(), std::min<std::size_t>(s.size(), sizeof text - 1));
    }
};

bool isHex(const QString &s) {
    for (QChar c : s)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

// The value of key "password" in group [login] of an INI text (the last one, if several), without
// the quotes around it. Read here rather than through QSettings, which splits a value at its
// commas (an Argon2id record has some) and may answer from a cache for a file rewritten within
// the same moment.
std::optional<QString> loginPassword(const QByteArray &ini) {
    std::optional<QString> value;
    QString group;
    const QByteArray bom = "\xEF\xBB\xBF";
    for (const QByteArray &raw : (ini.startsWith(bom) ? ini.mid(bom.size()) : ini).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || group != QLatin1String("login") ||
            line.left(eq).trimmed() != QLatin1String("password"))
            continue;
        QString v = line.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
            v = v.mid(1, v.size() - 2);
        value = v;
    }
    return value;
}

ConfiguredPassword refused(ConfiguredPassword c, PasswordSettingFault fault,
                           const QString &detail = {}) {
    c.record.reset();
    c.source = PasswordSource::Refused;
    c.fault = fault;
    c.detail = detail;
    return c;
}

} // namespace

std::optional<PasswordRecord> PasswordRecord::parse(const QString &text) {
    const QString t = text.trimmed();
    PasswordRecord r;
    if (t.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX))) {
        const QByteArray encoded = t.toLatin1();
        if (!sodiumReady() || encoded.size() >= crypto_pwhash_STRBYTES || encoded.contains('\0') ||
            QString::fromLatin1(encoded) != t)
            return std::nullopt;
        // The rehash check decodes the whole string; -1 is a string that is not a record.
        if (crypto_pwhash_argon2id_str_needs_rehash(EncodedRecord(encoded).text, HashOpsLimit,
                                                    HashMemLimit) < 0)
            return std::nullopt;
        r.m_argon2 = encoded;
        return r;
    }
    const QStringList parts = t.split(u':');
    if (parts.size() != 2 || parts[0].size() != qsizetype(2) * LegacySaltBytes ||
        parts[1].size() != qsizetype(2) * LegacyHashBytes || !isHex(parts[0]) || !isHex(parts[1]))
        return std::nullopt;
    r.m_salt = QByteArray::fromHex(parts[0].toLatin1());
    r.m_legacyHash = QByteArray::fromHex(parts[1].toLatin1());
    return r;
}

QString PasswordRecord::toString() const {
    if (isLegacy())
        return QString::fromLatin1(m_salt.toHex() + ':' + m_legacyHash.toHex());
    return QString::fromLatin1(m_argon2);
}

bool PasswordRecord::matches(const QString &typed) const {
    if (!sodiumReady())
        return false;
    QByteArray password = typed.toUtf8();
    bool ok = false;
    if (isLegacy()) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        h.addData(m_salt);
        h.addData(password);
        const QByteArray hash = h.result();
        // Every byte is compared, whichever differs.
        ok = hash.size() == m_legacyHash.size() &&
             sodium_memcmp(hash.constData(), m_legacyHash.constData(),
                           static_cast<std::size_t>(hash.size())) == 0;
    } else {
        ok = crypto_pwhash_str_verify(EncodedRecord(m_argon2).text, password.constData(),
                                      static_cast<unsigned long long>(password.size())) == 0;
    }
    sodium_memzero(password.data(), static_cast<std::size_t>(password.size()));
    return ok;
}

std::optional<PasswordRecord> makePasswordRecord(const QString &password) {
    if (!sodiumReady())
        return std::nullopt;
    QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES] = {};
    const int rc =
        crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          HashOpsLimit, HashMemLimit);
    sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (rc != 0)
        return std::nullopt;
    return PasswordRecord::parse(QString::fromLatin1(out));
}

PasswordRecord builtInPasswordRecord() {
    return *PasswordRecord::parse(QLatin1String(BuiltInRecord));
}

QString passwordSettingsPath() {
    return QStringLiteral(QMX_PASSWORD_SETTINGS_PATH);
}

ConfiguredPassword configuredPassword() {
    return configuredPasswordFrom(passwordSettingsPath());
}

ConfiguredPassword configuredPasswordFrom(const QString &settingsFile) {
    ConfiguredPassword c;
    c.settingsFile = settingsFile;
    const QByteArray path = QFile::encodeName(settingsFile);
    struct stat st {};
    // The design's password only when there is no file: anything that stands at the path, or
    // a path that cannot be examined, lets nobody in until the administrator mends it.
    if (::lstat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            c.record = builtInPasswordRecord();
            return c;
        }
        return refused(c, PasswordSettingFault::Unreadable,
                       QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (::stat(path.constData(), &st) != 0)
        return refused(c, PasswordSettingFault::Unreadable,
                       QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return refused(c, PasswordSettingFault::NotAFile);
    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly))
        return refused(c, PasswordSettingFault::Unreadable, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refused(c, PasswordSettingFault::Unreadable, file.errorString());
    const std::optional<QString> text = loginPassword(bytes);
    if (!text)
        return refused(c, PasswordSettingFault::NoRecord);
    c.record = PasswordRecord::parse(*text);
    if (!c.record)
        return refused(c, PasswordSettingFault::Malformed);
    c.source = PasswordSource::Setting;
    return c;
}

bool passwordMatches(const std::optional<PasswordRecord> &record, const QString &typed) {
    return record && record->matches(typed);
}

} // namespace qmx
