#include "screens/suppliers/suppliers_screen.h"

#include "core/errors.h"
#include "screens/directory/directory_shell.h"
#include "screens/suppliers/suppliers_dialogs.h"
#include "screens/suppliers/suppliers_model.h"
#include "screens/suppliers/suppliers_panels.h"
#include "screens/suppliers/suppliers_services.h"
#include "theme/app_theme.h"
#include "widgets/dialogs.h"
#include "widgets/snack_bar.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

namespace {

QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

SuppliersScreen::SuppliersScreen(SuppliersServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("suppliersScreen"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_card = new SupplierCardPanel;
    m_shell = new DirectoryShell({QStringLiteral("proveedores"), QStringLiteral("Proveedores Registrados"),
                                  QStringLiteral("Buscar por nombre, RIF o contacto..."), QStringLiteral("No hay proveedores registrados"),
                                  QStringLiteral("Selecciona un proveedor para ver su ficha y notas comerciales"), Icons::localShipping},
                                 m_card);
    col->addWidget(m_shell);

    connect(m_shell, &DirectoryShell::queryChanged, this, &SuppliersScreen::applyQuery);
    connect(m_shell, &DirectoryShell::newRequested, this, [this] { showSupplierDialog(); });
    connect(m_shell, &DirectoryShell::rowActivated, this, [this](int row) {
        if (row >= 0 && size_t(row) < m_records.filtered.size())
            selectSupplier(m_records.all[m_records.filtered[size_t(row)]]);
    });
    connect(m_card, &SupplierCardPanel::editRequested, this, [this] {
        if (m_records.selected)
            showSupplierDialog(m_records.selected);
    });
    connect(m_card, &SupplierCardPanel::deleteRequested, this, [this] {
        // Runs on; the task ends by itself.
        [[maybe_unused]] auto task = deleteSelectedSupplier();
    });
    connect(m_card, &SupplierCardPanel::saveNotesRequested, this, &SuppliersScreen::saveNotes);
    if (activeIndexNotifier)
        activeIndexNotifier->listen(this, [this, activeIndexNotifier] {
            if (activeIndexNotifier->value() == kPageIndex)
                loadSuppliers();
        });
    loadSuppliers();
}

void SuppliersScreen::loadSuppliers()
{
    ++m_loads;
    m_shell->setLoading(true);
    try {
        std::vector<Proveedor> fresh = m_services.getAllProveedores();
        m_records.reload(std::move(fresh));
    } catch (const std::exception& e) {
        m_shell->setLoading(false);
        showToast(QStringLiteral("Error al cargar proveedores: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        return;
    }
    if (m_records.selected)
        m_card->setSupplier(*m_records.selected);
    showRows();
    m_shell->setLoading(false);
}

void SuppliersScreen::applyQuery(const QString& query)
{
    m_records.filtered = Suppliers::filter(m_records.all, query);
    showRows();
}

void SuppliersScreen::showRows()
{
    m_shell->setRows(m_records.rows([](const Proveedor& r) { return r.rif; }));
}

std::vector<Proveedor> SuppliersScreen::filteredSuppliers() const
{
    return m_records.filteredRecords();
}

void SuppliersScreen::selectSupplier(const Proveedor& supplier)
{
    m_records.selected = supplier;
    m_card->setSupplier(supplier);
    m_shell->setDetailShown(true);
    showRows();
}

void SuppliersScreen::saveNotes()
{
    if (!m_records.selected || m_savingNotes)
        return;
    m_savingNotes = true;
    m_card->setSavingNotes(true);
    Proveedor saved = Suppliers::withNotes(*m_records.selected, m_card->notesField()->toPlainText());
    try {
        m_services.saveProveedor(saved);
        // Only a stored text becomes the supplier's notes, here and in the list.
        m_records.selected = saved;
        for (Proveedor& p : m_records.all)
            if (p.id == saved.id)
                p = saved;
        showToast(QStringLiteral("Notas comerciales guardadas con éxito"), AppTheme::color(AppTheme::success));
    } catch (const std::exception& e) {
        showToast(QStringLiteral("Error al guardar notas: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
    }
    m_savingNotes = false;
    m_card->setSavingNotes(false);
}

SupplierDialog* SuppliersScreen::showSupplierDialog(const std::optional<Proveedor>& supplierToEdit)
{
    auto* dialog = new SupplierDialog(this, supplierToEdit);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SupplierDialog::saveRequested, this, [this, dialog] { saveFromDialog(dialog); });
    dialog->open();
    return dialog;
}

void SuppliersScreen::saveFromDialog(SupplierDialog* dialog)
{
    const Suppliers::SupplierForm form = dialog->form();
    if (!form.isComplete()) {
        showToast(QStringLiteral("Por favor llene los campos obligatorios (*)"), AppTheme::color(AppTheme::warning));
        return;
    }
    try {
        if (dialog->isEdit()) {
            Proveedor edited = Suppliers::editedSupplier(*dialog->edited(), form);
            m_services.saveProveedor(edited);
            showToast(QStringLiteral("Proveedor actualizado con éxito"), AppTheme::color(AppTheme::success));
        } else {
            if (m_services.getProveedorByRif(form.rif)) {
                showToast(QStringLiteral("Ya existe un proveedor registrado con ese RIF."), AppTheme::color(AppTheme::errorAccent));
                return;
            }
            Proveedor created = Suppliers::newSupplier(form, m_services.newId(), m_services.now());
            m_services.saveProveedor(created);
            showToast(QStringLiteral("Proveedor registrado con éxito"), AppTheme::color(AppTheme::success));
        }
    } catch (const std::exception& e) {
        showToast(QStringLiteral("Error al guardar proveedor: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        return;
    }
    dialog->accept();
    loadSuppliers();
}

QCoro::Task<void> SuppliersScreen::deleteSelectedSupplier()
{
    QPointer<SuppliersScreen> self(this);
    if (!m_records.selected || !m_records.selected->storeId) {
        Q_EMIT deleteFinished();
        co_return;
    }
    const Proveedor target = *m_records.selected;
    Confirmation question;
    question.name = QStringLiteral("eliminarProveedorDialog");
    question.title = QStringLiteral("¿Eliminar Proveedor?");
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
            m_services.deleteProveedor(*target.storeId);
            showToast(QStringLiteral("Proveedor eliminado"), AppTheme::color(AppTheme::success));
            m_records.selected.reset();
            m_shell->setDetailShown(false);
            loadSuppliers();
        } catch (const std::exception& e) {
            showToast(QStringLiteral("Error al eliminar proveedor: ") + shownError(e), AppTheme::color(AppTheme::errorAccent));
        }
    }
    Q_EMIT deleteFinished();
}

void SuppliersScreen::showToast(const QString& text, const QColor& background)
{
    SnackMessage message;
    message.text = text;
    message.background = background;
    message.durationMs = kToastMs;
    message.boldText = true;
    SnackBar::of(this).show(message);
}
