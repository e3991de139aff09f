/*
 * Keeps the application's settings in an INI file through one QSettings and seals secrets through
 * a SecretProtector. Every read goes through raw(), which turns a format error into
 * PreferencesError. Every write goes through write() or remove(): these retry a stuck access
 * error, sync to disk, and roll the in-memory value back when the sync fails, so reads match the
 * file. Secrets are stored as the sealed prefix plus base64 of the protector's output.
 */
#include "core/preferences.h"

#include "core/app_paths.h"
#include "core/errors.h"
#include "core/log.h"

#include <QDir>
#include <QSettings>
#include <cmath>

namespace {
// Marks a stored value as sealed; a value without it is taken as clear text written by hand.
const QString kSealedPrefix = QStringLiteral("sealed:v1:");

// Only AccessError and FormatError reach here, so anything but AccessError is reported as a format
// error.
QString statusText(QSettings::Status status)
{
    return status == QSettings::AccessError ? QStringLiteral("sin acceso al archivo") : QStringLiteral("formato inválido");
}
}  // namespace

Preferences::Preferences() { open(nullptr); }

Preferences::~Preferences() = default;

Preferences& Preferences::instance()
{
    static Preferences prefs;
    return prefs;
}

// Replaces the settings object and protector inside the single instance, so references already
// taken from instance() stay valid.
void Preferences::reloadForTest(std::unique_ptr<SecretProtector> protector) { instance().open(std::move(protector)); }

void Preferences::open(std::unique_ptr<SecretProtector> protector)
{
    const QString folder = AppPaths::supportFolder();
    const QString file = folder + QStringLiteral("/preferences.ini");
    // The owner's alone, whatever the umask; QSettings keeps an existing file's rights when it
    // rewrites it. A folder that cannot be made fails the first write.
    if (AppPaths::makeOwnerOnlyFolder(folder))
        AppPaths::makeOwnerOnlyFile(file);
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    // With no protector given, the key file sits beside the preferences in the owner-only folder.
    m_protector = protector ? std::move(protector)
                            : std::make_unique<SodiumSecretProtector>(folder + QStringLiteral("/secret.key"));
}

QString Preferences::filePath() const { return m_settings->fileName(); }

std::optional<QString> Preferences::raw(const QString& key) const
{
    // Only a format error stops reads; an access error left by a failed write does not block
    // reading the in-memory values.
    if (m_settings->status() == QSettings::FormatError)
        throw PreferencesError(QStringLiteral("No se pudieron leer las preferencias: ") +
                               statusText(m_settings->status()));
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    // Values are read back as text and the typed getters convert them, so a key holding another
    // type reads as absent.
    return value.toString();
}

bool Preferences::contains(const QString& key) const { return raw(key).has_value(); }

std::optional<QString> Preferences::getString(const QString& key) const { return raw(key); }

std::optional<qint64> Preferences::getInt(const QString& key) const
{
    const auto text = raw(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Text such as "12.5" or "abc" fails toLongLong and reads as absent rather than 0.
    const qint64 v = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const
{
    const auto text = raw(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double v = text->toDouble(&ok);
    // Non-finite text such as "inf" is refused, matching setDouble, which never writes one.
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString& key) const
{
    const auto text = raw(key);
    // Only the exact words true and false count; "1", "True" or an absent key give nothing.
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

void Preferences::sync(const QString& key)
{
    m_settings->sync();
    // sync reports failure only through status, so the status is checked after every write.
    if (m_settings->status() != QSettings::NoError)
        throw PreferencesError(QStringLiteral("No se pudo guardar la preferencia ") + key + QStringLiteral(": ") +
                               statusText(m_settings->status()));
}

// A QSettings keeps a failed write's status for good: a fresh one on the same file (the two share
// the file's cache) lets the next write try the disk again.
void Preferences::retryAfterAccessError()
{
    if (m_settings->status() != QSettings::AccessError)
        return;
    const QString path = m_settings->fileName();
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void Preferences::write(const QString& key, const QString& value)
{
    // Runs before setValue, because a QSettings stuck in AccessError would fail this sync too.
    retryAfterAccessError();
    // Kept for the rollback; an invalid QVariant means the key was absent before.
    const QVariant previous = m_settings->value(key);
    m_settings->setValue(key, value);
    try {
        sync(key);
    } catch (const PreferencesError&) {
        // What is read back must be what the disk holds.
        if (previous.isValid())
            m_settings->setValue(key, previous);
        else
            m_settings->remove(key);
        // The caller still sees the failure after the rollback.
        throw;
    }
}

void Preferences::setString(const QString& key, const QString& value) { write(key, value); }

void Preferences::setInt(const QString& key, qint64 value) { write(key, QString::number(value)); }

void Preferences::setDouble(const QString& key, double value)
{
    if (!std::isfinite(value))
        throw PreferencesError(QStringLiteral("Valor no válido para la preferencia ") + key);
    // Shortest round-trip text: 0.1 is stored as "0.1" and reads back as the same double.
    write(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void Preferences::setBool(const QString& key, bool value)
{
    write(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::remove(const QString& key)
{
    retryAfterAccessError();
    const QVariant previous = m_settings->value(key);
    m_settings->remove(key);
    try {
        sync(key);
    } catch (const PreferencesError&) {
        // A key that was absent before needs no restoring.
        if (previous.isValid())
            m_settings->setValue(key, previous);
        throw;
    }
}

std::optional<QString> Preferences::getSecret(const QString& key)
{
    const auto stored = raw(key);
    if (!stored)
        return std::nullopt;
    if (!stored->startsWith(kSealedPrefix)) {
        // Written in the clear by hand: seal it now.
        try {
            // A failure to seal is only logged. The clear value is still returned and stays
            // stored, so the next read tries to seal it again.
            setSecret(key, *stored);
        } catch (const PosError& e) {
            logLine(QStringLiteral("No se pudo proteger la preferencia ") + key + QStringLiteral(": ") + e.text());
        }
        return stored;
    }
    // Strips the prefix and decodes the base64 that setSecret wrote.
    const QByteArray sealed = QByteArray::fromBase64(stored->mid(kSealedPrefix.size()).toLatin1());
    const auto plain = m_protector->unprotect(sealed);
    // A value sealed under another key, or altered, is logged and read as absent but left as
    // stored.
    if (!plain) {
        logLine(QStringLiteral("La preferencia protegida ") + key + QStringLiteral(" no se pudo descifrar"));
        return std::nullopt;
    }
    return QString::fromUtf8(*plain);
}

void Preferences::setSecret(const QString& key, const QString& value)
{
    // Sealed bytes are stored as base64, so the INI file holds only Latin-1 text.
    write(key, kSealedPrefix + QString::fromLatin1(m_protector->protect(value.toUtf8()).toBase64()));
}
