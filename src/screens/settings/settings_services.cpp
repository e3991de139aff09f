/*
 * The production SettingsServices. Each call maps onto the preferences store, the LAN
 * configuration, the installation settings, the local server, the cloud profile exchange or the
 * update checker. real() returns a single function-local static instance shared by every caller.
 */
#include "screens/settings/settings_services.h"

#include "core/install_settings.h"
#include "core/lan_config.h"
#include "core/settings.h"
#include "screens/settings/business_profile_cloud.h"
#include "services/local_server_service.h"

SettingsServices& SettingsServices::real()
{
    static SettingsServices services;
    return services;
}

SettingsRules::StoredProfile SettingsServices::storedProfile()
{
    // Each optional passes straight through, so an unset key stays absent and
    // SettingsRules::textsFor supplies its default.
    return SettingsRules::StoredProfile{Settings::text(Setting::FiscalNombre),   Settings::text(Setting::FiscalRif),
                                        Settings::text(Setting::FiscalTelefono), Settings::text(Setting::FiscalDireccion),
                                        Settings::decimal(Setting::FiscalIva),   Settings::integer(Setting::FiscalControlInicial)};
}

void SettingsServices::storeProfile(const SettingsRules::FiscalProfile& p)
{
    Settings::setText(Setting::FiscalNombre, p.nombre);
    Settings::setText(Setting::FiscalRif, p.rif);
    Settings::setText(Setting::FiscalDireccion, p.direccion);
    Settings::setText(Setting::FiscalTelefono, p.telefono);
    Settings::setDecimal(Setting::FiscalIva, p.iva);
    // An absent counter leaves the stored one untouched.
    if (p.control)
        Settings::setInteger(Setting::FiscalControlInicial, *p.control);
}

void SettingsServices::clearProfile()
{
    // Removes each key, so the next storedProfile reports every field as absent.
    for (Setting s : {Setting::FiscalNombre, Setting::FiscalRif, Setting::FiscalDireccion, Setting::FiscalTelefono, Setting::FiscalIva,
                      Setting::FiscalControlInicial})
        Settings::remove(s);
}

SettingsRules::LanValues SettingsServices::storedLan()
{
    return SettingsRules::LanValues{LanConfig::getMode(), LanConfig::getServerIp(), LanConfig::getServerPort(), LanConfig::getLanSecret()};
}

void SettingsServices::storeLan(const SettingsRules::LanValues& v)
{
    LanConfig::setMode(v.mode);
    LanConfig::setServerIp(v.ip);
    LanConfig::setServerPort(v.port);
    LanConfig::setLanSecret(v.secret);
}

QString SettingsServices::defaultLanKey() { return InstallSettings::current().defaultLanKey; }

SettingsServices::Session SettingsServices::session()
{
    // A missing token or tenant becomes an empty string, which makes Session::complete return
    // false.
    return Session{Settings::secret(Setting::AuthToken).value_or(QString()), Settings::text(Setting::TenantId).value_or(QString())};
}

void SettingsServices::startLanServer() { LocalServerService::instance().start(); }

void SettingsServices::stopLanServer() { LocalServerService::instance().stop(); }

QCoro::Task<void> SettingsServices::pullProfile(QString token, QString tenant)
{
    // The arguments are taken by value and moved into the cloud call.
    return BusinessProfileCloud::pull(std::move(token), std::move(tenant));
}

QCoro::Task<void> SettingsServices::pushProfile(QString token, QString tenant)
{
    return BusinessProfileCloud::push(std::move(token), std::move(tenant));
}

QCoro::Task<std::optional<UpdateOffer>> SettingsServices::checkForUpdate() { return UpdateChecker::real().checkForUpdate(); }

void SettingsServices::showUpdate(QWidget* parent, const UpdateOffer& offer) { UpdateChecker::real().showOffer(parent, offer); }

QString SettingsServices::appVersion()
{
    const QString v = InstallSettings::current().version;
    // An empty installed version falls back to "1.0.0", the same value SettingsScreen starts with.
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
}
