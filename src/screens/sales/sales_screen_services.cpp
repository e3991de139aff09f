#include "screens/sales/sales_screen_services.h"

#include "core/log.h"
#include "screens/sales/sales_checkout.h"
#include "services/database_service.h"
#include "services/sync_service.h"
#include "services/tasa_service.h"

#include <exception>

SalesScreenServices& SalesScreenServices::real()
{
    static SalesScreenServices services;
    return services;
}

namespace {
SalesScreenServices*& installed()
{
    static SalesScreenServices* services = nullptr;
    return services;
}
}  // namespace

SalesScreenServices& SalesScreenServices::current() { return installed() ? *installed() : real(); }

void SalesScreenServices::setCurrentForTest(SalesScreenServices* services) { installed() = services; }

std::vector<Producto> SalesScreenServices::loadProductos() { return DatabaseService::instance().getAllProductos(); }

std::vector<Cliente> SalesScreenServices::loadClientes() { return DatabaseService::instance().getAllClientes(); }

ValueNotifier<double>& SalesScreenServices::tasaNotifier() { return TasaService::tasaNotifier(); }

void SalesScreenServices::requestTasa()
{
    // Not awaited; the service never throws and publishes the rate on its notifier.
    [[maybe_unused]] auto task = []() -> QCoro::Task<void> {
        try {
            co_await TasaService::instance().fetchAndSaveTasa(false);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Consulta de tasa fallida: ") + QString::fromUtf8(e.what()));
        }
    }();
}

ValueNotifier<bool>* SalesScreenServices::onlineNotifier() { return &SyncService::instance().isOnline(); }

QCoro::Task<void> SalesScreenServices::processVenta(SalesScreen& screen) { return SalesCheckout::run(screen); }

void SalesScreenServices::openCashierAssistant(SalesScreen&, double totalDolar)
{
    logLine(QStringLiteral("Asistente de caja solicitado (total $") + QString::number(totalDolar, 'f', 2) +
            QStringLiteral("); aún no está disponible."));
}

void SalesScreenServices::triggerCameraScanner(SalesScreen&)
{
    logLine(QStringLiteral("Ingreso manual de código solicitado; aún no está disponible."));
}

void SalesScreenServices::triggerWifiScanner(SalesScreen&)
{
    logLine(QStringLiteral("Escáner por Wi-Fi solicitado; aún no está disponible."));
}

bool SalesScreenServices::isWifiScannerServing(const SalesScreen&) const { return false; }

void SalesScreenServices::stopWifiScanner(SalesScreen&) {}

void SalesScreenServices::installBarcodeListener(SalesScreen&, std::function<bool()>)
{
    logLine(QStringLiteral("Lector de códigos de barras aún no disponible en ventas."));
}

void SalesScreenServices::openStandaloneInventory(SalesScreen&)
{
    logLine(QStringLiteral("Inventario independiente solicitado; aún no está disponible."));
}
