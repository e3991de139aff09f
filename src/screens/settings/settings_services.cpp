#include "screens/settings/settings_services.h"

#include "core/install_settings.h"
#include "screens/settings/business_profile_cloud.h"
#include "services/local_server_service.h"

SettingsServices& SettingsServices::real()
{
    static SettingsServices services;
    return services;
}

void SettingsServices::startLanServer() { LocalServerService::instance().start(); }

void SettingsServices::stopLanServer() { LocalServerService::instance().stop(); }

QCoro::Task<void> SettingsServices::pullProfile(QString token, QString tenant)
{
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
    return v.isEmpty() ? QStringLiteral("1.0.0") : v;
}
