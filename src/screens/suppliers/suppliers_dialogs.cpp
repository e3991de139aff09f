/*
 * Builds the supplier form on the shared directory dialog. The base provides the name, tax id and
 * address fields, and this class adds contact, phone and email, each prefilled from the supplier
 * being edited. form() reads every field back through Suppliers::readForm, so callers always get
 * trimmed, normalized text.
 */
#include "screens/suppliers/suppliers_dialogs.h"

#include "theme/app_theme.h"

#include <QLineEdit>
#include <QPlainTextEdit>

SupplierDialog::SupplierDialog(QWidget* parent, const std::optional<Proveedor>& supplierToEdit)
    : DirectoryDialog(parent,
                      {QStringLiteral("proveedor"), QStringLiteral("Registrar Proveedor"), QStringLiteral("Editar Proveedor"), Icons::localShipping,
                       460, QStringLiteral("RIF *"), QStringLiteral("J-12345678-9")},
                      supplierToEdit.has_value(), supplierToEdit ? supplierToEdit->nombre : QString(), supplierToEdit ? supplierToEdit->rif : QString()),
      m_edit(supplierToEdit)
{
    // Reads one optional text member of the edited supplier through a pointer-to-member; with no
    // supplier, or with that member unset, it gives an empty string.
    auto value = [this](const std::optional<QString> Proveedor::*member) { return m_edit ? ((*m_edit).*member).value_or(QString()) : QString(); };
    m_contact = addField(QStringLiteral("Persona de Contacto / Vendedor"), QStringLiteral("Contacto"), value(&Proveedor::contactoNombre));
    m_phone = addField(QStringLiteral("Teléfono de contacto"), QStringLiteral("Telefono"), value(&Proveedor::telefono));
    // These hints only steer the on-screen keyboard and do not reject other characters.
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email = addField(QStringLiteral("Correo Electrónico"), QStringLiteral("Correo"), value(&Proveedor::email));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    finish(QStringLiteral("Dirección Comercial"), value(&Proveedor::direccion));
}

Suppliers::SupplierForm SupplierDialog::form() const
{
    return Suppliers::readForm(nameField()->text(), rifField()->text(), m_contact->text(), m_phone->text(), m_email->text(),
                               addressField()->toPlainText());
}
