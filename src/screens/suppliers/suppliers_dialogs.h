/*
 * Declares the supplier dialog, which keeps its own copy of the supplier being edited (empty when
 * registering) and exposes its extra line edits so callers can read or fill them.
 */
#pragma once

#include "models/proveedor.h"
#include "screens/directory/directory_dialog.h"
#include "screens/suppliers/suppliers_model.h"

#include <optional>

class QLineEdit;

// Registers a supplier (none given) or edits one.
class SupplierDialog : public DirectoryDialog {
    Q_OBJECT
public:
    SupplierDialog(QWidget* parent, const std::optional<Proveedor>& supplierToEdit);
    const std::optional<Proveedor>& edited() const { return m_edit; }
    Suppliers::SupplierForm form() const;

    QLineEdit* contactField() const { return m_contact; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* emailField() const { return m_email; }

private:
    // Held by value, so the dialog does not depend on the caller's supplier outliving it.
    std::optional<Proveedor> m_edit;
    QLineEdit* m_contact;
    QLineEdit* m_phone;
    QLineEdit* m_email;
};
