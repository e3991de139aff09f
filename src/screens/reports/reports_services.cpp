/*
 * Forwards each page request to the program's shared services: the database for sales and
 * closings, the sync service for pending sales, and the PDF service for tickets and closing
 * reports; now() reads the system clock.
 */
#include "screens/reports/reports_services.h"

#include "services/database_service.h"
#include "services/sync_service.h"

ReportsServices& ReportsServices::real()
{
    // A function-local static: one instance, created on the first call and kept for the program's
    // life.
    static ReportsServices services;
    return services;
}

std::vector<Venta> ReportsServices::loadVentas(const Timestamp& from, const Timestamp& before)
{
    return DatabaseService::instance().getVentasBetween(from, before);
}

std::vector<CierreCaja> ReportsServices::loadCierres() { return DatabaseService::instance().getAllCierreCajas(); }

void ReportsServices::saveCierre(CierreCaja& cierre) { DatabaseService::instance().saveCierreCaja(cierre); }

QCoro::Task<void> ReportsServices::syncPendingVentas() { co_await SyncService::instance().syncPendingVentas(); }

QCoro::Task<void> ReportsServices::printTicket(Venta venta, std::vector<PdfItem> items, int nroFactura, QString buyerName, QString buyerRif)
{
    // Every argument is moved on, so the PDF service receives the values passed into this call.
    co_await PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), std::move(items), nroFactura, std::move(buyerName),
                                                    std::move(buyerRif));
}

QCoro::Task<void> ReportsServices::printCierre(CierreCaja cierre) { co_await PdfInvoiceService::imprimirCierreCaja(std::move(cierre)); }

Timestamp ReportsServices::now() { return Timestamp::now(); }
