/*
 * Declares the middle column; its owner builds it once and calls each refresh method, which
 * touches only its own widgets.
 */
#pragma once

#include <QFrame>
#include <QString>

class CartList;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class SalesModel;
class SalesScreen;

// The middle column: scanner status, the current sale's lines and the frequent products.
class SalesCartPanel : public QFrame {
public:
    SalesCartPanel(SalesScreen& page, SalesModel& model);

    CartList* lines() const { return m_lines; }
    void refreshScanStatus();
    void refreshCart();
    void refreshFrequent();

private:
    SalesModel& m_model;
    QLabel* m_scanStatus = nullptr;
    QLabel* m_cartBadge = nullptr;
    QStackedWidget* m_cartStack = nullptr;
    CartList* m_lines = nullptr;
    QHBoxLayout* m_frequentLayout = nullptr;
    // Text the strip was last built from; refreshFrequent rebuilds only when it differs.
    QString m_frequentSignature;
};
