/*
 * Specializes the generic directory page for suppliers. The base receives the texts, the detail
 * panel and these overrides. This file reads and filters records through the services and the
 * Suppliers rules, saves notes, and runs the dialog's save and the delete through the base's
 * saveFrom and deleteAsked helpers. m_records holds the full list and a copy of the selected
 * record, and saving notes updates both, but only after the store succeeds.
 */
#include "screens/suppliers/suppliers_screen.h"

#include "screens/suppliers/suppliers_dialogs.h"
#include "screens/suppliers/suppliers_model.h"
#include "screens/suppliers/suppliers_panels.h"
#include "screens/suppliers/suppliers_services.h"
#include "theme/app_theme.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <exception>

// m_card casts detail() back to SupplierCardPanel, which relies on it returning the panel passed
// to the base here.
SuppliersScreen::SuppliersScreen(SuppliersServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : DirectoryPageOf(QStringLiteral("suppliersScreen"),
                    {QStringLiteral("proveedores"), QStringLiteral("Proveedores Registrados"), QStringLiteral("Buscar por nombre, RIF o contacto..."),
                     QStringLiteral("No hay proveedores registrados"),
                     QStringLiteral("Selecciona un proveedor para ver su ficha y notas comerciales"), Icons::localShipping},
                    {QStringLiteral("Error al cargar proveedores: "), QStringLiteral("Proveedor actualizado con éxito"),
                     QStringLiteral("Ya existe un proveedor registrado con ese RIF."), QStringLiteral("Proveedor registrado con éxito"),
                     QStringLiteral("Error al guardar proveedor: "), QStringLiteral("eliminarProveedorDialog"), QStringLiteral("¿Eliminar Proveedor?"),
                     QStringLiteral("Proveedor eliminado"), QStringLiteral("Error al eliminar proveedor: ")},
                    new SupplierCardPanel, parent),
      m_services(services), m_card(static_cast<SupplierCardPanel*>(detail()))
{
    wire(m_card->recordCard(), activeIndexNotifier, kPageIndex);
    connect(m_card->saveNotesButton(), &QPushButton::clicked, this, &SuppliersScreen::saveNotes);
    loadSuppliers();
}

std::vector<Proveedor> SuppliersScreen::readRecords() { return m_services.getAllProveedores(); }

std::vector<size_t> SuppliersScreen::filterRecords(const std::vector<Proveedor>& all, const QString& query) const
{
    return Suppliers::filter(all, query);
}

void SuppliersScreen::showRecord(const Proveedor& supplier) { m_card->setSupplier(supplier); }

void SuppliersScreen::saveNotes()
{
    // Nothing is saved without a selection, and a second click while a save is running is ignored.
    if (!m_records.selected || m_savingNotes)
        return;
    m_savingNotes = true;
    m_card->setSavingNotes(true);
    // Built from a copy, so a failed store leaves both the selected record and the list unchanged.
    Proveedor saved = Suppliers::withNotes(*m_records.selected, m_card->notesField()->toPlainText());
    try {
        m_services.saveProveedor(saved);
        // Only a stored text becomes the supplier's notes, here and in the list.
        m_records.selected = saved;
        // The list holds its own copies, so the entry with the same id is replaced too; a later
        // filter or reselect then shows the stored notes.
        for (Proveedor& p : m_records.all)
            if (p.id == saved.id)
                p = saved;
        showToast(QStringLiteral("Notas comerciales guardadas con éxito"), AppTheme::color(AppTheme::success));
    } catch (const std::exception& e) {
        showError(QStringLiteral("Error al guardar notas: "), e);
    }
    // Runs after success and after a caught failure, so the button is enabled again either way.
    m_savingNotes = false;
    m_card->setSavingNotes(false);
}

SupplierDialog* SuppliersScreen::showSupplierDialog(const std::optional<Proveedor>& supplierToEdit)
{
    auto* dialog = new SupplierDialog(this, supplierToEdit);
    // The dialog deletes itself when it closes, so the returned pointer must not be kept past
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SupplierDialog::saveRequested, this, [this, dialog] { saveFromDialog(dialog); });
    dialog->open();
    return dialog;
}

void SuppliersScreen::saveFromDialog(SupplierDialog* dialog)
{
    const Suppliers::SupplierForm form = dialog->form();
    saveFrom(
        dialog, form.isComplete(),
        [&] {
            // Dereferences edited(), which holds a supplier only when the dialog was opened to
            // edit one; the identity, tax id and notes come from it, not from the form.
            Proveedor edited = Suppliers::editedSupplier(*dialog->edited(), form);
            m_services.saveProveedor(edited);
        },
        [&] { return m_services.getProveedorByRif(form.rif).has_value(); },
        [&] {
            // The new record's id and registration time come from the services.
            Proveedor created = Suppliers::newSupplier(form, m_services.newId(), m_services.now());
            m_services.saveProveedor(created);
        });
}

QCoro::Task<void> SuppliersScreen::deleteSelectedSupplier()
{
    // A reference to the selection, but its id and name are read as arguments before deleteAsked
    // runs.
    const std::optional<Proveedor>& target = m_records.selected;
    return deleteAsked(target ? target->storeId : std::nullopt, target ? target->nombre : QString(),
                       [this](qint64 id) { m_services.deleteProveedor(id); }, [this] { m_records.selected.reset(); });
}
