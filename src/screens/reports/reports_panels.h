#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"
#include "screens/reports/reports_rules.h"

#include <QFrame>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class ClosingsListModel;
class QAbstractItemModel;
class KpiCard;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ReportList;
class SalesListModel;

// Title, subtitle and the two actions of the page.
class ReportsHeader : public QWidget {
    Q_OBJECT
public:
    explicit ReportsHeader(QWidget* parent = nullptr);
    QPushButton* cierreButton() const { return m_cierre; }
    QPushButton* syncButton() const { return m_sync; }

Q_SIGNALS:
    void cierreRequested();
    void syncRequested();

private:
    QPushButton* m_cierre;
    QPushButton* m_sync;
};

// The four period chips and the range text.
class ReportsFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit ReportsFilterBar(QWidget* parent = nullptr);
    void setSelected(Reports::Filter filter);
    void setRange(const Reports::DayRange& range);
    QPushButton* chip(Reports::Filter filter) const { return m_chips[size_t(filter)]; }
    QString rangeText() const;

Q_SIGNALS:
    void chipTapped(Reports::Filter filter);

private:
    std::array<QPushButton*, 4> m_chips{};
    QLabel* m_range;
};

// The four key figures of the range.
class ReportsKpiRow : public QWidget {
    Q_OBJECT
public:
    explicit ReportsKpiRow(QWidget* parent = nullptr);
    void setKpis(const Reports::Kpis& kpis);
    KpiCard* card(int i) const { return m_cards[size_t(i)]; }

private:
    std::array<KpiCard*, 4> m_cards{};
};

// A card with a heading over a virtual list, or a note when the list is empty.
class ReportListPanel : public QFrame {
    Q_OBJECT
public:
    ReportListPanel(const QString& name, const QString& heading, const QString& emptyText, QAbstractItemModel* model,
                    QWidget* parent = nullptr);
    ReportList* list() const { return m_list; }
    bool showsEmptyNote() const;
    // Scrolls the list so that the row is in view (the top without one).
    void showRow(int row);

Q_SIGNALS:
    void rowClicked(int row);

private:
    void showListOrNote();
    QAbstractItemModel* m_model;
    QStackedWidget* m_stack;
    ReportList* m_list;
};

// The audit of the selected sale, or the invitation to pick one.
class SaleAuditPanel : public QFrame {
    Q_OBJECT
public:
    explicit SaleAuditPanel(QWidget* parent = nullptr);
    void setVenta(const std::optional<Venta>& venta);
    bool showsPlaceholder() const;
    // The texts shown, top to bottom (tests).
    QStringList texts() const;

Q_SIGNALS:
    void reprintRequested();

private:
    QStackedWidget* m_stack;
    QWidget* m_content;
    QVBoxLayout* m_rows;
};

// The review of the selected closing, or the invitation to pick one.
class ClosingReviewPanel : public QFrame {
    Q_OBJECT
public:
    explicit ClosingReviewPanel(QWidget* parent = nullptr);
    void setCierre(const std::optional<CierreCaja>& cierre);
    bool showsPlaceholder() const;
    QStringList texts() const;

Q_SIGNALS:
    void reprintRequested();

private:
    QStackedWidget* m_stack;
    QWidget* m_content;
    QVBoxLayout* m_rows;
};
