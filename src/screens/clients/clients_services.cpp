/*
 * Forwards each store call to the DatabaseService instance and the ticket to PdfInvoiceService,
 * adding nothing of its own; real() hands out one shared instance.
 */
#include "screens/clients/clients_services.h"

#include "services/database_service.h"

ClientsServices& ClientsServices::real()
{
    // A function-local static, built on the first call and returned as the same object on each
    // later call.
    static ClientsServices services;
    return services;
}

std::vector<Cliente> ClientsServices::getAllClientes() { return DatabaseService::instance().getAllClientes(); }

std::optional<Cliente> ClientsServices::getClienteByCedulaRif(const QString& rif)
{
    return DatabaseService::instance().getClienteByCedulaRif(rif);
}

void ClientsServices::saveCliente(Cliente& cliente) { DatabaseService::instance().saveCliente(cliente); }

void ClientsServices::deleteCliente(qint64 storeId) { DatabaseService::instance().deleteCliente(storeId); }

std::vector<Venta> ClientsServices::getVentasByClienteRif(const QString& rif)
{
    return DatabaseService::instance().getVentasByClienteRif(rif);
}

QCoro::Task<void> ClientsServices::printTicket(Venta venta, std::vector<PdfItem> items, int nroFactura, QString buyerName, QString buyerRif)
{
    // The coroutine ends only when the PDF service's task does, so a caller awaiting printTicket
    // waits for the whole print.
    co_await PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), std::move(items), nroFactura, std::move(buyerName),
                                                    std::move(buyerRif));
}
