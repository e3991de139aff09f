#pragma once

#include "screens/directory/directory_page.h"
#include "screens/directory/directory_records.h"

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

// The shop's clients: the list with its search, the selected client's card and purchase
// history, the client dialog, delete and the invoice of a past sale with its reprint. Loads when
// built, when its page becomes the one shown and after each save or delete. Page 3 of the main
// layout.
class ClientsScreen : public DirectoryPage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Clients);

    ClientsScreen(ClientsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);

    void loadClients();
    void selectClient(const Cliente& client);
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
    void load() override { loadClients(); }
    void applyQuery(const QString& query) override;
    void selectRow(int row) override;
    void editSelected() override;
    QCoro::Task<void> deleteSelected() override { return deleteSelectedClient(); }
    void openNew() override { showClientDialog(); }

private:
    // The reprint from an open invoice, which stays open meanwhile.
    QCoro::Task<void> reprintFrom(QPointer<InvoiceDialog> dialog, Venta venta);
    void showRows();
    void saveFromDialog(ClientDialog* dialog);

    ClientsServices& m_services;
    struct Same {
        bool operator()(const Cliente& a, const Cliente& b) const { return a.cedulaRif == b.cedulaRif; }
    };
    DirectoryRecords<Cliente, Same> m_records;
    std::vector<Venta> m_invoices;
    ClientCardPanel* m_card;
};
