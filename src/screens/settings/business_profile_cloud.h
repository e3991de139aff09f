#pragma once

#include <QCoroTask>
#include <QString>

// The business profile's exchange with the cloud endpoint ("/api/configuracion"): the bearer
// token and "X-Tenant-ID" on every request, never carried over a redirect.
class BusinessProfileCloud {
public:
    BusinessProfileCloud() = delete;

    // GET: on 200 with a "nombre_negocio" that is not null, stores the four business keys as
    // received. Throws (the caller logs) on no answer or a value that is not a text.
    static QCoro::Task<void> pull(QString token, QString tenant);
    // POST the stored name, tax id, address and phone with "tasa_bcv" 1.0. Never throws: a
    // refusal or a network failure is logged.
    static QCoro::Task<void> push(QString token, QString tenant);

    // The body push sends for the stored profile.
    static QByteArray pushBody();
};
