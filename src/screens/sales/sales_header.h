#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SalesScreen;

// The sales page's top bar: title, store chip, search (F2), connection, stock bell and user chip.
// Items give way on narrow windows (the page's width rules).
class SalesHeader : public QWidget {
public:
    explicit SalesHeader(SalesScreen& page);

    QLineEdit* search() const { return m_search; }
    void refresh(bool online, int stockAlerts);
    void applyWidthRules(int windowWidth);

private:
    QLabel* m_title = nullptr;
    QWidget* m_storeChip = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_connectionDot = nullptr;
    QLabel* m_connectionText = nullptr;
    QToolButton* m_bell = nullptr;
    QLabel* m_bellBadge = nullptr;
    QLabel* m_userName = nullptr;
    QLabel* m_userArrow = nullptr;
};
