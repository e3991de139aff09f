#pragma once

#include "screens/directory/directory_records.h"

#include "core/value_notifier.h"
#include "models/cliente.h"
#include "models/venta.h"
#include "screens/shell/page.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>
#include <vector>

class ClientCardPanel;
class ClientDialog;
class ClientsServices;
class DirectoryShell;
class InvoiceDialog;

// The shop's clients: the list with its search, the selected client's card and purchase
// history, the client dialog, delete and the invoice of a past sale with its reprint. Loads when
// built, when its page becomes the one shown and after each save or delete. Page 3 of the main
// layout.
class ClientsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Clients);
    static constexpr int kToastMs = 3000;

    ClientsScreen(ClientsServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);

    void loadClients();
    void selectClient(const Cliente& client);
    ClientDialog* showClientDialog(const std::optional<Cliente>& clientToEdit = std::nullopt);
    InvoiceDialog* showInvoiceDetailsDialog(const Venta& venta);
    // Asks, then deletes the selected client; its sales stay.
    QCoro::Task<void> deleteSelectedClient();
    QCoro::Task<void> reprint(Venta venta);

    const std::vector<Cliente>& allClients() const { return m_records.all; }
    std::vector<Cliente> filteredClients() const;
    const std::optional<Cliente>& selectedClient() const { return m_records.selected; }
    const std::vector<Venta>& clientInvoices() const { return m_invoices; }
    int loadCount() const { return m_loads; }
    DirectoryShell* shell() const { return m_shell; }
    ClientCardPanel* card() const { return m_card; }

Q_SIGNALS:
    void deleteFinished();
    void reprintFinished();

private:
    void applyQuery(const QString& query);
    void showRows();
    void saveFromDialog(ClientDialog* dialog);
    void showToast(const QString& text, const QColor& background);

    ClientsServices& m_services;
    struct Same {
        bool operator()(const Cliente& a, const Cliente& b) const { return a.cedulaRif == b.cedulaRif; }
    };
    DirectoryRecords<Cliente, Same> m_records;
    std::vector<Venta> m_invoices;
    int m_loads = 0;
    DirectoryShell* m_shell;
    ClientCardPanel* m_card;
};
