#pragma once

#include "screens/directory/directory_page.h"

#include "models/cliente.h"
#include "models/venta.h"
#include "screens/shell/page.h"

#include <QPointer>
#include <optional>
#include <vector>

class ClientCardPanel;
class ClientDialog;
class ClientsServices;
class InvoiceDialog;

// One client is one tax id.
struct SameClient {
    bool operator()(const Cliente& a, const Cliente& b) const { return a.cedulaRif == b.cedulaRif; }
};

// The shop's clients: the list with its search, the selected client's card and purchase
// history, the client dialog, delete and the invoice of a past sale with its reprint. Loads when
// built, when its page becomes the one shown and after each save or delete. Page 3 of the main
// layout.
class ClientsScreen : public DirectoryPageOf<Cliente, SameClient> {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Clients);

    ClientsScreen(ClientsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);

    void loadClients() { loadRecords(); }
    void selectClient(const Cliente& client) { selectRecord(client); }
    ClientDialog* showClientDialog(const std::optional<Cliente>& clientToEdit = std::nullopt);
    InvoiceDialog* showInvoiceDetailsDialog(const Venta& venta);
    // Asks, then deletes the selected client; its sales stay.
    QCoro::Task<void> deleteSelectedClient();
    QCoro::Task<void> reprint(Venta venta);

    const std::vector<Cliente>& allClients() const { return m_records.all; }
    std::vector<Cliente> filteredClients() const { return m_records.filteredRecords(); }
    const std::optional<Cliente>& selectedClient() const { return m_records.selected; }
    const std::vector<Venta>& clientInvoices() const { return m_invoices; }
    ClientCardPanel* card() const { return m_card; }

Q_SIGNALS:
    void reprintFinished();

protected:
    std::vector<Cliente> readRecords() override;
    std::vector<size_t> filterRecords(const std::vector<Cliente>& all, const QString& query) const override;
    QString rifOf(const Cliente& client) const override { return client.cedulaRif; }
    void showRecord(const Cliente& client) override;
    // Also reads the client's purchase history.
    void selectRecord(const Cliente& client) override;
    void openDialog(const std::optional<Cliente>& client) override { showClientDialog(client); }
    QCoro::Task<void> deleteSelected() override { return deleteSelectedClient(); }

private:
    // The reprint from an open invoice, which stays open meanwhile.
    QCoro::Task<void> reprintFrom(QPointer<InvoiceDialog> dialog, Venta venta);
    void saveFromDialog(ClientDialog* dialog);

    ClientsServices& m_services;
    std::vector<Venta> m_invoices;
    ClientCardPanel* m_card;
};
