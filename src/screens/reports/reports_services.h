#pragma once

#include "core/timestamp.h"
#include "models/cierre_caja.h"
#include "models/venta.h"
#include "services/pdf_invoice_service.h"

#include <QCoroTask>
#include <vector>

// Everything the reports page reaches outside itself: the store, the sync client and the
// printed documents. real() calls the program's services; tests derive and override.
class ReportsServices {
public:
    virtual ~ReportsServices() = default;
    static ReportsServices& real();

    // Store calls; they throw on failure.
    // Sales stamped in [from, before), newest first.
    virtual std::vector<Venta> loadVentas(const Timestamp& from, const Timestamp& before);
    // Every closing, newest first.
    virtual std::vector<CierreCaja> loadCierres();
    virtual void saveCierre(CierreCaja& cierre);

    // One push of pending records; never throws.
    virtual QCoro::Task<void> syncPendingVentas();
    // The documents, each through the print dialog; never throw (failures are logged).
    virtual QCoro::Task<void> printTicket(Venta venta, std::vector<PdfItem> items, int nroFactura, QString buyerName, QString buyerRif);
    virtual QCoro::Task<void> printCierre(CierreCaja cierre);

    virtual Timestamp now();
};
