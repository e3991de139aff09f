#pragma once

#include <QByteArray>
#include <QString>

struct InstallSettings;

// Developer access: a build option with a salted PBKDF2-HMAC-SHA256 hash of the master password,
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". The typed text is never stored or logged.
namespace DeveloperAccess {

// True only when the option is on, the hash is well formed and the text matches it
// (compared in constant time). Every other case refuses.
bool verify(const QString& typed, const InstallSettings& settings);

// PBKDF2-HMAC-SHA256 (RFC 8018) of the UTF-8 password.
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// The configured form of a password hash (used to make the build setting and by tests).
QString makeHash(const QString& password, const QByteArray& salt, int iterations);

}  // namespace DeveloperAccess
