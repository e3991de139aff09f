#pragma once

#include "models/cliente.h"
#include "models/venta.h"

#include <QWidget>
#include <vector>

class DirectoryCard;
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
    QString addressText() const;
    DirectoryCard* recordCard() const { return m_card; }
    QToolButton* editButton() const;
    QToolButton* deleteButton() const;

Q_SIGNALS:
    void invoiceRequested(int index);

private:
    DirectoryCard* m_card;
    QLabel* m_rif;
    QLabel* m_phone;
    QStackedWidget* m_history;
    QWidget* m_entriesHost;
    QVBoxLayout* m_entries;
};
