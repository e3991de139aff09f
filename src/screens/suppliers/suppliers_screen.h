#pragma once

#include "screens/directory/directory_page.h"

#include "models/proveedor.h"
#include "screens/shell/page.h"

#include <optional>
#include <vector>

class SupplierCardPanel;
class SupplierDialog;
class SuppliersServices;

// One supplier is one id.
struct SameSupplier {
    bool operator()(const Proveedor& a, const Proveedor& b) const { return a.id == b.id; }
};

// The shop's suppliers: the list with its search, the selected supplier's card with its
// commercial notes, the supplier dialog and delete. Loads when built, when its page becomes the
// one shown and after each save or delete of a supplier. Page 7 of the main layout.
class SuppliersScreen : public DirectoryPageOf<Proveedor, SameSupplier> {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Suppliers);

    SuppliersScreen(SuppliersServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);

    void loadSuppliers() { loadRecords(); }
    void selectSupplier(const Proveedor& supplier) { selectRecord(supplier); }
    // Stores the notes field's text, trimmed, as the selected supplier's notes; the selected
    // record takes them only once they are stored.
    void saveNotes();
    SupplierDialog* showSupplierDialog(const std::optional<Proveedor>& supplierToEdit = std::nullopt);
    // Asks, then deletes the selected supplier.
    QCoro::Task<void> deleteSelectedSupplier();

    const std::vector<Proveedor>& allSuppliers() const { return m_records.all; }
    std::vector<Proveedor> filteredSuppliers() const { return m_records.filteredRecords(); }
    const std::optional<Proveedor>& selectedSupplier() const { return m_records.selected; }
    bool isSavingNotes() const { return m_savingNotes; }
    SupplierCardPanel* card() const { return m_card; }

protected:
    std::vector<Proveedor> readRecords() override;
    std::vector<size_t> filterRecords(const std::vector<Proveedor>& all, const QString& query) const override;
    QString rifOf(const Proveedor& supplier) const override { return supplier.rif; }
    void showRecord(const Proveedor& supplier) override;
    void openDialog(const std::optional<Proveedor>& supplier) override { showSupplierDialog(supplier); }
    QCoro::Task<void> deleteSelected() override { return deleteSelectedSupplier(); }

private:
    void saveFromDialog(SupplierDialog* dialog);

    SuppliersServices& m_services;
    bool m_savingNotes = false;
    SupplierCardPanel* m_card;
};
