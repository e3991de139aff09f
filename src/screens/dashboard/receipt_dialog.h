#pragma once

#include "models/venta.h"
#include "widgets/dialogs.h"

// "Detalle de Recibo" of one sale: closed by a tap outside, Escape or its close button.
class ReceiptDialog : public PopupDialog {
public:
    ReceiptDialog(QWidget* anchor, const Venta& venta);
    // Label and value of each row, as shown.
    QList<QPair<QString, QString>> rowTexts() const;
};
