#pragma once

#include "models/cliente.h"
#include "models/venta.h"
#include "screens/clients/clients_model.h"
#include "screens/directory/directory_dialog.h"
#include "widgets/dialogs.h"

#include <optional>

class QPushButton;

// Registers a client (none given) or edits one.
class ClientDialog : public DirectoryDialog {
    Q_OBJECT
public:
    ClientDialog(QWidget* parent, const std::optional<Cliente>& clientToEdit);
    const std::optional<Cliente>& edited() const { return m_edit; }
    Clients::ClientForm form() const;
    QLineEdit* phoneField() const { return m_phone; }

private:
    std::optional<Cliente> m_edit;
    QLineEdit* m_phone;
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
    // While held the dialog is an ordinary window where it stood: a popup closes as soon as
    // another window (the print dialog) takes the focus. Released, it is a popup again.
    void setHeldOpen(bool held);
    bool isHeldOpen() const { return m_held; }

Q_SIGNALS:
    void reprintRequested();

private:
    bool m_held = false;
    QStringList m_itemTexts;
    QStringList m_summary;
    QPushButton* m_reprint;
};
