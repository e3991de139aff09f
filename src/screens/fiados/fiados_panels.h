#pragma once

#include "screens/fiados/fiados_model.h"

#include <QFrame>
#include <QWidget>
#include <functional>

class KpiCard;
class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The three figures of the page, or a spinner in their place while loading.
class FiadosSummaryCards : public QWidget {
    Q_OBJECT
public:
    explicit FiadosSummaryCards(QWidget* parent = nullptr);
    void setLoading(bool loading);
    void setSummary(const Fiados::FiadosSummary& summary, double tasa);

private:
    QStackedWidget* m_stack;
    KpiCard* m_deuda;
    KpiCard* m_deudores;
    KpiCard* m_recuperado;
};

// The search field and the status drop-down.
class FiadosFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FiadosFilterBar(QWidget* parent = nullptr);
    QString searchText() const;
    Fiados::StatusFilter statusFilter() const;
    QLineEdit* searchField() const { return m_search; }
    QComboBox* statusBox() const { return m_status; }

Q_SIGNALS:
    void changed();

private:
    QLineEdit* m_search;
    QComboBox* m_status;
};

// The profiles shown, one row each; an empty state; a spinner while loading.
class FiadosProfileList : public QWidget {
    Q_OBJECT
public:
    explicit FiadosProfileList(std::function<void(size_t)> onOpen, QWidget* parent = nullptr);
    void setLoading(bool loading);
    // Rows for profiles[i] for each i of shown; onOpen gets that i.
    void setProfiles(const std::vector<Fiados::ClientDebtProfile>& profiles, const std::vector<size_t>& shown, double tasa);

private:
    std::function<void(size_t)> m_onOpen;
    QStackedWidget* m_stack;
    QScrollArea* m_scroll;
    QWidget* m_rowsHost = nullptr;
};
