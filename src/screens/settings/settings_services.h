#pragma once

#include "screens/shell/update_checker.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What the settings page reaches beyond the preferences: the LAN server, the cloud profile,
// the update check and the installed version. real() uses the program's services; tests
// derive and override.
class SettingsServices {
public:
    virtual ~SettingsServices() = default;
    static SettingsServices& real();

    virtual void startLanServer();  // throws when it cannot listen
    virtual void stopLanServer();
    virtual QCoro::Task<void> pullProfile(QString token, QString tenant);
    virtual QCoro::Task<void> pushProfile(QString token, QString tenant);
    virtual QCoro::Task<std::optional<UpdateOffer>> checkForUpdate();
    virtual void showUpdate(QWidget* parent, const UpdateOffer& offer);
    virtual QString appVersion();
};
