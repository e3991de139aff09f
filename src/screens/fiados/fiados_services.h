#pragma once

#include "core/value_notifier.h"
#include "models/venta.h"

#include <QString>
#include <vector>

// Everything the credit-sales page reaches outside itself. real() calls the program's services;
// tests derive and override.
class FiadosServices {
public:
    virtual ~FiadosServices() = default;
    static FiadosServices& real();

    // Every credit sale, settled or not; throws on failure.
    virtual std::vector<Venta> loadFiados();
    // One sale, or every sale of one payment in one transaction; throw on failure.
    virtual void saveVenta(Venta& venta);
    virtual void saveVentas(std::vector<Venta>& ventas);
    // Starts a push of pending sales without waiting; a failure is logged behind the prefix.
    virtual void pushVentas(const QString& failurePrefix);
    // The current rate in bolivares per dollar, and its changes.
    virtual ValueNotifier<double>& tasaNotifier();
    double tasa() { return tasaNotifier().value(); }
};
