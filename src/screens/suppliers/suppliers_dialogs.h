#pragma once

#include "models/proveedor.h"
#include "screens/suppliers/suppliers_model.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Registers a supplier (none given) or edits one. Modal; a click outside does not close it. The
// save button asks the page through saveRequested; the page closes the dialog on success.
class SupplierDialog : public QDialog {
    Q_OBJECT
public:
    SupplierDialog(QWidget* parent, const std::optional<Proveedor>& supplierToEdit);
    bool isEdit() const { return m_edit.has_value(); }
    const std::optional<Proveedor>& edited() const { return m_edit; }
    Suppliers::SupplierForm form() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* rifField() const { return m_rif; }
    QLineEdit* contactField() const { return m_contact; }
    QLineEdit* phoneField() const { return m_phone; }
    QLineEdit* emailField() const { return m_email; }
    QPlainTextEdit* addressField() const { return m_address; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveRequested();

private:
    std::optional<Proveedor> m_edit;
    QLineEdit* m_name;
    QLineEdit* m_rif;
    QLineEdit* m_contact;
    QLineEdit* m_phone;
    QLineEdit* m_email;
    QPlainTextEdit* m_address;
    QPushButton* m_save;
    QPushButton* m_cancel;
};
