#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Protects the secrets of the preferences (auth_token, lan_secret_key) so that they are never
// stored in the clear. On Linux: libsodium secretbox with a random per-user key kept in a 0600 file.
class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    virtual QByteArray protect(const QByteArray& plain) = 0;
    // None when the data was not made by this protector (another key, tampering).
    virtual std::optional<QByteArray> unprotect(const QByteArray& sealed) = 0;
};

class SodiumSecretProtector : public SecretProtector {
public:
    explicit SodiumSecretProtector(QString keyFile);
    QByteArray protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QByteArray& sealed) override;

private:
    QByteArray key();  // made on first use
    QString m_keyFile;
    QByteArray m_key;
};

// For tests: a reversible transform with a random key per instance, nothing on disk.
class MemorySecretProtector : public SecretProtector {
public:
    MemorySecretProtector();
    QByteArray protect(const QByteArray& plain) override;
    std::optional<QByteArray> unprotect(const QByteArray& sealed) override;

private:
    QByteArray m_key;
};
