#pragma once

#include <QCoroTask>
#include <QString>
#include <QtGlobal>

struct AdminCounts {
    qint64 productos = 0;
    qint64 ventas = 0;
    qint64 unsynced = 0;
};

// What the developer panel reaches: counts and a wipe of the open store, the stored tenant and
// the tenant switch. real() uses the store and the preferences; tests derive and override.
class AdminServices {
public:
    virtual ~AdminServices() = default;
    static AdminServices& real();

    // COUNT queries on the open store; throws on a store failure.
    virtual AdminCounts counts();
    // The stored tenant_id, else the default tenant.
    virtual QString storedTenant();
    // Checks the name, stores it as tenant_id and opens its store. When opening fails the
    // previous tenant_id is put back and the previous store reopened before the error is
    // rethrown; a name the store refuses is rethrown before anything is stored.
    virtual QCoro::Task<void> switchTenant(QString tenant);
    // Empties every collection of the open store in one write transaction.
    virtual void wipeStore();
};
