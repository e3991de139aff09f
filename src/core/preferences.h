#pragma once

#include "core/secret_protector.h"

#include <QString>
#include <memory>
#include <optional>

class QSettings;

// The key-value preferences store: an INI file in the application-support folder.
// Reads tell an absent key (or one holding another type) from a value; every write is synced
// and checked, and a write that does not reach the disk throws PreferencesError.
// Secrets go through setSecret/getSecret and are stored sealed, never in the clear.
class Preferences {
public:
    static Preferences& instance();

    QString filePath() const;

    bool contains(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<double> getDouble(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);  // finite only
    void setBool(const QString& key, bool value);
    void remove(const QString& key);

    // A value written in the clear by hand (provisioning) is read once and then stored sealed.
    std::optional<QString> getSecret(const QString& key);
    void setSecret(const QString& key, const QString& value);

    // Reopens the file under AppPaths::supportFolder() with the given protector
    // (none: the libsodium protector with its key file next to the preferences).
    static void reloadForTest(std::unique_ptr<SecretProtector> protector = nullptr);

private:
    Preferences();
    ~Preferences();
    void open(std::unique_ptr<SecretProtector> protector);
    std::optional<QString> raw(const QString& key) const;
    void write(const QString& key, const QString& value);
    void sync(const QString& key);
    void retryAfterAccessError();

    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<SecretProtector> m_protector;
};
