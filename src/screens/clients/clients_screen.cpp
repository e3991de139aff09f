#include "screens/clients/clients_screen.h"

#include "core/errors.h"
#include "screens/clients/clients_dialogs.h"
#include "screens/clients/clients_model.h"
#include "screens/clients/clients_panels.h"
#include "screens/clients/clients_services.h"
#include "screens/directory/directory_shell.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bar.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

namespace {

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

ClientsScreen::ClientsScreen(ClientsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("clientsScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_card = new ClientCardPanel;
    m_shell = new DirectoryShell({QStringLiteral("clientes"), QStringLiteral("Clientes Registrados"), QStringLiteral("Buscar por nombre o cédula/RIF..."),
                                  QStringLiteral("No hay clientes registrados"),
                                  QStringLiteral("Selecciona un cliente para ver su ficha y facturas"), Icons::people},
                                 m_card);
    col->addWidget(m_shell);

    connect(m_shell, &DirectoryShell::queryChanged, this, &ClientsScreen::applyQuery);
    connect(m_shell, &DirectoryShell::newRequested, this, [this] { showClientDialog(); });
    connect(m_shell, &DirectoryShell::rowActivated, this, [this](int row) {
        if (row >= 0 && size_t(row) < m_records.filtered.size())
            selectClient(m_records.all[m_records.filtered[size_t(row)]]);
    });
    connect(m_card, &ClientCardPanel::editRequested, this, [this] {
        if (m_records.selected)
            showClientDialog(m_records.selected);
    });
    connect(m_card, &ClientCardPanel::deleteRequested, this, [this] {
        // Runs on; the task ends by itself.
        [[maybe_unused]] auto task = deleteSelectedClient();
    });
    connect(m_card, &ClientCardPanel::invoiceRequested, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_invoices.size())
            showInvoiceDetailsDialog(m_invoices[size_t(index)]);
    });
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier] {
            if (activeIndexNotifier->value() == kPageIndex)
                loadClients();
        });
    loadClients();
}

void ClientsScreen::loadClients()
{
    ++m_loads;
    m_shell->setLoading(true);
    try {
        std::vector<Cliente> fresh = m_services.getAllClientes();
        m_records.reload(std::move(fresh));
    } catch (const std::exception& e) {
        m_shell->setLoading(false);
        showToast(QStringLiteral("Error al cargar clientes: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        return;
    }
    if (m_records.selected)
        m_card->setClient(*m_records.selected);
    showRows();
    m_shell->setLoading(false);
}

void ClientsScreen::applyQuery(const QString& query)
{
    m_records.filtered = Clients::filter(m_records.all, query);
    showRows();
}

void ClientsScreen::showRows()
{
    m_shell->setRows(m_records.rows([](const Cliente& r) { return r.cedulaRif; }));
}

std::vector<Cliente> ClientsScreen::filteredClients() const
{
    return m_records.filteredRecords();
}

void ClientsScreen::selectClient(const Cliente& client)
{
    m_records.selected = client;
    m_card->setClient(client);
    m_shell->setDetailShown(true);
    showRows();
    m_card->setInvoicesLoading(true);
    try {
        std::vector<Venta> ventas = m_services.getVentasByClienteRif(client.cedulaRif);
        m_invoices = std::move(ventas);
    } catch (const std::exception& e) {
        showToast(QStringLiteral("Error al cargar facturas: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
    }
    m_card->setInvoices(m_invoices);
}

ClientDialog* ClientsScreen::showClientDialog(const std::optional<Cliente>& clientToEdit)
{
    auto* dialog = new ClientDialog(this, clientToEdit);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ClientDialog::saveRequested, this, [this, dialog] { saveFromDialog(dialog); });
    dialog->open();
    return dialog;
}

void ClientsScreen::saveFromDialog(ClientDialog* dialog)
{
    const Clients::ClientForm form = dialog->form();
    if (!form.isComplete()) {
        showToast(QStringLiteral("Por favor llene los campos obligatorios (*)"), AppTheme::color(AppTheme::warning));
        return;
    }
    try {
        if (dialog->isEdit()) {
            Cliente edited = Clients::editedClient(*dialog->edited(), form);
            m_services.saveCliente(edited);
            showToast(QStringLiteral("Cliente actualizado con éxito"), AppTheme::color(AppTheme::success));
        } else {
            if (m_services.getClienteByCedulaRif(form.cedulaRif)) {
                showToast(QStringLiteral("Ya existe un cliente registrado con ese RIF/C.I."), AppTheme::color(AppTheme::errorAccent));
                return;
            }
            Cliente created = Clients::newClient(form, m_services.newId(), m_services.now());
            m_services.saveCliente(created);
            showToast(QStringLiteral("Cliente registrado con éxito"), AppTheme::color(AppTheme::success));
        }
    } catch (const std::exception& e) {
        showToast(QStringLiteral("Error al guardar cliente: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        return;
    }
    dialog->accept();
    loadClients();
}

QCoro::Task<void> ClientsScreen::deleteSelectedClient()
{
    QPointer<ClientsScreen> self(this);
    if (!m_records.selected || !m_records.selected->storeId) {
        Q_EMIT deleteFinished();
        co_return;
    }
    const Cliente target = *m_records.selected;
    Confirmation question;
    question.name = QStringLiteral("eliminarClienteDialog");
    question.title = QStringLiteral("¿Eliminar Cliente?");
    question.message = QStringLiteral("¿Está seguro de eliminar a ") + target.nombre + QStringLiteral("? Esta acción no se puede deshacer.");
    question.actionText = QStringLiteral("Eliminar");
    question.glyph = Icons::warning;
    question.destructive = true;
    QCoro::Task<bool> asking = confirm(this, question);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    if (yes) {
        try {
            m_services.deleteCliente(*target.storeId);
            showToast(QStringLiteral("Cliente eliminado"), AppTheme::color(AppTheme::success));
            m_records.selected.reset();
            m_invoices.clear();
            m_card->setInvoices(m_invoices);
            m_shell->setDetailShown(false);
            loadClients();
        } catch (const std::exception& e) {
            showToast(QStringLiteral("Error al eliminar cliente: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        }
    }
    Q_EMIT deleteFinished();
}

InvoiceDialog* ClientsScreen::showInvoiceDetailsDialog(const Venta& venta)
{
    auto* dialog = new InvoiceDialog(this, venta);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &InvoiceDialog::reprintRequested, this, [this, venta] {
        // Runs on; the ticket reports its own failures.
        [[maybe_unused]] auto task = reprint(venta);
    });
    dialog->openCentered(this);
    return dialog;
}

QCoro::Task<void> ClientsScreen::reprint(Venta venta)
{
    QPointer<ClientsScreen> self(this);
    Clients::Reprint r = Clients::reprintOf(venta);
    QCoro::Task<void> printing = m_services.printTicket(std::move(venta), std::move(r.items), r.nroFactura, r.buyerName, r.buyerRif);
    co_await std::move(printing);
    if (self)
        Q_EMIT reprintFinished();
}

void ClientsScreen::showToast(const QString& text, const QColor& background)
{
    SnackMessage message;
    message.text = text;
    message.background = background;
    message.durationMs = kToastMs;
    message.boldText = true;
    SnackBar::of(this).show(message);
}
