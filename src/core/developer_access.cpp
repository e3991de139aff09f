/*
 * Checks a typed developer password against the configured PBKDF2 hash string. verify splits it
 * into four dollar-separated fields and refuses any malformed part. It then derives a key as long
 * as the stored hash from the typed text, using the stored salt and count, and compares the two
 * without an early exit. makeHash writes the same format with a 32-byte hash.
 */
#include "core/developer_access.h"

#include "core/install_settings.h"

#include <QMessageAuthenticationCode>
#include <QStringList>

namespace {
// Caps the iteration count read from the settings, so one check can never run more than five
// million HMAC rounds per block.
constexpr int kMaxIterations = 5'000'000;

bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Differences are OR-ed across every byte instead of returning at the first mismatch, so the
    // time does not depend on where the bytes differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool isHex(const QString& text)
{
    // An even length is required because fromHex reads two characters per byte.
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}
}  // namespace

QByteArray DeveloperAccess::pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    QByteArray out;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    for (quint32 block = 1; out.size() < length; ++block) {
        // Each 32-byte block starts as HMAC of the salt followed by the big-endian block index,
        // then chains and XORs the rounds; a length of 40 needs blocks 1 and 2 and keeps 40 of
        // their 64 bytes.
        QByteArray counter(4, '\0');
        counter[0] = char((block >> 24) & 0xff);
        counter[1] = char((block >> 16) & 0xff);
        counter[2] = char((block >> 8) & 0xff);
        counter[3] = char(block & 0xff);
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t[j] ^ u[j]);
        }
        out += t;
    }
    return out.left(length);
}

QString DeveloperAccess::makeHash(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray hash = pbkdf2Sha256(password.toUtf8(), salt, iterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(hash.toHex()));
}

bool DeveloperAccess::verify(const QString& typed, const InstallSettings& settings)
{
    if (!settings.developerAccess || settings.developerPasswordHash.isEmpty())
        return false;
    const QStringList parts = settings.developerPasswordHash.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations || !isHex(parts[2]) || !isHex(parts[3]))
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(parts[3].toLatin1());
    if (expected.size() < 16 || expected.size() > 64)
        return false;
    const QByteArray actual = pbkdf2Sha256(typed.toUtf8(), salt, iterations, int(expected.size()));
    return constantTimeEqual(actual, expected);
}
