#pragma once

#include "models/cliente.h"
#include "models/venta.h"

#include <QWidget>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The right panel of the clients page: the selected client's card and purchase history.
class ClientCardPanel : public QWidget {
    Q_OBJECT
public:
    explicit ClientCardPanel(QWidget* parent = nullptr);
    void setClient(const Cliente& client);
    void setInvoicesLoading(bool loading);
    void setInvoices(const std::vector<Venta>& ventas);

    QString nameText() const;
    QString phoneText() const;
    // The texts of the history's entries, one line per entry (title and figures).
    QStringList entryTexts() const;
    bool isInvoicesLoading() const;
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void editRequested();
    void deleteRequested();
    void invoiceRequested(int index);

private:
    QLabel* m_name;
    QLabel* m_rif;
    QLabel* m_phone;
    QWidget* m_addressRow;
    QLabel* m_address;
    QToolButton* m_edit;
    QToolButton* m_delete;
    QStackedWidget* m_history;
    QWidget* m_entriesHost;
    QVBoxLayout* m_entries;
};
