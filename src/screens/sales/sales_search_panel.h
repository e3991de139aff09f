#pragma once

#include <QWidget>
#include <functional>

class ProductResultList;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SalesModel;
class SalesScreen;
class SalesScreenServices;

// The left column: the scan card (manual entry and camera), the phone button, the search field
// and the result list, and "Ver todos los productos".
class SalesSearchPanel : public QWidget {
public:
    SalesSearchPanel(SalesScreen& page, SalesModel& model, SalesScreenServices& services, std::function<void()> onVerTodos);

    QLineEdit* search() const { return m_search; }
    // The scan card's text, the phone button's face and which of loading / none / results shows.
    void refresh(bool wifiServing);

private:
    SalesModel& m_model;
    QLabel* m_scanBoxText = nullptr;
    QPushButton* m_wifiButton = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_resultsStack = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_noResults = nullptr;
    ProductResultList* m_results = nullptr;
};
