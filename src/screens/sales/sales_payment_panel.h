#pragma once

#include "screens/sales/sales_model.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class FlowLayout;
class PrefixedLineEdit;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SalesBuyerPanel;
class SalesScreen;
class SalesScreenServices;

// The right column: totals, payment method tiles, the multi-currency calculator with the change
// box, the buyer card, the note, "Finalizar venta" and "Cancelar venta". The heading with the
// total card stays at the top and the two sale buttons with the rate footer at the bottom; what
// lies between scrolls when it does not fit, and always brings the focused field into view with
// the change box under it, so that the cashier typing an amount sees the total and the button.
class SalesPaymentPanel : public QWidget {
public:
    static constexpr int kTileLookMs = 200;
    static constexpr int kRevealMargin = 8;
    static constexpr int kSpacing = 8;

    SalesPaymentPanel(SalesScreen& page, SalesModel& model, SalesScreenServices& services, std::function<void()> startCheckout);
    ~SalesPaymentPanel() override;

    void refresh();
    void refreshFooter();
    // Hands the keyboard to a field (F10, F11, credit sale without a name).
    void focusField(SalesFocus field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTotalCard(QVBoxLayout* col);
    void buildBreakdown(QVBoxLayout* col);
    QPushButton* buildMethodTile(const QString& metodo, char32_t glyph);
    QWidget* buildCalculator();
    void refreshTiles();
    void refreshCash();
    void refreshExtraLines();
    void refreshChange();
    void revealFocus(QWidget* focus);
    void revealFocusLater(QWidget* focus);

    SalesModel& m_model;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_totalBs = nullptr;
    QLabel* m_totalUsd = nullptr;
    QLabel* m_subtotal = nullptr;
    QLabel* m_iva = nullptr;
    QLabel* m_totalRow = nullptr;
    std::vector<std::pair<QString, QPushButton*>> m_methodTiles;
    QPushButton* m_usdButton = nullptr;
    QPushButton* m_bsButton = nullptr;
    PrefixedLineEdit* m_efectivo = nullptr;
    QWidget* m_chipsRow = nullptr;
    FlowLayout* m_chipsLayout = nullptr;
    QString m_chipsSignature;
    PrefixedLineEdit* m_pagoMovil = nullptr;
    QWidget* m_extraLinesBox = nullptr;
    QVBoxLayout* m_extraLinesLayout = nullptr;
    std::vector<PrefixedLineEdit*> m_extraFields;
    QPushButton* m_addExtra = nullptr;
    QLabel* m_tasaUsada = nullptr;
    QFrame* m_changeBox = nullptr;
    QLabel* m_changeLabel = nullptr;
    QLabel* m_changeUsd = nullptr;
    QLabel* m_changeAmount = nullptr;
    QWidget* m_calculator = nullptr;
    QPushButton* m_finalizar = nullptr;
    SalesBuyerPanel* m_buyer = nullptr;
    QPushButton* m_notaLink = nullptr;
    QWidget* m_notaBox = nullptr;
    QLineEdit* m_nota = nullptr;
    QLabel* m_footer = nullptr;
    QMetaObject::Connection m_focusConnection;
};
