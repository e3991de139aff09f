#pragma once

#include "models/cliente.h"
#include "models/venta.h"
#include "screens/clients/clients_model.h"
#include "widgets/dialogs.h"

#include <QDialog>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Registers a client (none given) or edits one. Modal; a click outside does not close it. The
// save button asks the page through saveRequested; the page closes the dialog on success.
class ClientDialog : public QDialog {
    Q_OBJECT
public:
    ClientDialog(QWidget* parent, const std::optional<Cliente>& clientToEdit);
    bool isEdit() const { return m_edit.has_value(); }
    const std::optional<Cliente>& edited() const { return m_edit; }
    Clients::ClientForm form() const;

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* rifField() const { return m_rif; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* addressField() const { return m_address; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void saveRequested();

private:
    std::optional<Cliente> m_edit;
    QLineEdit* m_name;
    QLineEdit* m_rif;
    QLineEdit* m_phone;
    QPlainTextEdit* m_address;
    QPushButton* m_save;
    QPushButton* m_cancel;
};

// A past sale: its summary, its products and the reprint. A click outside closes it.
class InvoiceDialog : public PopupDialog {
    Q_OBJECT
public:
    InvoiceDialog(QWidget* anchor, const Venta& venta);
    // The texts of the product rows, one line each.
    QStringList itemTexts() const { return m_itemTexts; }
    QString summaryText() const { return m_summary.join(QLatin1Char('\n')); }
    QPushButton* reprintButton() const { return m_reprint; }

Q_SIGNALS:
    void reprintRequested();

private:
    QStringList m_itemTexts;
    QStringList m_summary;
    QPushButton* m_reprint;
};
