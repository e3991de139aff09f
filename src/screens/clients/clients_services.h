#pragma once

#include "screens/directory/directory_services.h"
#include "models/cliente.h"
#include "models/venta.h"
#include "services/pdf_invoice_service.h"

#include <QCoroTask>
#include <optional>
#include <vector>

// Everything the clients page reaches outside itself. real() calls the store and the ticket;
// tests derive and override. Store calls throw on failure.
class ClientsServices : public DirectoryServices {
public:
    static ClientsServices& real();

    virtual std::vector<Cliente> getAllClientes();
    virtual std::optional<Cliente> getClienteByCedulaRif(const QString& rif);
    virtual void saveCliente(Cliente& cliente);
    virtual void deleteCliente(qint64 storeId);
    // The sales whose buyer tax id is rif, newest first.
    virtual std::vector<Venta> getVentasByClienteRif(const QString& rif);
    // Builds the sale's ticket and opens the print dialog.
    virtual QCoro::Task<void> printTicket(Venta venta, std::vector<PdfItem> items, int nroFactura, QString buyerName, QString buyerRif);
};
