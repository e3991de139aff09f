#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"
#include "services/pdf_roll_document.h"

#include <QCoroTask>
#include <QString>
#include <utility>
#include <vector>

// One printed line of a ticket; fixed at construction.
class PdfItem {
public:
    PdfItem(QString nombre, int cantidad, double precioDolar, double subtotalDolar)
        : m_nombre(std::move(nombre)), m_cantidad(cantidad), m_precioDolar(precioDolar), m_subtotalDolar(subtotalDolar)
    {
    }

    const QString& nombre() const { return m_nombre; }
    int cantidad() const { return m_cantidad; }
    double precioDolar() const { return m_precioDolar; }      // USD, unit price
    double subtotalDolar() const { return m_subtotalDolar; }  // USD, line total

private:
    QString m_nombre;
    int m_cantidad;
    double m_precioDolar;
    double m_subtotalDolar;
};

// The business data of the printed documents, read from the preferences at every call;
// an absent key takes its placeholder, a stored empty text is kept.
struct BusinessData {
    QString nombre;
    QString rif;
    QString direccion;
    QString telefono;
    double iva = 16.0;  // VAT percent; the ticket only

    static BusinessData fromPreferences();
};

// The printed documents on an 80 mm roll. Stateless; nothing is written to disk.
class PdfInvoiceService {
public:
    PdfInvoiceService() = delete;

    // Builds the sale's ticket and prints it; completes when the print dialog is done.
    // Never throws: any failure is logged as "Error al imprimir PDF: " and the reason.
    static QCoro::Task<void> imprimirYGenerarPdf(Venta venta, std::vector<PdfItem> items, int nroFactura, QString buyerName,
                                                 QString buyerRif);

    // The ticket as PDF bytes, figures at the sale's own rate. Throws PdfError when it cannot be
    // built; a non-finite figure prints as 0.00 and is logged.
    static QByteArray buildTicket(const Venta& venta, const std::vector<PdfItem>& items, int nroFactura, const QString& buyerName,
                                  const QString& buyerRif);
    // "Ticket_" + the first 8 characters of the sale's id upper-cased + ".pdf".
    static QString ticketJobName(const Venta& venta);

    // Builds the closing's report and prints it; completes when the print dialog is done.
    // Never throws: any failure is logged as "Error al imprimir PDF de Cierre: " and the reason.
    static QCoro::Task<void> imprimirCierreCaja(CierreCaja cierre);
    // The cash-closing report as PDF bytes. Throws PdfError when it cannot be built.
    static QByteArray buildCierreCaja(const CierreCaja& cierre);
    // "Cierre_" + the closing's local date as yyyy-MM-dd + ".pdf".
    static QString cierreJobName(const CierreCaja& cierre);

    // The header both documents open with: name, "CONTRIBUYENTE ORDINARIO", the tax-id line
    // when due, address, phone, then a gap, a dashed rule and a gap.
    static void addDocumentHeader(RollDocument& doc, const BusinessData& business);

    // "00000042"
    static QString padInvoiceNumber(qint64 number);
};
