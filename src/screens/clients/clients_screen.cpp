/*
 * Fills the generic directory page with clients. The constructor hands the base the list, message
 * and dialog texts and a ClientCardPanel as its detail, and the overrides read, filter, show and
 * select records through ClientsServices. Selecting a client reads its sales into m_invoices and
 * the card, whose entry clicks index back into m_invoices to open the invoice dialog. Saving goes
 * through the base's saveFrom and deleting through deleteAsked. A reprint from an invoice keeps
 * that dialog held open until the ticket coroutine returns, then emits reprintFinished.
 */
#include "screens/clients/clients_screen.h"

#include "screens/clients/clients_dialogs.h"
#include "screens/clients/clients_model.h"
#include "screens/clients/clients_panels.h"
#include "screens/clients/clients_services.h"
#include "theme/app_theme.h"

#include <QPointer>
#include <exception>

// The static_cast of detail() relies on the base returning the ClientCardPanel it was given in
// this same constructor call.
ClientsScreen::ClientsScreen(ClientsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : DirectoryPageOf(QStringLiteral("clientsScreen"),
                    {QStringLiteral("clientes"), QStringLiteral("Clientes Registrados"), QStringLiteral("Buscar por nombre o cédula/RIF..."),
                     QStringLiteral("No hay clientes registrados"), QStringLiteral("Selecciona un cliente para ver su ficha y facturas"),
                     Icons::people},
                    {QStringLiteral("Error al cargar clientes: "), QStringLiteral("Cliente actualizado con éxito"),
                     QStringLiteral("Ya existe un cliente registrado con ese RIF/C.I."), QStringLiteral("Cliente registrado con éxito"),
                     QStringLiteral("Error al guardar cliente: "), QStringLiteral("eliminarClienteDialog"), QStringLiteral("¿Eliminar Cliente?"),
                     QStringLiteral("Cliente eliminado"), QStringLiteral("Error al eliminar cliente: ")},
                    new ClientCardPanel, parent),
      m_services(services), m_card(static_cast<ClientCardPanel*>(detail()))
{
    wire(m_card->recordCard(), activeIndexNotifier, kPageIndex);
    connect(m_card, &ClientCardPanel::invoiceRequested, this, [this](int index) {
        // The indexes come from entries built from m_invoices; the bounds check drops any index
        // that no longer fits.
        if (index >= 0 && size_t(index) < m_invoices.size())
            showInvoiceDetailsDialog(m_invoices[size_t(index)]);
    });
    loadClients();
}

std::vector<Cliente> ClientsScreen::readRecords() { return m_services.getAllClientes(); }

std::vector<size_t> ClientsScreen::filterRecords(const std::vector<Cliente>& all, const QString& query) const
{
    return Clients::filter(all, query);
}

void ClientsScreen::showRecord(const Cliente& client) { m_card->setClient(client); }

void ClientsScreen::selectRecord(const Cliente& client)
{
    DirectoryPageOf::selectRecord(client);
    // The spinner shows while the sales are read. setInvoices runs even after a failed read, so
    // the spinner page is always left.
    m_card->setInvoicesLoading(true);
    try {
        m_invoices = m_services.getVentasByClienteRif(client.cedulaRif);
    } catch (const std::exception& e) {
        showError(QStringLiteral("Error al cargar facturas: "), e);
    }
    m_card->setInvoices(m_invoices);
}

ClientDialog* ClientsScreen::showClientDialog(const std::optional<Cliente>& clientToEdit)
{
    // The dialog deletes itself on close. The saveRequested lambda captures the raw dialog
    // pointer, and Qt drops that connection when the dialog is destroyed.
    auto* dialog = new ClientDialog(this, clientToEdit);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ClientDialog::saveRequested, this, [this, dialog] { saveFromDialog(dialog); });
    dialog->open();
    return dialog;
}

void ClientsScreen::saveFromDialog(ClientDialog* dialog)
{
    const Clients::ClientForm form = dialog->form();
    // The lambdas capture form and dialog by reference, so they are valid only while saveFrom
    // runs. After the completeness flag come, in order: the edit of the dialog's client, the check
    // for a client already holding the form's tax id, and the creation with a fresh id and the
    // current time.
    saveFrom(
        dialog, form.isComplete(),
        [&] {
            Cliente edited = Clients::editedClient(*dialog->edited(), form);
            m_services.saveCliente(edited);
        },
        [&] { return m_services.getClienteByCedulaRif(form.cedulaRif).has_value(); },
        [&] {
            Cliente created = Clients::newClient(form, m_services.newId(), m_services.now());
            m_services.saveCliente(created);
        });
}

QCoro::Task<void> ClientsScreen::deleteSelectedClient()
{
    const std::optional<Cliente>& target = m_records.selected;
    return deleteAsked(target ? target->storeId : std::nullopt, target ? target->nombre : QString(),
                       [this](qint64 id) { m_services.deleteCliente(id); },
                       [this] {
                           // Runs after the delete and leaves no selection. The history is
                           // emptied, and the setInvoices call then shows the empty-history page.
                           m_records.selected.reset();
                           m_invoices.clear();
                           m_card->setInvoices(m_invoices);
                       });
}

InvoiceDialog* ClientsScreen::showInvoiceDetailsDialog(const Venta& venta)
{
    auto* dialog = new InvoiceDialog(this, venta);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The sale is captured by value, so a reprint keeps its own copy even when a later selection
    // replaces m_invoices.
    connect(dialog, &InvoiceDialog::reprintRequested, this, [this, venta, dialog] {
        // Runs on; the ticket reports its own failures.
        [[maybe_unused]] auto task = reprintFrom(dialog, venta);
    });
    dialog->openCentered(this);
    return dialog;
}

QCoro::Task<void> ClientsScreen::reprintFrom(QPointer<InvoiceDialog> dialog, Venta venta)
{
    // The screen and the dialog may both be destroyed while the print is awaited. The QPointers
    // let the code after co_await check for that before touching them.
    QPointer<ClientsScreen> self(this);
    if (dialog)
        dialog->setHeldOpen(true);
    QCoro::Task<void> printing = reprint(std::move(venta));
    co_await std::move(printing);
    if (self && dialog)
        dialog->setHeldOpen(false);
}

QCoro::Task<void> ClientsScreen::reprint(Venta venta)
{
    QPointer<ClientsScreen> self(this);
    // This must run before venta is moved into printTicket on the next line.
    Clients::Reprint r = Clients::reprintOf(venta);
    QCoro::Task<void> printing = m_services.printTicket(std::move(venta), std::move(r.items), r.nroFactura, r.buyerName, r.buyerRif);
    co_await std::move(printing);
    // Emitted only if the screen outlived the print.
    if (self)
        Q_EMIT reprintFinished();
}
