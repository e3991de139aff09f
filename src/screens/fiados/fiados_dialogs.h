#pragma once

#include "screens/fiados/fiados_model.h"
#include "widgets/dialogs.h"

#include <QDialog>
#include <functional>

class PrefixedLineEdit;

// A debtor's figures and pending sales, each an expandable card with its items and "Saldar esta".
class FiadosHistoryDialog : public PopupDialog {
    Q_OBJECT
public:
    FiadosHistoryDialog(QWidget* anchor, const Fiados::ClientDebtProfile& profile);

Q_SIGNALS:
    void saldarRequested(int pendingIndex);
    void abonoRequested();
};

// The amount of a payment. "Abonar" asks `check` whether to accept the amount; accepted, the
// dialog closes with Accepted.
class FiadosAbonoDialog : public PopupDialog {
    Q_OBJECT
public:
    FiadosAbonoDialog(QWidget* anchor, const Fiados::ClientDebtProfile& profile, std::function<bool(const QString&)> check);
    QString amountText() const;

private:
    PrefixedLineEdit* m_amount;
};

// "Registrando abono...": modal, closed only by the code that opened it.
class FiadosProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit FiadosProgressDialog(QWidget* parent);
    void reject() override {}
};
