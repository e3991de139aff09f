/*
 * Seals and opens byte strings with libsodium's secretbox. seal() writes a random nonce followed
 * by the authenticated ciphertext; open() reads that layout back and yields nothing when the data
 * is too short or fails authentication. SodiumSecretProtector loads its key from a file, or
 * creates and saves one on first use, then caches it. MemorySecretProtector makes a key per
 * instance and never touches disk.
 */
#include "core/secret_protector.h"

#include "core/app_paths.h"
#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sodium.h>

namespace {

void ensureSodium()
{
    // sodium_init may be called repeatedly; a negative result means the library cannot be used.
    if (sodium_init() < 0)
        throw PosError(QStringLiteral("No se pudo iniciar la protección de secretos"));
}

QByteArray seal(const QByteArray& key, const QByteArray& plain)
{
    // Layout is the nonce, then MAC and ciphertext; a 5-byte secret seals to NONCEBYTES + MACBYTES
    // + 5 bytes.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

std::optional<QByteArray> open(const QByteArray& key, const QByteArray& sealed)
{
    // Anything shorter than nonce plus MAC cannot be a sealed value, and the check keeps plain's
    // size from going negative.
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (sealed.size() < header)
        return std::nullopt;
    QByteArray plain(sealed.size() - header, Qt::Uninitialized);
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The box after the nonce is the MAC plus ciphertext; a wrong key or any altered byte makes
    // the check fail.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace

SodiumSecretProtector::SodiumSecretProtector(QString keyFile) : m_keyFile(std::move(keyFile)) {}

QByteArray SodiumSecretProtector::key()
{
    // An empty cache means the key is not loaded yet; a loaded key always has KEYBYTES bytes.
    if (!m_key.isEmpty())
        return m_key;
    ensureSodium();
    QFile existing(m_keyFile);
    // An existing key file is used as it is. One of the wrong length throws rather than being
    // replaced, since replacing it would leave secrets sealed with it unopenable.
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray data = existing.readAll();
        if (data.size() != crypto_secretbox_KEYBYTES)
            throw PosError(QStringLiteral("La clave de protección de secretos está dañada: ") + m_keyFile);
        m_key = data;
        return m_key;
    }
    // The key file could not be opened for reading, so a fresh key is made.
    QByteArray fresh(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(fresh.data()));
    AppPaths::makeOwnerOnlyFolder(QFileInfo(m_keyFile).absolutePath());
    QSaveFile file(m_keyFile);
    // QSaveFile writes a temporary file and renames it on commit, so a half-written key file never
    // takes the key file's place. The file is limited to owner read and write before the key bytes
    // go in.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(fresh) != fresh.size() || !file.commit())
        throw PosError(QStringLiteral("No se pudo guardar la clave de protección de secretos: ") + m_keyFile);
    // Cached only after the commit, so a failed save leaves the next call to try again.
    m_key = fresh;
    return m_key;
}

QByteArray SodiumSecretProtector::protect(const QByteArray& plain) { return seal(key(), plain); }

std::optional<QByteArray> SodiumSecretProtector::unprotect(const QByteArray& sealed) { return open(key(), sealed); }

MemorySecretProtector::MemorySecretProtector()
{
    // Each instance gets a fresh key, so values sealed by another instance never open.
    ensureSodium();
    m_key.resize(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(m_key.data()));
}

QByteArray MemorySecretProtector::protect(const QByteArray& plain) { return seal(m_key, plain); }

std::optional<QByteArray> MemorySecretProtector::unprotect(const QByteArray& sealed) { return open(m_key, sealed); }
