#pragma once

#include "screens/sales/cashier_calculator.h"
#include "widgets/dialogs.h"

class QFrame;
class QLabel;
class QLineEdit;
class PrefixedLineEdit;

// "Asistente de Vueltos": the change of a payment in dollars and bolívares against a total, with a
// four-function calculator beside it. A scratch pad: it reads and writes nothing outside itself.
// A click outside closes it.
class CashierAssistantDialog : public PopupDialog {
    Q_OBJECT
public:
    CashierAssistantDialog(QWidget* anchor, double totalDolar, double tasa);

    double totalDolar() const { return m_totalDolar; }
    double tasa() const { return m_tasa; }
    // A new rate; every value typed stays. An unusable rate (0, negative, not finite) is logged
    // and converts nothing.
    void setTasa(double tasa);

    void calculateChange();
    void addQuickPaidDolar(double amount);
    void addQuickPaidBs(double amount);
    void clearFields();
    void pressCalcKey(const QString& key);
    const CashierCalculator& calculator() const { return m_calc; }
    CashierChange change() const;

private:
    void rebuild();
    QWidget* buildChips(const QString& name, const QString& label, const int* amounts, bool dollars);
    QWidget* buildCalculator();

    double m_totalDolar = 0;
    double m_tasa = 0;
    double m_pagoDolar = 0;
    double m_pagoBs = 0;
    CashierCalculator m_calc;

    QLineEdit* m_total = nullptr;
    PrefixedLineEdit* m_pagoDolarField = nullptr;
    PrefixedLineEdit* m_pagoBsField = nullptr;
    QLabel* m_totalBs = nullptr;
    QFrame* m_result = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_dollars = nullptr;
    QLabel* m_bolivares = nullptr;
    QLineEdit* m_display = nullptr;
};
