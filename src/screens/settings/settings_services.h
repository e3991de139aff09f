#pragma once

#include "screens/settings/settings_rules.h"
#include "screens/shell/update_checker.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What the settings page reaches: the stored profile and LAN settings, the cloud session, the
// LAN server, the cloud profile, the update check and the installed version. real() uses the
// preferences and the program's services; tests derive and override. Store calls throw on
// failure.
class SettingsServices {
public:
    virtual ~SettingsServices() = default;
    static SettingsServices& real();

    virtual SettingsRules::StoredProfile storedProfile();
    // Stores the profile; the invoice number only when it is given.
    virtual void storeProfile(const SettingsRules::FiscalProfile& profile);
    // Removes the six profile keys, in the form's storing order.
    virtual void clearProfile();
    virtual SettingsRules::LanValues storedLan();
    // Stores each value in turn: a failure leaves the ones before it stored.
    virtual void storeLan(const SettingsRules::LanValues& values);
    virtual QString defaultLanKey();
    // The cloud account's token and tenant; the profile is exchanged only when both are set.
    struct Session {
        QString token;
        QString tenant;
        bool complete() const { return !token.isEmpty() && !tenant.isEmpty(); }
    };
    virtual Session session();

    virtual void startLanServer();  // throws when it cannot listen
    virtual void stopLanServer();
    virtual QCoro::Task<void> pullProfile(QString token, QString tenant);
    virtual QCoro::Task<void> pushProfile(QString token, QString tenant);
    virtual QCoro::Task<std::optional<UpdateOffer>> checkForUpdate();
    virtual void showUpdate(QWidget* parent, const UpdateOffer& offer);
    virtual QString appVersion();
};
