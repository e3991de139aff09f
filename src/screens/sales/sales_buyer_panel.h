#pragma once

#include <QFrame>

class QLineEdit;
class SalesModel;
class SalesScreen;

// The buyer card: name, tax id and, for a credit sale, the phone; "Buscar" opens the client picker.
class SalesBuyerPanel : public QFrame {
public:
    SalesBuyerPanel(SalesScreen& page, SalesModel& model);

    QLineEdit* nameField() const { return m_name; }
    void refresh();

private:
    SalesModel& m_model;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_rif = nullptr;
    QWidget* m_phoneRow = nullptr;
    QLineEdit* m_phone = nullptr;
};
